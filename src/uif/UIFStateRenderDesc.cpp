/*
 * Switches the visuals of a UI element to a given state through three means: active flags of
 * objects, enabled flags of components and colours of graphics. ApplyChangeOnVisual reads the bits
 * of actionToDo and passes the state to the matching Apply calls. Objects and components are
 * handled by turning an entry's targets off and then turning on the one for the state. Colours are
 * faded by a tween kept in the entry. The Normal colour is the one Init read from the graphic, so
 * Init has to run before the first Apply.
 */
#include "uif/UIFStateRenderDesc.h"

#include "platform/ui/Graphic.h"

namespace kl {

namespace {
// The target of a state among an entry's four; null for a state outside the four.
template <typename T>
T* TargetFor(UIFState state, const Ref<T>& normal, const Ref<T>& locked, const Ref<T>& hidden,
             const Ref<T>& selected) {
    // The four references share one type, so a call with two of them swapped would still compile.
    // Callers must pass normal, locked, hidden, selected, which is not the order in which the
    // entries declare them.
    switch (state) {
        case UIFState::Normal:
            return normal.Get();
        case UIFState::Locked:
            return locked.Get();
        case UIFState::Hidden:
            return hidden.Get();
        case UIFState::Selected:
            return selected.Get();
    }
    return nullptr;
}
}  // namespace

void ObjectSelections::Apply(UIFState state) {
    for (const ObjectSelection& e : objects) {
        // All four go off before one goes on, because one object may fill several slots. With X as
        // both normalObject and selectedObject, Selected turns X off and then on again. Entries
        // run in order, so an object shared by two entries ends up as the later one leaves it.
        for (const Ref<GameObject>* r :
             {&e.selectedObject, &e.normalObject, &e.lockedObject, &e.hiddenObject})
            if (GameObject* go = r->Get()) go->SetActive(false);
        // If the slot for the state is empty, the entry's objects simply stay off.
        if (GameObject* on =
                TargetFor(state, e.normalObject, e.lockedObject, e.hiddenObject, e.selectedObject))
            on->SetActive(true);
    }
}

void ComponentSelections::Apply(UIFState state) {
    for (const ComponentSelection& e : components) {
        // The same order as for objects: a component that fills several slots is disabled first
        // and enabled last, so it ends up enabled when one of its slots matches the state.
        for (const Ref<Behaviour>* r :
             {&e.componentOnSelection, &e.originalComponent, &e.componentWhenLocked, &e.componentWhenHidden})
            if (Behaviour* c = r->Get()) c->SetEnabled(false);
        if (Behaviour* on = TargetFor(state, e.originalComponent, e.componentWhenLocked,
                                      e.componentWhenHidden, e.componentOnSelection))
            on->SetEnabled(true);
    }
}

void ColoredSelections::Init() {
    // The colour is read as it is at this moment. A call during a fade would record a colour
    // halfway through it as the Normal one.
    for (ColoredSelection& e : coloredUIs)
        if (Graphic* g = e.graphic.Get()) e.originalColor = g->color;
}

void ColoredSelections::Apply(UIFState state) {
    for (ColoredSelection& e : coloredUIs) {
        Graphic* g = e.graphic.Get();
        if (!g) continue;
        Color to(0, 0, 0, 0);
        switch (state) {
            case UIFState::Normal:
                to = e.originalColor;
                break;
            case UIFState::Locked:
                to = e.lockedColor;
                break;
            case UIFState::Hidden:
                to = e.hiddenColor;
                break;
            case UIFState::Selected:
                to = e.selectedColor;
                break;
        }
        // Must come before both paths below: a fade still running would go on writing its own
        // colour over the new one.
        e.fade.Kill();
        // A duration of zero or less sets the colour at once and starts no tween.
        if (appearTweenDuration <= 0) {
            g->color = to;
            continue;
        }
        // The lambdas outlive this call, so they hold a Ref and test it at each use instead of
        // keeping the raw pointer.
        Ref<Graphic> target(g);
        // The start colour comes from the graphic itself, not from the previous state's colour, so
        // a fade that replaces another sets out from what is on the graphic.
        e.fade = Tweens::To([target] { return target ? target->color : Color(0, 0, 0, 0); },
                            [target](Color c) {
                                if (Graphic* t = target.Get()) t->color = c;
                            },
                            to, appearTweenDuration)
                     .SetIgnoreTimeScale()
                     .SetLink(g);
    }
}

void UIFStateRenderDesc::ApplyChangeOnVisual(UIFState state) {
    // Bits combine freely: actionToDo 5 is binary 101, so objects and components change and
    // colours are left alone.
    if (Does(SelectionAction::ShowHideObject)) objectSelections.Apply(state);
    if (Does(SelectionAction::ModifyColor)) selectableGraphics.Apply(state);
    if (Does(SelectionAction::EnableDisableComponent)) componentSelections.Apply(state);
}

void ObjectSelection::Describe(FieldBuilder<ObjectSelection>& b) {
    b.Field("selectedObject", &ObjectSelection::selectedObject)
        .Field("normalObject", &ObjectSelection::normalObject)
        .Field("lockedObject", &ObjectSelection::lockedObject)
        .Field("hiddenObject", &ObjectSelection::hiddenObject);
}

void ObjectSelections::Describe(FieldBuilder<ObjectSelections>& b) {
    b.Field("objects", &ObjectSelections::objects);
}

void ComponentSelection::Describe(FieldBuilder<ComponentSelection>& b) {
    b.Field("componentOnSelection", &ComponentSelection::componentOnSelection)
        .Field("originalComponent", &ComponentSelection::originalComponent)
        .Field("componentWhenLocked", &ComponentSelection::componentWhenLocked)
        .Field("componentWhenHidden", &ComponentSelection::componentWhenHidden);
}

void ComponentSelections::Describe(FieldBuilder<ComponentSelections>& b) {
    b.Field("components", &ComponentSelections::components);
}

void ColoredSelection::Describe(FieldBuilder<ColoredSelection>& b) {
    // originalColor and fade are not listed because they are filled at run time, by Init and
    // Apply.
    b.Field("graphic", &ColoredSelection::graphic)
        .Field("selectedColor", &ColoredSelection::selectedColor)
        .Field("lockedColor", &ColoredSelection::lockedColor)
        .Field("hiddenColor", &ColoredSelection::hiddenColor);
}

void ColoredSelections::Describe(FieldBuilder<ColoredSelections>& b) {
    b.Field("coloredUIs", &ColoredSelections::coloredUIs)
        .Field("appearTweenDuration", &ColoredSelections::appearTweenDuration);
}

void UIFStateRenderDesc::Describe(FieldBuilder<UIFStateRenderDesc>& b) {
    b.Field("actionToDo", &UIFStateRenderDesc::actionToDo)
        .Field("objectSelections", &UIFStateRenderDesc::objectSelections)
        .Field("selectableGraphics", &UIFStateRenderDesc::selectableGraphics)
        .Field("componentSelections", &UIFStateRenderDesc::componentSelections);
}

}  // namespace kl
