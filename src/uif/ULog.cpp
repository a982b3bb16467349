/*
 * Forwards lines to the engine log while both UIFSetting::useLogs and the console switch are on.
 * The print methods test this at the time of the call, so a line sent while either is off is
 * dropped, not kept for later.
 */
#include "uif/ULog.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "uif/UIFSetting.h"

namespace kl {
namespace {

bool& Console() {
    static bool on = false;
    return on;
}

bool Enabled() {
    return UIFSetting::useLogs && Console();
}

// Cutting means 0.5 becomes 127.5 and then 127, printed as 7F. The clamp keeps a channel above 1
// at FF, within its two digits.
unsigned ChannelByte(float channel) {
    // Multiplied by 255 and cut to a byte, as the rich-text colour expects.
    return static_cast<unsigned>(std::clamp(channel * 255.0f, 0.0f, 255.0f));
}

}  // namespace

std::optional<std::string> ULog::FormatLine(std::string_view message, const Color& color) {
    // All four channels must be zero: opaque black still prints, as 000000. Alpha has no other
    // effect on the line.
    if (color == Color(0, 0, 0, 0)) return std::nullopt;
    return fmt::format("<color=#{:02X}{:02X}{:02X}>{}</color>", ChannelByte(color.r), ChannelByte(color.g),
                       ChannelByte(color.b), message);
}

void ULog::Print(std::string_view message, const Color& color) {
    if (!Enabled()) return;
    // The line goes in as an argument, not as the format, so braces in a message are printed as
    // they are.
    if (auto line = FormatLine(message, color)) Log::Info("{}", *line);
}

void ULog::PrintWarning(std::string_view message) {
    if (Enabled()) Log::Warning("{}", message);
}

void ULog::PrintError(std::string_view message) {
    if (Enabled()) Log::Error("{}", message);
}

void ULog::PrintException(const std::exception& failure) {
    if (Enabled()) Log::Error("{}: {}", TypeNameOf(typeid(failure)), failure.what());
}

void ULog::Check(const std::function<void()>& action) {
    try {
        // An empty function is skipped, since calling it would throw std::bad_function_call and
        // log a failure.
        if (action) action();
    } catch (const std::exception& e) {
        PrintException(e);
    } catch (...) {
        PrintError("unknown failure");
    }
}

void ULog::SetConsoleOutput(bool on) {
    Console() = on;
}
bool ULog::ConsoleOutput() {
    return Console();
}

}  // namespace kl
