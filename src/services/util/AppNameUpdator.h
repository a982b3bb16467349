#pragma once
// Puts the product's name into a text written for any app: "THIS APP" (else "This App") becomes
// the product name in upper case.

#include "platform/core/Component.h"

namespace kl {

class AppNameUpdator final : public Behaviour {
public:
    void Awake() override;
    /// The text with the placeholder replaced (every occurrence).
    static std::string Apply(std::string text, std::string_view productName);
};

}  // namespace kl
