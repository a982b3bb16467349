#pragma once
/// The UI framework's log. Quiet by default: the game logs freely on any path and nothing comes
/// out. A development console can be switched on, which forwards every line to the engine log.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/math/Math.h"

namespace kl {

class ULog {
public:
    static void Print(std::string_view message, const Color& color);
    static void PrintWarning(std::string_view message);
    static void PrintError(std::string_view message);
    static void PrintException(const std::exception& failure);
    /// Runs the action and swallows any failure it raises.
    static void Check(const std::function<void()>& action);

    /// The rich-text form of a Print line, "<color=#RRGGBB>message</color>"; none for the
    /// all-zero colour, which prints nothing.
    static std::optional<std::string> FormatLine(std::string_view message, const Color& color);

    /// Development console: off by default.
    static void SetConsoleOutput(bool on);
    static bool ConsoleOutput();
};

}  // namespace kl
