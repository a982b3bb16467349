/*
 * Shows message dialogs as panels built from UI objects and turns a button press into one report
 * to the results interface. Show gives the panel an id, records it in open_ and binds each button
 * to Press with that id. Press takes the panel down through Close and then reports; DismissDialog
 * uses the same Close without reporting. Ids start at 1 and count up, so a late press or dismissal
 * cannot hit a newer dialog.
 */
#include "platform/sdk/Dialogs.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

namespace kl {

namespace {
constexpr Vector2 kBoxSize{900, 760};
constexpr Vector2 kButtonSize{360, 130};
const Color kBoxColor(0.97f, 0.97f, 0.99f, 1);
const Color kDialogInk(0.1f, 0.13f, 0.22f, 1);
const Color kDecideColor(1.0f, 0.74f, 0.2f, 1);
const Color kCancelColor(0.62f, 0.67f, 0.78f, 1);

Text* AddText(GameObject* go, const std::string& text, int size, FontStyle style, Color color) {
    auto* t = go->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->fontStyle = style;
    t->color = color;
    return t;
}

Button* AddButton(Transform* parent, const char* name, Vector2 position, const std::string& label,
                  Color color) {
    GameObject* go = GameObject::Create(name, parent);
    RectTransform::AddPinned(go, {0.5f, 0}, position, kButtonSize);
    go->AddComponent<Image>()->color = color;
    auto* button = go->AddComponent<Button>();
    GameObject* text = GameObject::Create("Label", go->GetTransform());
    text->AddComponent<RectTransform>()->Stretch();
    AddText(text, label, 52, FontStyle::Bold, Color::White())->shadowColor = Color(0, 0, 0, 0.3f);
    return button;
}
}  // namespace

PanelDialog::~PanelDialog() {
    // With no current engine the panels are left alone: neither their refs are read nor Destroy
    // called.
    if (!Engine::HasCurrent()) return;
    for (const Open& o : open_)
        if (GameObject* go = o.root.Get(); go && !go->IsPendingDestroy()) {
            go->SetActive(false);
            Destroy(go);
        }
}

// Show reads the labels while it builds the buttons, so a change here touches no panel already
// open.
void PanelDialog::SetLabel(const std::string& decide, const std::string& cancel, const std::string& close) {
    decide_ = decide;
    cancel_ = cancel;
    close_ = close;
}

int PanelDialog::Show(const std::string& title, const std::string& message, bool select) {
    const int id = nextId_++;
    GameObject* root = GameObject::Create("Dialog " + std::to_string(id));
    root->AddComponent<RectTransform>();
    auto* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = kSortingOrder + static_cast<int>(open_.size());
    root->AddComponent<CanvasScaler>();
    // An open dialog has to outlive a scene change, or its id would never get an answer.
    DontDestroyOnLoad(root);

    // The dim backdrop takes every press, so nothing behind the dialog reacts while it is open.
    GameObject* backdrop = GameObject::Create("Backdrop", root->GetTransform());
    backdrop->AddComponent<RectTransform>()->Stretch();
    backdrop->AddComponent<Image>()->color = Color(0.02f, 0.03f, 0.08f, 0.6f);

    GameObject* box = GameObject::Create("Box", root->GetTransform());
    RectTransform::AddPinned(box, {0.5f, 0.5f}, {0, 0}, kBoxSize);
    box->AddComponent<Image>()->color = kBoxColor;
    const bool titled = !title.empty();
    if (titled) {
        GameObject* t = GameObject::Create("Title", box->GetTransform());
        RectTransform::AddPinned(t, {0.5f, 1}, {0, -90}, {800, 110});
        AddText(t, title, 60, FontStyle::Bold, kDialogInk);
    }
    GameObject* m = GameObject::Create("Message", box->GetTransform());
    // Without a title the message moves up by 40 and grows from 340 to 440 units, using the room
    // the title would take.
    RectTransform::AddPinned(m, {0.5f, 0.5f}, {0, titled ? 40.0f : 80.0f}, {800, titled ? 340.0f : 440.0f});
    AddText(m, message, 44, FontStyle::Normal, kDialogInk);

    const Ref<GameObject> rootRef(root);
    open_.push_back({id, rootRef});
    // The panels end with this object (destructor), so their buttons never outlive `this`.
    auto bind = [this, id](Button* button, bool submit) {
        // The id is captured rather than the Open entry, because push_back and erase move entries
        // inside the vector.
        button->onClick.AddListener([this, id, submit] { Press(id, submit); });
    };
    // Centres at -200 and 200 with a width of 360 leave 40 units between the buttons and 70 to
    // each side of the 900-wide box.
    if (select) {
        bind(AddButton(box->GetTransform(), "Cancel", {-200, 120}, cancel_, kCancelColor), false);
        bind(AddButton(box->GetTransform(), "Decide", {200, 120}, decide_, kDecideColor), true);
    } else {
        bind(AddButton(box->GetTransform(), "Close", {0, 120}, close_, kDecideColor), true);
    }
    return id;
}

void PanelDialog::Press(int id, bool submit) {
    // One report per dialog: a second press before the panel is gone finds it closed.
    if (!Panel(id)) return;
    // Closing comes before the report, so a handler that shows another dialog or dismisses this
    // one works on a list that no longer holds it.
    Close(id);
    const std::string idText = std::to_string(id);
    if (submit)
        results_.OnSubmit(idText);
    else
        results_.OnCancel(idText);
}

void PanelDialog::Close(int id) {
    auto it = std::find_if(open_.begin(), open_.end(), [id](const Open& o) { return o.id == id; });
    // An unknown or already closed id is ignored, so dismissing twice does no harm.
    if (it == open_.end()) return;
    if (GameObject* go = it->root.Get(); go && !go->IsPendingDestroy()) {
        // Deactivating hides the panel at once, without waiting for the destruction to be carried
        // out.
        go->SetActive(false);
        Destroy(go);
    }
    open_.erase(it);
}

void PanelDialog::DismissDialog(int id) {
    Close(id);
}

GameObject* PanelDialog::Panel(int id) const {
    for (const Open& o : open_)
        if (o.id == id) return o.root.Get();
    return nullptr;
}

}  // namespace kl
