/*
 * Rewrites the Text on its own object once, in Awake, with the product name in place of the
 * placeholder.
 */
#include "services/util/AppNameUpdator.h"

#include <algorithm>
#include <cctype>

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Graphic.h"

namespace kl {

KL_REGISTER_TYPE(AppNameUpdator, "AppNameUpdator") {}

namespace {
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted name, so a name that itself contains the placeholder
    // cannot cause an endless loop.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
}  // namespace

std::string AppNameUpdator::Apply(std::string text, std::string_view productName) {
    std::string name(productName);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    // One spelling is replaced per call: when "THIS APP" occurs, a "This App" elsewhere in the
    // text stays. With the name "Foo", "Rate THIS APP" becomes "Rate FOO".
    ReplaceAll(text, text.find("THIS APP") != std::string::npos ? "THIS APP" : "This App", name);
    return text;
}

void AppNameUpdator::Awake() {
    if (auto* text = GetComponent<Text>())
        text->text = Apply(std::move(text->text), Application::ProductName());
}

}  // namespace kl
