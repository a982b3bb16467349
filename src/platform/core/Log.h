#pragma once
/// The engine's log. Levels, a replaceable sink (stderr by default) and fmt-style formatting.

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace kl {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    template <typename... A>
    static void Debug(fmt::format_string<A...> f, A&&... a) {
        if (Enabled(LogLevel::Debug)) Write(LogLevel::Debug, fmt::format(f, std::forward<A>(a)...));
    }
    template <typename... A>
    static void Info(fmt::format_string<A...> f, A&&... a) {
        if (Enabled(LogLevel::Info)) Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...));
    }
    template <typename... A>
    static void Warning(fmt::format_string<A...> f, A&&... a) {
        if (Enabled(LogLevel::Warning)) Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...));
    }
    template <typename... A>
    static void Error(fmt::format_string<A...> f, A&&... a) {
        if (Enabled(LogLevel::Error)) Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...));
    }

    static void Write(LogLevel level, std::string_view message);
    static bool Enabled(LogLevel level);
    /// Messages below this level are dropped (default Info).
    static void SetMinimumLevel(LogLevel level);
    static LogLevel MinimumLevel();
    /// Replaces the sink; an empty sink restores the default stderr sink. Returns the previous one.
    static Sink SetSink(Sink sink);
    static const char* LevelName(LogLevel level);
};

/// Collects log lines while alive; tests use it to check what was reported.
class LogCapture {
public:
    explicit LogCapture(LogLevel minimum = LogLevel::Debug);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::pair<LogLevel, std::string>>& Lines() const { return lines_; }
    bool Contains(std::string_view fragment) const;
    size_t Count(LogLevel level) const;

private:
    std::vector<std::pair<LogLevel, std::string>> lines_;
    Log::Sink previousSink_;
    LogLevel previousLevel_;
};

/// Readable C++ type name of a value's dynamic type, for messages.
std::string TypeNameOf(const std::type_info& info);

}  // namespace kl
