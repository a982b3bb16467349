#pragma once
/// How a UI element shows its state: objects to show, graphics to recolour and components to
/// enable per state. Each entry names one target per state; empty targets are skipped.

#include <vector>

#include "platform/assets/Fields.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/math/Math.h"
#include "platform/tween/Tween.h"
#include "uif/EnumFlagsAttribute.h"
#include "uif/UIFState.h"

namespace kl {

class Graphic;

/// A flag set: bit i stands for the value i.
enum class SelectionAction : int { ShowHideObject = 0, ModifyColor = 1, EnableDisableComponent = 2 };

template <>
struct EnumFlagsInfo<SelectionAction> {
    static constexpr std::array<SelectionAction, 3> values{SelectionAction::ShowHideObject,
                                                           SelectionAction::ModifyColor,
                                                           SelectionAction::EnableDisableComponent};
    static constexpr std::array<const char*, 3> names{"ShowHideObject", "ModifyColor",
                                                      "EnableDisableComponent"};
};

constexpr int SelectionBit(SelectionAction a) {
    return 1 << static_cast<int>(a);
}

struct ObjectSelection {
    Ref<GameObject> selectedObject, normalObject, lockedObject, hiddenObject;
    static void Describe(FieldBuilder<ObjectSelection>& b);
};

struct ObjectSelections {
    std::vector<ObjectSelection> objects;
    void Apply(UIFState state);
    static void Describe(FieldBuilder<ObjectSelections>& b);
};

struct ComponentSelection {
    Ref<Behaviour> componentOnSelection, originalComponent, componentWhenLocked, componentWhenHidden;
    static void Describe(FieldBuilder<ComponentSelection>& b);
};

struct ComponentSelections {
    std::vector<ComponentSelection> components;
    void Apply(UIFState state);
    static void Describe(FieldBuilder<ComponentSelections>& b);
};

struct ColoredSelection {
    Ref<Graphic> graphic;
    Color selectedColor{0, 1, 0, 1};
    Color lockedColor{0.5f, 0.5f, 0.5f, 1};
    Color hiddenColor{0, 0, 0, 0};
    /// Taken from the graphic at initialisation.
    Color originalColor = Color::White();
    Tween fade;
    static void Describe(FieldBuilder<ColoredSelection>& b);
};

struct ColoredSelections {
    std::vector<ColoredSelection> coloredUIs;
    float appearTweenDuration = 0.3f;
    /// Records every graphic's current colour as its original colour.
    void Init();
    /// Cross-fades every graphic to the state's colour in real time (unknown states: clear).
    void Apply(UIFState state);
    static void Describe(FieldBuilder<ColoredSelections>& b);
};

struct UIFStateRenderDesc {
    int actionToDo = SelectionBit(SelectionAction::ShowHideObject);
    ObjectSelections objectSelections;
    ColoredSelections selectableGraphics;
    ComponentSelections componentSelections;

    void Init() { selectableGraphics.Init(); }
    /// Applies the kinds flagged in actionToDo, in the order objects, colours, components.
    void ApplyChangeOnVisual(UIFState state);
    bool Does(SelectionAction a) const { return (actionToDo & SelectionBit(a)) != 0; }
    static void Describe(FieldBuilder<UIFStateRenderDesc>& b);
};

}  // namespace kl

KL_ENUM(kl::UIFState, {"Normal", kl::UIFState::Normal}, {"Locked", kl::UIFState::Locked},
        {"Hidden", kl::UIFState::Hidden}, {"Selected", kl::UIFState::Selected});
