#include "platform/sdk/AnalyticsOutbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace kl {

namespace {
// One write of the whole line, so a line is never split by a second writer.
bool AppendLine(const std::string& path, const std::string& line, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? std::strerror(errno) : "nothing written";
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    if (::close(fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}
}  // namespace

std::string AnalyticsOutbox::Path() {
    return Application::PersistentDataPath() + "/" + kFileName;
}

bool AnalyticsOutbox::Append(nlohmann::ordered_json report) {
    report["frame"] = Time::FrameCount();
    std::string error;
    bool ok = Application::EnsureDataDirectory(error);
    // Invalid UTF-8 in a value is replaced rather than failing the whole report.
    if (ok)
        ok = AppendLine(Path(), report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                        error);
    if (ok) {
        ++written_;
        return true;
    }
    if (!failureLogged_) {
        failureLogged_ = true;
        Log::Warning(
            "Analytics outbox: a report could not be written to {}: {} (later failures are not logged)",
            Path(), error);
    }
    return false;
}

}  // namespace kl
