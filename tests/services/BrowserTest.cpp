// The browser call: which addresses get through, what reaches the opener, what is logged.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/core/Engine.h"
#include "platform/sdk/Browser.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "services/util/URLButton.h"
#include "support/ScratchDir.h"

namespace kl::test {
namespace {

// Gives every test its own engine whose browser service hands addresses to a recorder instead of
// opening them. The tests call Browser::OpenURL or press a link button, then read the recorder's
// list to see what got through. The recorder is held by shared pointer here as well, so it stays
// readable even after a test installs another launcher. The engine is declared first because the
// constructor body needs it ready before it can set the launcher.
class BrowserTest : public ::testing::Test {
protected:
    BrowserTest() : recorder(std::make_shared<RecordingBrowserLauncher>()) {
        engine.GetSystem<BrowserService>().SetLauncher(recorder);
    }
    Engine engine;
    std::shared_ptr<RecordingBrowserLauncher> recorder;
};

TEST_F(BrowserTest, HostileAddressesAreRefusedBeforeAnyLaunch) {
    struct Case {
        std::string url;
        UrlProblem problem;
    };
    // The row with the zero byte gives its length, 20 characters of address plus the zero and the
    // x, because a plain literal would end at the zero and leave an acceptable address. User info
    // or a port alone doesn't count as a host.
    const Case cases[] = {
        {"", UrlProblem::Empty},
        {"file:///etc/passwd", UrlProblem::NotHttp},
        {"javascript:alert(1)", UrlProblem::NotHttp},
        {"intent://scan/#Intent;scheme=zxing;end", UrlProblem::NotHttp},
        {"data:text/html;base64,PHNjcmlwdD4=", UrlProblem::NotHttp},
        {"ftp://example.com/file", UrlProblem::NotHttp},
        {"httpx://example.com", UrlProblem::NotHttp},
        {"example.com/privacy", UrlProblem::NotHttp},
        {"--help", UrlProblem::NotHttp},
        {"http:/example.com", UrlProblem::NotHttp},
        {"http:///etc/passwd", UrlProblem::NoHost},
        {"https://user@/x", UrlProblem::NoHost},
        {"https://:443/x", UrlProblem::NoHost},
        {"https://example.com/a b", UrlProblem::BadCharacter},
        {" https://example.com", UrlProblem::BadCharacter},
        {"https://example.com/\n--new-window", UrlProblem::BadCharacter},
        {"https://example.com/\r", UrlProblem::BadCharacter},
        {"https://example.com/\t", UrlProblem::BadCharacter},
        {std::string("https://example.com/\0x", 22), UrlProblem::BadCharacter},
        {"https://example.com/\x7f", UrlProblem::BadCharacter},
        {"https://example.com/`reboot`", UrlProblem::BadCharacter},
        {"https://example.com/|sh", UrlProblem::BadCharacter},
        {"https://example.com/\"><script>", UrlProblem::BadCharacter},
        {"https://example.com/{a}", UrlProblem::BadCharacter},
        {"https://example.com\\@evil.test", UrlProblem::BadCharacter},
        {"https://exa\xc2\xa0mple.com", UrlProblem::BadCharacter},  // a non-breaking space
        {"https://example.com/%zz", UrlProblem::BadEscape},
        {"https://example.com/%4", UrlProblem::BadEscape},
        {"https://example.com/" + std::string(1981, 'a'), UrlProblem::TooLong},  // 2,001 characters
    };
    for (const Case& c : cases) {
        // Long addresses are cut to 60 characters to keep a failure message readable.
        SCOPED_TRACE(c.url.substr(0, 60));
        EXPECT_EQ(CheckBrowserUrl(c.url).problem, c.problem);
        EXPECT_FALSE(Browser::OpenURL(c.url));
    }
    // One look after the loop is enough, since the recorder would have kept any address launched
    // along the way.
    EXPECT_TRUE(recorder->urls.empty());
}

TEST_F(BrowserTest, WebAddressesGoThroughWhole) {
    struct Case {
        std::string url, handedOn;
    };
    // 20 characters plus 1,980 make exactly 2,000, the longest accepted length. The refusal table
    // holds the same address with one character more.
    const std::string longest = "https://example.com/" + std::string(1980, 'a');  // 2,000 characters
    const Case cases[] = {
        {"https://example.com", "https://example.com"},
        {"http://example.com/privacy?lang=en&v=2#top", "http://example.com/privacy?lang=en&v=2#top"},
        // Schemes are case-insensitive; the opener gets the lower-case form it knows.
        {"HTTPS://Example.com/Terms", "https://Example.com/Terms"},
        {"HtTp://example.com", "http://example.com"},
        // Characters a shell would read are plain text in one argument.
        {"https://example.com/a;b&c=$(id)'x'", "https://example.com/a;b&c=$(id)'x'"},
        {"https://[2001:db8::1]:8443/p%20q", "https://[2001:db8::1]:8443/p%20q"},
        {longest, longest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 60));
        EXPECT_TRUE(Browser::OpenURL(c.url));
        // Stops the test before back() could be called on an empty list.
        ASSERT_FALSE(recorder->urls.empty());
        EXPECT_EQ(recorder->urls.back(), c.handedOn);
    }
    // Matching counts mean that each address was launched once, with no repeats.
    EXPECT_EQ(recorder->urls.size(), std::size(cases));
}

TEST_F(BrowserTest, LogsNeverCarryTheAddressesPathOrQuery) {
    LogCapture log;
    engine.GetSystem<BrowserService>().SetLauncher(std::make_shared<LoggingBrowserLauncher>());
    EXPECT_TRUE(Browser::OpenURL("https://example.com/reset?token=s3cr3t"));
    // The space before "other" makes this address fail the check, so both the launch message and
    // the refusal message are covered. The refusal names the reason, "whitespace", without quoting
    // the address.
    EXPECT_FALSE(Browser::OpenURL("https://example.com/reset?token=s3cr3t other"));
    EXPECT_TRUE(log.Contains("example.com"));
    EXPECT_TRUE(log.Contains("whitespace"));
    for (const auto& [level, line] : log.Lines()) EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
}

// The desktop opener gets the address as its one argument, and nothing in it runs.
TEST_F(BrowserTest, TheDesktopOpenerGetsOneArgumentAndNoShell) {
    test::ScratchDir dir;
    const std::string opener = dir / "opener";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$0.out\"\n";
    ::chmod(opener.c_str(), 0700);
    DesktopBrowserLauncher launcher(opener);
    // Passed straight to the launcher, because OpenURL would refuse the space and the backquotes.
    // If a shell read this text, it would create the file "pwned" or split the address into
    // several arguments.
    const std::string url = "https://example.com/?q=$(touch " + (dir / "pwned") + ");touch%20x&y=`id`";
    ASSERT_TRUE(launcher.Launch(url));
    // Launch doesn't wait for the opener to end, so the test polls for up to 500 times 10 ms,
    // about 5 seconds. Reap is asked once more after the loop and must go on answering true once
    // the process has ended.
    for (int i = 0; i < 500 && !launcher.Reap(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(launcher.Reap()) << "the opener did not end";
    std::ifstream in(opener + ".out");
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));

    LogCapture log;
    DesktopBrowserLauncher missing(dir / "no-such-opener");
    // A program that can't be started is reported through the return value as well as the log.
    EXPECT_FALSE(missing.Launch("https://example.com"));
    EXPECT_TRUE(log.Contains("could not start"));
}

// The button reads its label at the time of the press, not when it is enabled. The second half
// depends on this: after the text changes, a remembered address would be launched again and the
// list would grow to two.
TEST_F(BrowserTest, TheLinkButtonOpensItsTrimmedTextOncePerPress) {
    GameObject* go = GameObject::Create("Privacy Link");
    go->AddComponent<RectTransform>();
    go->AddComponent<Image>();
    auto* button = go->AddComponent<Button>();
    GameObject* label = GameObject::Create("Label", go->GetTransform());
    label->AddComponent<RectTransform>();
    label->AddComponent<Text>()->text = "  https://example.com/privacy \n";
    go->AddComponent<URLButton>();
    go->SetActive(false);
    // With two listeners, the single press below would record the address twice.
    go->SetActive(true);  // enabled again: still one listener
    button->onClick.Invoke();
    EXPECT_EQ(recorder->urls, std::vector<std::string>{"https://example.com/privacy"});

    label->GetComponent<Text>()->text = "javascript:alert(1)";
    button->onClick.Invoke();
    EXPECT_EQ(recorder->urls.size(), 1u);
}

}  // namespace
}  // namespace kl::test
