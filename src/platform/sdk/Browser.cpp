/*
 * Turns a web address from the game into one launch of a browser. BrowserService::OpenURL runs
 * CheckBrowserUrl, logs a refusal without the address, and gives the launcher the rewritten
 * address from the check, not the caller's text. In builds with the desktop extras a child process
 * opens the page; an end-of-frame stage hook then collects ended children for as long as that
 * launcher is installed. The hook holds a plain pointer to the launcher, so hook and launcher have
 * to be replaced together.
 */
#include "platform/sdk/Browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/core/Application.h"
#include "platform/core/Log.h"

// Handed to posix_spawnp so the opener inherits the game's environment. POSIX leaves this
// declaration to the program.
extern char** environ;

namespace kl {

namespace {

// Characters an address may carry unescaped: letters, digits and -._~:/?#[]@!$&'()*+,;=%.
bool IsUrlCharacter(unsigned char c) {
    if (std::isalnum(c)) return true;
    // strchr also matches the terminating zero of its list, so without the last test a NUL byte
    // would pass.
    return std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr && c != '\0';
}

bool IsHex(char c) {
    // The cast matters: isxdigit is undefined for a negative char other than EOF.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The host part of a checked address: after "://", before the path, without user and port.
std::string_view HostOf(std::string_view url) {
    // Relies on "://" being present; without it find returns npos and the sum wraps to a
    // meaningless start. CheckBrowserUrl therefore looks for the mark before it calls this.
    const size_t start = url.find("://") + 3;
    // With no path, query or fragment the count is npos minus start, still past the end, and
    // substr cuts it to what is left.
    std::string_view authority = url.substr(start, url.find_first_of("/?#", start) - start);
    // Everything up to the last '@' is user data, so "u@host:80" becomes "host:80" here and "host"
    // at the final cut.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // A bracketed IPv6 host holds colons itself, so it ends at its bracket and not at the first
    // ':'. An unclosed bracket gives an empty host, which CheckBrowserUrl refuses as NoHost.
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        return close == std::string_view::npos ? std::string_view{} : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

}  // namespace

// The first failing test decides the problem reported. The url field is filled only at the very
// end, so it stays empty on every refusal.
UrlCheck CheckBrowserUrl(std::string_view url) {
    UrlCheck check;
    auto refuse = [&check](UrlProblem problem) {
        check.problem = problem;
        return check;
    };
    if (url.empty()) return refuse(UrlProblem::Empty);
    if (url.size() > UrlCheck::kMaxLength) return refuse(UrlProblem::TooLong);
    for (const char c : url)
        if (!IsUrlCharacter(static_cast<unsigned char>(c))) return refuse(UrlProblem::BadCharacter);
    const size_t mark = url.find("://");
    if (mark == std::string_view::npos) return refuse(UrlProblem::NotHttp);
    // An address that starts with "://" gives an empty scheme here and is refused as NotHttp.
    const std::string scheme = Lower(url.substr(0, mark));
    if (scheme != "http" && scheme != "https") return refuse(UrlProblem::NotHttp);
    if (HostOf(url).empty()) return refuse(UrlProblem::NoHost);
    // Both digits must lie inside the address: a trailing "%4" fails the length test before url[i
    // + 2] is read, while a trailing "%41" just fits.
    for (size_t i = 0; i < url.size(); ++i)
        if (url[i] == '%' && (i + 2 >= url.size() || !IsHex(url[i + 1]) || !IsHex(url[i + 2])))
            return refuse(UrlProblem::BadEscape);
    check.url = scheme + std::string(url.substr(mark));
    return check;
}

std::string_view UrlProblemText(UrlProblem problem) {
    switch (problem) {
        case UrlProblem::None:
            return "none";
        case UrlProblem::Empty:
            return "the address is empty";
        case UrlProblem::TooLong:
            // The number is written out, so it has to change together with UrlCheck::kMaxLength.
            return "the address is longer than 2000 characters";
        case UrlProblem::BadCharacter:
            return "the address holds whitespace, a control character or a character addresses cannot carry";
        case UrlProblem::NotHttp:
            return "only http and https addresses are opened";
        case UrlProblem::NoHost:
            return "the address names no host";
        case UrlProblem::BadEscape:
            return "the address holds a broken %-escape";
    }
    return "unknown";
}

bool LoggingBrowserLauncher::Launch(const std::string& url) {
    Log::Info("Browser: would open a page of {} (no browser in headless runs)", HostOf(url));
    return true;
}

#if KARTLINE_DESKTOP_EXTRAS
bool DesktopBrowserLauncher::Launch(const std::string& url) {
    Reap();
    // One argument, no shell: nothing in the address is ever read as a command.
    std::string program = program_;
    // argv wants writable characters, hence the copies; both strings must outlive the spawn call.
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp looks the program up in PATH and returns its error number directly, so strerror
    // gets that value and not errno.
    const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) {
        Log::Warning("Browser: could not start {}: {}", program_, std::strerror(error));
        return false;
    }
    // Success means that the opener was started, not that a page appeared. The pid stays here
    // until Reap collects it.
    children_.push_back(pid);
    return true;
}

bool DesktopBrowserLauncher::Reap() {
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        // WNOHANG keeps the frame from blocking: 0 means still running, so the pid is kept. ECHILD
        // means there is no such child left to wait for, so the pid is dropped as well.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
    return children_.empty();
}
#endif

BrowserService::BrowserService(Engine& engine) : engine_(engine) {
    SetLauncher(nullptr);
}

BrowserService::~BrowserService() {
    // Must go before launcher_ is released, because the hook's lambda points into it.
    if (reapHook_) engine_.RemoveStageHook(reapHook_);
}

void BrowserService::SetLauncher(std::shared_ptr<BrowserLauncher> launcher) {
    if (!launcher) {
#if KARTLINE_DESKTOP_EXTRAS
        // The else runs on past the #endif: with the extras on, the logging launcher is the
        // headless branch; with them off, it is the only assignment left.
        if (!Application::IsHeadless())
            launcher = std::make_shared<DesktopBrowserLauncher>();
        else
#endif
            launcher = std::make_shared<LoggingBrowserLauncher>();
    }
    launcher_ = std::move(launcher);
    // This hook still points at the previous launcher. Zero stands for no hook, which also covers
    // the first call from the constructor.
    if (reapHook_) {
        engine_.RemoveStageHook(reapHook_);
        reapHook_ = 0;
    }
#if KARTLINE_DESKTOP_EXTRAS
    // The opener ends on its own once it has handed the page over; collect it so no zombie stays.
    if (auto desktop = std::dynamic_pointer_cast<DesktopBrowserLauncher>(launcher_))
        reapHook_ = engine_.AddStageHook(FrameStage::EndOfFrame, [d = desktop.get()] {
            if (d->Running()) d->Reap();
        });
#endif
}

bool BrowserService::OpenURL(std::string_view url) {
    const UrlCheck check = CheckBrowserUrl(url);
    if (!check.Ok()) {
        // The address itself is not logged: it may carry a token.
        Log::Warning("Browser: refused an address of {} characters: {}", url.size(),
                     UrlProblemText(check.problem));
        return false;
    }
    return launcher_->Launch(check.url);
}

namespace Browser {
bool OpenURL(std::string_view url) {
    if (!Engine::HasCurrent()) return false;
    return Engine::Current().GetSystem<BrowserService>().OpenURL(url);
}
}  // namespace Browser

}  // namespace kl
