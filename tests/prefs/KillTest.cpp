// A writer killed with SIGKILL at random moments loses no acknowledged write and leaves a database
// that opens cleanly.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/prefs/Prefs.h"
#include "support/ScratchDir.h"

namespace kl {
namespace {

// Child: writes keys in a loop and reports each one on the pipe only after Set returned.
[[noreturn]] void WriteUntilKilled(int round, int ackFd) {
    for (int i = 0;; ++i) {
        Prefs::SetInt("r" + std::to_string(round) + "_" + std::to_string(i), i);
        Prefs::SetString("last", std::to_string(round) + ":" + std::to_string(i));
        if (::write(ackFd, &i, sizeof i) != sizeof i) ::_exit(2);
    }
}

TEST(PrefsKill, EveryAcknowledgedWriteSurvivesSigkill) {
    testing::ScratchDir dir;
    Application::SetPersistentDataPath(dir.Path());
    Prefs::Close();
    std::mt19937 rng(20261223);
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            Log::SetMinimumLevel(LogLevel::Off);
            WriteUntilKilled(round, fds[1]);
        }
        ::close(fds[1]);
        const int waitFor = std::uniform_int_distribution<int>(0, 40)(rng);
        int acked = -1, value = 0;
        while (acked < waitFor && ::read(fds[0], &value, sizeof value) == sizeof value) acked = value;
        ::usleep(std::uniform_int_distribution<unsigned>(0, 400)(rng));
        ::kill(child, SIGKILL);
        // Acknowledgements already in the pipe were also written before the kill.
        while (::read(fds[0], &value, sizeof value) == sizeof value) acked = value;
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;

        LogCapture log(LogLevel::Warning);
        Prefs::Open();
        for (int i = 0; i <= acked; ++i)
            ASSERT_EQ(Prefs::GetInt("r" + std::to_string(round) + "_" + std::to_string(i), -1), i)
                << "round " << round << " lost write " << i << " of " << acked;
        if (acked >= 0) {
            const std::string last = Prefs::GetString("last");
            EXPECT_EQ(last.rfind(std::to_string(round) + ":", 0), 0u) << last;
        }
        Prefs::Close();
        ASSERT_EQ(log.Lines().size(), 0u) << "round " << round << ": " << log.Lines()[0].second;
    }
    EXPECT_TRUE(dir.Find("prefs.db.damaged").empty());
}

}  // namespace
}  // namespace kl
