// A writer killed with SIGKILL at random moments loses no acknowledged write, never leaves half of
// a batch, and leaves a database that opens cleanly.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>

#include "game/flow/LevelNumbers.h"
#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/prefs/Prefs.h"
#include "support/ScratchDir.h"

namespace kl {
namespace {

// Rounds of: a child runs `write(i)` for i = 0, 1, … and reports each i on a pipe only after it
// returned; it is killed at a random moment; then `check(round, acked)` runs on the reopened
// store, `acked` being the last reported i (-1 for none). The log must stay quiet throughout.
void KillRounds(int rounds, uint32_t seed, const std::function<void(int round, int i)>& write,
                const std::function<void(int round, int acked)>& check) {
    test::ScratchDir dir;
    Application::SetPersistentDataPath(dir.Path());
    Prefs::Close();
    std::mt19937 rng(seed);
    for (int round = 0; round < rounds; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            Log::SetMinimumLevel(LogLevel::Off);
            for (int i = 0;; ++i) {
                write(round, i);
                if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(2);
            }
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
        check(round, acked);
        Prefs::Close();
        ASSERT_EQ(log.Lines().size(), 0u) << "round " << round << ": " << log.Lines()[0].second;
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_TRUE(dir.Find("prefs.db.damaged").empty());
}

std::string Key(int round, int i) {
    return "r" + std::to_string(round) + "_" + std::to_string(i);
}

TEST(PrefsKill, EveryAcknowledgedWriteSurvivesSigkill) {
    KillRounds(
        200, 20261223,
        [](int round, int i) {
            Prefs::SetInt(Key(round, i), i);
            Prefs::SetString("last", std::to_string(round) + ":" + std::to_string(i));
        },
        [](int round, int acked) {
            for (int i = 0; i <= acked; ++i)
                ASSERT_EQ(Prefs::GetInt(Key(round, i), -1), i)
                    << "round " << round << " lost write " << i << " of " << acked;
            if (acked >= 0) {
                const std::string last = Prefs::GetString("last");
                EXPECT_EQ(last.rfind(std::to_string(round) + ":", 0), 0u) << last;
            }
        });
}

// Save number n of the level numbers, each of the four derived from n.
LevelNumbers Progress(int n) {
    LevelNumbers numbers;
    numbers.curLevelNum = n;
    numbers.curRealLevelNum = n % 7 + 1;
    numbers.nextLevelNum = n + 1;
    numbers.nextRealLevelNum = (n + 1) % 7 + 1;
    return numbers;
}

TEST(PrefsKill, LevelNumbersAreSavedAllOrNothing) {
    constexpr int kPerRound = 100000;  // rounds never share a number
    KillRounds(
        150, 20270105, [](int round, int i) { Progress(round * kPerRound + i + 1).Save(); },
        [](int round, int acked) {
            const int cur = Prefs::GetInt(LevelNumbers::kCurLevelNum, -1);
            if (cur == -1) {  // killed before the first save: none of the four is there
                EXPECT_FALSE(Prefs::HasKey(LevelNumbers::kCurRealLevelNum) ||
                             Prefs::HasKey(LevelNumbers::kNextLevelNum) ||
                             Prefs::HasKey(LevelNumbers::kNextRealLevelNum));
                EXPECT_EQ(acked, -1);
                return;
            }
            const LevelNumbers expected = Progress(cur);
            EXPECT_EQ(Prefs::GetInt(LevelNumbers::kCurRealLevelNum, -1), expected.curRealLevelNum)
                << "round " << round << ": half of save " << cur;
            EXPECT_EQ(Prefs::GetInt(LevelNumbers::kNextLevelNum, -1), expected.nextLevelNum)
                << "round " << round << ": half of save " << cur;
            EXPECT_EQ(Prefs::GetInt(LevelNumbers::kNextRealLevelNum, -1), expected.nextRealLevelNum)
                << "round " << round << ": half of save " << cur;
            if (acked >= 0) {
                EXPECT_GE(cur, round * kPerRound + acked + 1) << "round " << round << " lost a save";
            }
        });
}

}  // namespace
}  // namespace kl
