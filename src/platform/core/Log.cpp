/*
 * Filters messages by a minimum level and hands the rest to one replaceable sink, both kept in a
 * single state shared by the whole process. The header's formatting templates check the level
 * before they format, and Write checks it again for direct callers. LogCapture swaps sink and
 * level while it lives and puts both back at its end, so nested captures must end in reverse
 * order.
 */
#include "platform/core/Log.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace kl {
namespace {

void DefaultSink(LogLevel level, std::string_view message) {
    // A string_view need not end in a zero byte, so its length goes along as the precision.
    std::fprintf(stderr, "[%s] %.*s\n", Log::LevelName(level), static_cast<int>(message.size()),
                 message.data());
}

struct LogState {
    Log::Sink sink = DefaultSink;
    LogLevel minimum = LogLevel::Info;
};

LogState& Logging() {
    static LogState state;
    return state;
}

}  // namespace

void Log::Write(LogLevel level, std::string_view message) {
    if (!Enabled(level)) return;
    Logging().sink(level, message);
}

bool Log::Enabled(LogLevel level) {
    // Off is the highest value, so as the minimum it blocks even Error; the first test also stops
    // a message sent at Off itself.
    return level != LogLevel::Off && level >= Logging().minimum;
}
void Log::SetMinimumLevel(LogLevel level) {
    Logging().minimum = level;
}
LogLevel Log::MinimumLevel() {
    return Logging().minimum;
}

Log::Sink Log::SetSink(Sink sink) {
    Sink previous = std::move(Logging().sink);
    Logging().sink = sink ? std::move(sink) : Sink(DefaultSink);
    return previous;
}

const char* Log::LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
        case LogLevel::Off:
            return "off";
    }
    return "?";
}

LogCapture::LogCapture(LogLevel minimum) : previousLevel_(Log::MinimumLevel()) {
    // The sink holds `this`, so the capture must stay at its address while installed.
    previousSink_ =
        Log::SetSink([this](LogLevel level, std::string_view m) { lines_.emplace_back(level, m); });
    Log::SetMinimumLevel(minimum);
}

LogCapture::~LogCapture() {
    Log::SetSink(std::move(previousSink_));
    Log::SetMinimumLevel(previousLevel_);
}

bool LogCapture::Contains(std::string_view fragment) const {
    for (const auto& [level, line] : lines_)
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}

size_t LogCapture::Count(LogLevel level) const {
    size_t n = 0;
    for (const auto& line : lines_) n += line.first == level;
    return n;
}

std::string TypeNameOf(const std::type_info& info) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(info.name(), nullptr, nullptr, &status),
                                                std::free);
    std::string result = status == 0 && name ? name.get() : info.name();
    // Only a leading prefix goes; a kl:: inside template arguments stays.
    if (result.rfind("kl::", 0) == 0) result.erase(0, 4);
    return result;
}

}  // namespace kl
