/*
 * Reads, replaces, creates and renames files through POSIX calls, and reports failure by the
 * return value plus a message built from errno. To replace a file, the content goes to a temporary
 * file in the same directory, which is synced and renamed over the target, and then the directory
 * is synced. Readers of the path thus find the old content or the new, not a mixture.
 */
#include "platform/io/Files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace kl::files {
namespace {

std::string Describe(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool SyncDirectoryOf(const std::string& path) {
    std::string dir = std::filesystem::path(path).parent_path().string();
    // A bare file name has no parent part and lives in the current directory.
    if (dir.empty()) dir = ".";
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// A new file beside `path` with a name nobody can predict, made by this call alone: O_EXCL and
// O_NOFOLLOW refuse anything already there, a planted link included.
int CreateTemporaryBeside(const std::string& path, std::string& temp) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int attempt = 0; attempt < 64; ++attempt) {
        unsigned char random[8];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        temp = path + ".tmp-";
        // Eight random bytes become 16 hex digits, high half first: 0xa3 gives "a3".
        for (unsigned char b : random) {
            temp += kHex[b >> 4];
            temp += kHex[b & 15];
        }
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already in use is worth another try; other errors return at once with errno
        // left for the caller's message.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<std::string> ReadWhole(const std::string& path, std::string& error, bool* missing) {
    if (missing) *missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Lets a caller tell a file that is not there from one that cannot be opened. The error
        // text is set in both cases, and an empty file is a success with an empty string.
        if (missing) *missing = errno == ENOENT;
        error = Describe("cannot open", path);
        return std::nullopt;
    }
    std::string content;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // Described before close, which could change errno.
            error = Describe("cannot read", path);
            ::close(fd);
            return std::nullopt;
        }
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return content;
}

bool WriteAtomically(const std::string& path, const std::string& content, std::string& error) {
    std::string temp;
    const int fd = CreateTemporaryBeside(path, temp);
    if (fd < 0) {
        error = Describe("cannot create a temporary file for", path);
        return false;
    }
    size_t done = 0;
    while (done < content.size()) {
        // One call may write fewer bytes than asked, so the loop goes on from `done`. Empty
        // content skips it and leaves an empty file.
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Describe("cannot write", temp);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Synced before the rename; otherwise a crash could leave the final name pointing at data that
    // never reached the disk.
    if (::fsync(fd) != 0) {
        error = Describe("cannot sync", temp);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    ::close(fd);
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = Describe("cannot replace", path);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename is what makes the new content the file; without this sync it could still be lost.
    if (!SyncDirectoryOf(path)) {
        // The new content already stands under the path here, so false means only that it may not
        // survive a crash.
        error = Describe("cannot sync the directory of", path);
        return false;
    }
    return true;
}

bool CreatePrivate(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // A file already there counts as success and keeps its content and mode.
    if (errno == EEXIST) return true;
    error = Describe("cannot create", path);
    return false;
}

std::string AsideName(const std::string& path) {
    char stamp[32] = "unknown";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".damaged-" + stamp;
    std::string name = base;
    // A name is free only if its "-wal" companion is unused too. Later tries within the same
    // second get "-2", "-3" and so on.
    for (int n = 2; Exists(name) || Exists(name + "-wal"); ++n) name = base + "-" + std::to_string(n);
    return name;
}

std::optional<std::string> MoveAside(const std::string& path, std::string& error) {
    std::string aside = AsideName(path);
    // The new name only adds a suffix, so the file stays in its directory. Nothing but this one
    // file is moved.
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        error = Describe("cannot move aside", path);
        return std::nullopt;
    }
    return aside;
}

}  // namespace kl::files
