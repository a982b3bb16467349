#pragma once
// A small panel of the service screens that shows one log entry: a title coloured by its kind
// and a message.

#include <string>

#include "platform/assets/Fields.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace kl {

class Text;

enum class LogType { Log = 0, Warning = 1, Error = 2 };

class LogDisplay final : public Behaviour {
public:
    Ref<Text> title;
    Ref<Text> message;

    /// Green for Log, yellow for Warning, red for Error; any other value throws
    /// std::invalid_argument naming "logType".
    void ShowLog(LogType logType, const std::string& titleText, const std::string& messageText);
};

}  // namespace kl

KL_ENUM(kl::LogType, {"Log", kl::LogType::Log}, {"Warning", kl::LogType::Warning},
        {"Error", kl::LogType::Error});
