/*
 * Fills a two-label panel with one entry: the kind picks the title's colour through a switch, then
 * each label that is present gets its text.
 */
#include "services/util/LogDisplay.h"

#include <stdexcept>

#include "platform/assets/TypeRegistry.h"
#include "platform/ui/Graphic.h"

namespace kl {

KL_REGISTER_TYPE(LogDisplay, "LogDisplay") {
    b.Field("title", &LogDisplay::title).Field("message", &LogDisplay::message);
}

void LogDisplay::ShowLog(LogType logType, const std::string& titleText, const std::string& messageText) {
    Color color;
    switch (logType) {
        case LogType::Log:
            color = Color::Green();
            break;
        case LogType::Warning:
            color = Color::Yellow();
            break;
        case LogType::Error:
            color = Color::Red();
            break;
        default:
            // Thrown before either label is touched, so a bad kind leaves the panel showing its
            // previous entry.
            throw std::invalid_argument("logType: not a log type (" +
                                        std::to_string(static_cast<int>(logType)) + ")");
    }
    // Each label is optional; the message keeps the colour it already has.
    if (Text* t = title.Get()) {
        t->text = titleText;
        t->color = color;
    }
    if (Text* m = message.Get()) m->text = messageText;
}

}  // namespace kl
