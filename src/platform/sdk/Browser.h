#pragma once
/// The system browser: the one way the game opens a web address.
///
///   Browser::OpenURL("https://example.com/privacy");
///
/// Only plain http and https addresses get through (the scheme in any case; it is handed on in
/// lower case). Refused: every other scheme, an address without a host, control characters,
/// whitespace, characters outside those an address may carry (quotes, backslash, <, >, `, |, {, },
/// ^, anything not ASCII), a broken %-escape, and addresses over 2,000 characters. In the window
/// the address goes to the desktop's opener as one argument, with no shell in between; headless
/// runs only log the host; tests record the calls.

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"

namespace kl {

/// What is wrong with an address, if anything.
enum class UrlProblem { None, Empty, TooLong, BadCharacter, NotHttp, NoHost, BadEscape };

struct UrlCheck {
    static constexpr size_t kMaxLength = 2000;

    UrlProblem problem = UrlProblem::None;
    /// The address as it will be handed on (scheme in lower case); empty when refused.
    std::string url;
    bool Ok() const { return problem == UrlProblem::None; }
};

UrlCheck CheckBrowserUrl(std::string_view url);
std::string_view UrlProblemText(UrlProblem problem);

/// Where checked addresses go: the desktop, a log, a test's record.
class BrowserLauncher {
public:
    virtual ~BrowserLauncher() = default;
    /// Gets only addresses that passed CheckBrowserUrl. False when it could not be handed on.
    virtual bool Launch(const std::string& url) = 0;
};

/// Headless runs: logs that an address would open, naming only its host (paths and queries may
/// carry tokens).
class LoggingBrowserLauncher final : public BrowserLauncher {
public:
    bool Launch(const std::string& url) override;
};

/// Keeps every address, for tests.
class RecordingBrowserLauncher final : public BrowserLauncher {
public:
    bool Launch(const std::string& url) override {
        urls.push_back(url);
        return result;
    }
    std::vector<std::string> urls;
    bool result = true;
};

#if KARTLINE_DESKTOP_EXTRAS
/// The desktop: starts `program` (xdg-open) with the address as its one argument through
/// posix_spawnp, no shell. Children are reaped at the end of later frames.
class DesktopBrowserLauncher final : public BrowserLauncher {
public:
    explicit DesktopBrowserLauncher(std::string program = "xdg-open") : program_(std::move(program)) {}
    bool Launch(const std::string& url) override;
    /// Collects children that have ended; true when none is left running.
    bool Reap();
    size_t Running() const { return children_.size(); }

private:
    std::string program_;
    std::vector<pid_t> children_;
};
#endif

/// The engine's browser: the launcher of the desktop in the window, the logging one headless (and
/// everywhere in builds without the desktop extras, until the platform's own launcher is set).
class BrowserService final : public EngineSystem {
public:
    explicit BrowserService(Engine& engine);
    ~BrowserService() override;

    /// Checks the address and hands it on; false (and a warning saying why) when refused or not
    /// handed on.
    bool OpenURL(std::string_view url);
    /// Null restores the default launcher for this run.
    void SetLauncher(std::shared_ptr<BrowserLauncher> launcher);
    BrowserLauncher& Launcher() { return *launcher_; }

private:
    Engine& engine_;
    StageHookId reapHook_ = 0;
    std::shared_ptr<BrowserLauncher> launcher_;
};

namespace Browser {
/// The current engine's browser service opens the address (false without an engine).
bool OpenURL(std::string_view url);
}  // namespace Browser

}  // namespace kl
