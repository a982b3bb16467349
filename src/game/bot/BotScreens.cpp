/*
 * Lists the buttons a tap would reach and gives each a role read from its visible text.
 * VisibleButtons walks the draw list, traces each graphic up to its button and checks by raycast
 * that a press there lands on it, then hands the label to RoleOf. Results keep draw order, so a
 * search from the back finds the topmost first.
 */
#include "game/bot/BotScreens.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

namespace kl {
namespace {

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which the bytes of UTF-8 symbols can be as plain
    // char.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool Has(const std::string& text, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* w) { return text.find(w) != std::string::npos; });
}

Selectable* ButtonOf(GameObject* object) {
    // A disabled Selectable is passed over and the climb goes on, so an enabled parent can still
    // own the graphic.
    for (GameObject* o = object; o; o = o->Parent())
        if (Selectable* s = o->GetComponent<Selectable>(); s && s->IsActiveAndEnabled()) return s;
    return nullptr;
}

float Area(const Quad2& q) {
    float a = 0;
    for (size_t i = 0; i < q.size(); ++i) {
        const Vector2 p = q[i], n = q[(i + 1) % q.size()];
        a += p.x * n.y - n.x * p.y;
    }
    // Shoelace sum: its sign depends only on the winding order, so it is dropped.
    return std::abs(a) * 0.5f;
}

}  // namespace

ButtonRole RoleOf(const std::string& label, float screenShare) {
    const std::string text = Lower(label);
    // The first match wins, so "Skip ad" is Decline here although it also ends in "ad".
    if (Has(text, {"no thanks", "skip", "later", "lose it"})) return ButtonRole::Decline;
    // An offer that plays an ad says so with a "▶" or a closing "AD"; a banner, an ad itself, only
    // names itself one at its start.
    const bool endsInAd = text == "ad" || (text.size() > 3 && text.compare(text.size() - 3, 3, " ad") == 0);
    if (Has(text, {"\xe2\x96\xb6"}) || endsInAd) return ButtonRole::WatchAd;
    if (Has(text, {"next", "continue", "claim", "collect", "tap to"})) return ButtonRole::GoOn;
    if (text == "\xe2\x9c\x95" || text == "x") return ButtonRole::Close;  // ✕
    if (text.empty() && screenShare > 0.5f) return ButtonRole::TapAnywhere;
    return ButtonRole::Other;
}

std::vector<SeenButton> VisibleButtons() {
    std::vector<SeenButton> out;
    std::vector<Selectable*> done;
    EventSystem& events = EventSystem::Current();
    const float screen = float(Screen::Width()) * float(Screen::Height());
    for (const UIDrawItem& item : events.CollectDrawList()) {
        if (!item.graphic->raycastTarget) continue;
        Selectable* button = ButtonOf(item.graphic->GetGameObject());
        if (!button || !button->IsInteractable() || std::find(done.begin(), done.end(), button) != done.end())
            continue;
        Vector2 centre{0, 0};
        for (const Vector2& p : item.screen) centre += p * 0.25f;
        // Another element drawn over it takes the press there.
        Graphic* top = events.Raycast(centre);
        // A button rejected here is not marked done, so another of its graphics, with its own
        // centre, may still get it listed.
        if (!top || ButtonOf(top->GetGameObject()) != button) continue;
        done.push_back(button);
        std::string label;
        for (Text* text : button->GetGameObject()->GetComponentsInChildren<Text>())
            if (text->IsActiveAndEnabled() && text->color.a > 0.05f)
                label += (label.empty() ? "" : " ") + text->text;
        out.push_back({RoleOf(label, Area(item.screen) / screen), centre, label});
    }
    return out;
}

}  // namespace kl
