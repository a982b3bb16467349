/*
 * Finds the content root and turns content paths into files under it. The root is shared state
 * behind a mutex: SetRoot fixes it, otherwise the first Root call searches for it and keeps the
 * answer. CheckPath judges the text of a path alone; Resolve runs it first, then compares real
 * locations on disk. Exists and ReadText both go through Resolve, while RelativePath makes the
 * opposite trip from file to content path.
 */
#include "platform/assets/ContentPath.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace kl::Content {
namespace fs = std::filesystem;

namespace {
std::mutex gRootMutex;  // the loader's worker thread reads the root too
fs::path gRoot;
bool gRootSet = false;
constexpr uintmax_t kMaxFileSize = 64u << 20;

fs::path ExecutableDirectory() {
    char buffer[4096];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return {};
    return fs::path(std::string(buffer, size_t(n))).parent_path();
}
}  // namespace

fs::path DefaultRoot() {
    std::error_code ec;
    // An empty executable directory skips this search and falls through to the source tree.
    for (fs::path dir = ExecutableDirectory(); !dir.empty(); dir = dir.parent_path()) {
        // Asking for build.json as well keeps an unrelated folder named "content" from being taken
        // for the root.
        if (fs::is_directory(dir / "content", ec) && fs::exists(dir / "content" / "build.json", ec))
            return dir / "content";
        // The parent of "/" is "/" itself, so without this stop the climb would never end.
        if (dir == dir.parent_path()) break;
    }
    // This file sits at src/platform/assets/ in the source tree.
    const fs::path source =
        fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "content";
    if (fs::is_directory(source, ec)) return source;
    return fs::current_path(ec) / "content";
}

void SetRoot(fs::path root) {
    std::lock_guard lock(gRootMutex);
    gRoot = std::move(root);
    gRootSet = true;
}

fs::path Root() {
    std::lock_guard lock(gRootMutex);
    if (!gRootSet) {
        // Runs with the mutex held, so DefaultRoot must not call Root or SetRoot: the mutex is not
        // recursive.
        gRoot = DefaultRoot();
        gRootSet = true;
    }
    // Returned by value, so the caller's copy stays valid when another thread sets the root.
    return gRoot;
}

bool CheckPath(std::string_view path, std::string& error) {
    const std::string shown = "'" + std::string(path) + "'";
    if (path.empty()) {
        error = "empty content path";
        return false;
    }
    if (path.size() > 1024) {
        error = "content path is too long";
        return false;
    }
    if (path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find(':') != std::string_view::npos) {
        error = "content path " + shown + " must be relative to the content root, with '/' between parts";
        return false;
    }
    // File calls that take C strings stop at a NUL and would open a shorter path than the one
    // checked.
    if (path.find('\0') != std::string_view::npos) {
        error = "content path contains a NUL character";
        return false;
    }
    size_t start = 0;
    // The bound is inclusive so that a trailing slash is caught: for "a/" start becomes 2, equal
    // to the size, and the last part is empty and refused.
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, slash - start);
        if (part == "..") {
            error = "content path " + shown + " may not leave the content root ('..')";
            return false;
        }
        if (part.empty() || part == ".") {
            error = "content path " + shown + " has an empty or '.' part";
            return false;
        }
        start = slash + 1;
    }
    return true;
}

fs::path Resolve(std::string_view path, std::string& error) {
    if (!CheckPath(path, error)) return {};
    const fs::path root = Root();
    const fs::path file = root / fs::path(std::string(path));
    // A link inside the content may still point out of it.
    std::error_code ec;
    // The weak form accepts a file that does not exist yet, so a missing file is reported by the
    // caller and not here.
    const fs::path realRoot = fs::weakly_canonical(root, ec);
    const fs::path realFile = fs::weakly_canonical(file, ec);
    if (!ec) {
        auto r = realRoot.begin();
        auto f = realFile.begin();
        // Compares whole path parts, not characters: with root /a/content, the file /a/content2/x
        // stops at the third name, although its text begins with the root's. The file is inside
        // only if every part of the root was matched.
        for (; r != realRoot.end() && f != realFile.end() && *r == *f; ++r, ++f) {
        }
        if (r != realRoot.end()) {
            error = "content path '" + std::string(path) + "' leads outside the content root";
            return {};
        }
    }
    return file;
}

bool Exists(std::string_view path) {
    std::string error;
    const fs::path file = Resolve(path, error);
    std::error_code ec;
    return !file.empty() && fs::is_regular_file(file, ec);
}

std::string RelativePath(const fs::path& file) {
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(Root(), ec);
    const fs::path full = fs::weakly_canonical(file, ec);
    // Both sides are canonical first, because this step works on text alone and would not see
    // through links.
    const fs::path rel = full.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") return {};
    return rel.generic_string();
}

bool ReadText(std::string_view path, std::string& out, std::string& error) {
    const fs::path file = Resolve(path, error);
    if (file.empty()) return false;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        error = "missing content file '" + std::string(path) + "'";
        return false;
    }
    // The size is tested before anything is read, so an oversized file never reaches memory. On
    // each failure `out` is left as it was.
    const uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kMaxFileSize) {
        error = "content file '" + std::string(path) + "' is too large or unreadable";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open content file '" + std::string(path) + "'";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    out = std::move(text).str();
    return true;
}

}  // namespace kl::Content
