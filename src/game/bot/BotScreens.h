#pragma once
// The buttons a player can see and press right now, and what each one is for, read from its
// label as a player reads it: "No thanks" declines, a "▶" or "AD" marks an ad, "NEXT" goes on, a
// "✕" closes; a label-less button over most of the screen is a screen that wants a tap anywhere.

#include <string>
#include <vector>

#include "platform/math/Math.h"

namespace kl {

enum class ButtonRole { Other, Decline, WatchAd, GoOn, Close, TapAnywhere };

struct SeenButton {
    ButtonRole role = ButtonRole::Other;
    Vector2 centre{0, 0};
    std::string label;
};

/// The role of a button from its label and the share of the screen it covers.
ButtonRole RoleOf(const std::string& label, float screenShare);

/// Every interactable button that is drawn and on top at its own centre, bottom first.
std::vector<SeenButton> VisibleButtons();

}  // namespace kl
