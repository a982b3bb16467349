/*
 * Plays the boot scene's levels without a display and judges how each one ends. Run first boots a
 * game just to learn the level names, then gives each chosen level to PlayLevel, which starts a
 * new engine with in-memory preferences and lets the bot steer through a simulated finger. The
 * results become JSON lines on stdout and rows of a table, which can be compared with an expected
 * one or written out as the new one. Messages go to stderr. The data path, the log sink and the
 * preferences are process-wide, so the path and sink are set before the first engine starts.
 */
#include "app/BotCommand.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "app/RunOutcome.h"
#include "game/bot/BotPlayer.h"
#include "game/flow/GameBoot.h"
#include "game/flow/LevelManagerV2.h"
#include "game/session/LevelBehaviour.h"
#include "platform/assets/AssetSystem.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/io/Files.h"
#include "platform/prefs/Prefs.h"
#include "platform/sdk/DesktopAdNetwork.h"

namespace kl {
namespace {

// Game time per frame is fixed, so a run does not depend on the speed of the machine. The limits
// below count 60 frames to a second: 60 * 240 is 14400 frames, or four minutes of play.
constexpr double kFrameTime = 1.0 / 60.0;
// A level is 30 to 60 s held; one not over after this long never will be.
constexpr int64_t kLongestLevelFrames = 60 * 240;
// From the road's end, the level-end screens have this long to bring the next level in.
constexpr int64_t kLevelEndFrames = 60 * 20;

// What PlayLevel found out about one level. Run prints it through Json, and takes only the scene,
// the outcome and the karts into the table.
struct LevelResult {
    int number = 0;  // 1-based in the boot scene's list
    std::string scene;
    std::string outcome;  // completed, failed, timeout, error
    int karts = 0;
    int coins = 0;
    double time = 0;
    bool revived = false;
    bool nextLevel = false;  // the level-end screens led on to the next level
    std::string error;

    // Finished with a kart left, and the level-end screens led on: a level that strands the
    // player at its end is not finished either.
    bool Playable() const { return outcome == "completed" && !revived && nextLevel; }
    std::string Json() const {
        // The time is rounded to hundredths: 37.128 is printed as 37.13.
        nlohmann::json j{{"level", number},    {"scene", scene},   {"outcome", outcome},
                         {"karts", karts},     {"coins", coins},   {"time", std::round(time * 100) / 100},
                         {"revived", revived}, {"next", nextLevel}};
        if (!error.empty()) j["error"] = error;
        return j.dump();
    }
};

// With fill off, the network has no ad to offer, which is enough for listing the levels. PlayLevel
// turns it on even when ads are declined, because declining is then the bot's choice.
void InstallTestAds(Engine& engine, bool fill) {
    DesktopAdNetworkConfig config;
    config.fill = fill ? AdFill::Fill : AdFill::NoFill;
    config.closeByItselfAfter = 2.0f;  // nobody presses a headless ad's close button
    engine.GetSystem<AdNetworkService>().SetNetwork(std::make_shared<DesktopAdNetwork>(config));
}

// The level scenes the boot scene's manager lists, by build-list name.
std::optional<std::vector<std::string>> LevelScenes(uint32_t seed, std::string& error) {
    Prefs::UseMemory();
    Engine engine(EngineConfig{.fixedFrameTime = kFrameTime, .seed = seed});
    InstallTestAds(engine, false);
    if (!InstallGame(engine, error, true)) return std::nullopt;
    // The level manager comes with the boot scene, which takes some frames to load. The wait ends
    // after 600 frames, 10 s of game time.
    for (int i = 0; i < 600 && !LevelManagerV2::IsOk(); ++i) engine.Frame();
    if (!LevelManagerV2::IsOk()) {
        // A failure reported by the game says more than the missing manager, so the general
        // message is used only when there is none.
        const std::string failure = GameFailure(BootedGame());
        error = failure.empty() ? "the boot scene brought no level manager" : failure;
        return std::nullopt;
    }
    const JsonSceneProvider* provider = engine.GetSystem<AssetSystem>().SceneProvider();
    std::vector<std::string> names;
    for (const AssetReference& scene : LevelManagerV2::instance->scenes) {
        // A missing provider and an unknown path both give -1 and end in the same error. One
        // unlisted level fails the whole list, since dropping it would shift the numbers of the
        // levels after it.
        const int index = provider ? provider->Lookup(scene.path) : -1;
        if (index < 0) {
            error = "the level " + scene.path + " is not in build.json";
            return std::nullopt;
        }
        names.push_back(provider->NameAt(index));
    }
    return names;
}

// Plays one level in a game of its own and derives the outcome from two signs: whether the bot
// recorded the end of the road, and how many level scenes were loaded. The number only labels the
// result.
LevelResult PlayLevel(int number, const std::string& scene, uint32_t seed, bool takeAds) {
    LevelResult result{.number = number, .scene = scene};
    Prefs::UseMemory();  // every level from a fresh player's progress
    Engine engine(EngineConfig{.fixedFrameTime = kFrameTime, .seed = seed});
    InstallTestAds(engine, true);
    // Shared by both sides: the bot moves the finger and the engine reads it as its input source.
    auto finger = std::make_shared<BotFinger>();
    engine.SetInputSource(finger);
    if (!InstallGame(engine, result.error, true, scene)) {
        result.outcome = "error";
        return result;
    }
    // 1 once the level under test is in, 2 once another scene has followed it. The boot scene is
    // not counted.
    int levelLoads = 0;
    engine.Scenes().sceneLoaded.Add([&](Scene* loaded, LoadSceneMode) {
        if (loaded && loaded->GetName() != "boot") ++levelLoads;
    });
    engine.Frame();
    GameObject* host = GameObject::Create("Bot");
    // The bot has to survive the change of scene, because its record is still read after the
    // second load.
    DontDestroyOnLoad(host);
    auto* bot = host->AddComponent<BotPlayer>();
    bot->takeAds = takeAds;
    bot->finger = finger;

    // The level is over when the next scene comes in: another level after the road's end, this
    // one again after the train was lost.
    int64_t endFrame = -1;
    // Three things end the loop: the frame limit for a level, a second level load, or 1200 frames
    // after the road's end without a next level.
    while (engine.TimeData().frameCount < kLongestLevelFrames && levelLoads < 2 &&
           (endFrame < 0 || engine.TimeData().frameCount < endFrame + kLevelEndFrames)) {
        engine.Frame();
        // Checked after each frame, so a broken game stops here with its own message instead of
        // running on into the timeout. Karts, coins and time stay 0 in that result.
        if (const std::string failure = GameFailure(BootedGame()); !failure.empty()) {
            result.outcome = "error";
            result.error = failure;
            return result;
        }
        // Read only while the tested level is the one loaded; after the next load the session
        // would belong to another level. The coins are read again in each frame after the road's
        // end, so the last value before the change counts.
        if (levelLoads == 1 && bot->Run().endTime >= 0) {
            if (endFrame < 0) endFrame = engine.TimeData().frameCount;
            if (LevelBehaviour* session = LevelBehaviour::instance.Get())
                result.coins = session->CoinNumber();
        }
    }
    const BotRun& run = bot->Run();
    result.revived = run.revived;
    result.karts = run.kartsAtEnd;
    // Without a recorded end, the time runs up to now. A start at 2.5 and an end at 40 give 37.5;
    // a level that never started gives 0.
    const double end = run.endTime >= 0 ? run.endTime : engine.TimeData().time;
    result.time = run.startTime >= 0 ? end - run.startTime : 0;
    // The road's end decides first, so a level that got there is completed even if nothing
    // follows. Without it, a second load means the level was started again after a loss, and no
    // second load means the frames ran out.
    result.outcome = run.endTime >= 0 ? "completed" : levelLoads >= 2 ? "failed" : "timeout";
    result.nextLevel = run.endTime >= 0 && levelLoads >= 2;
    return result;
}

// "3" or "2-5", 1-based, within the list's `count` levels.
bool ParseRange(const std::string& text, int count, int& first, int& last, std::string& error) {
    const size_t dash = text.find('-');
    auto number = [](std::string_view s, int& out) {
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc() && p == s.data() + s.size();
    };
    const std::string_view all(text);
    // Without a dash both numbers are read from the whole text, so "3" gives 3 to 3 and "2-5"
    // gives 2 to 5. A number must use up its part entirely, which turns away "2-5x", "2-3-4" and
    // "-5", whose first part is empty.
    if (!number(all.substr(0, dash), first) ||
        !number(dash == std::string::npos ? all : all.substr(dash + 1), last) || first < 1 || last < first ||
        last > count) {
        error = fmt::format(
            "--levels {}: expected A or A-B with 1 <= A <= B <= {} (the levels of the boot scene)",
            text.substr(0, 40), count);
        return false;
    }
    return true;
}

// The table of expected outcomes: scene -> {outcome, karts}.
std::optional<std::map<std::string, nlohmann::json>> ReadExpected(const std::string& path,
                                                                  std::string& error) {
    auto text = files::ReadWhole(path, error);
    if (!text) return std::nullopt;
    // The false argument turns off exceptions: bad JSON gives a discarded value, which the next
    // test reports along with a wrong layout.
    const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("levels") || !doc["levels"].is_array()) {
        error = path + ": expected {\"levels\": [{\"scene\": ..., \"outcome\": ..., \"karts\": ...}, ...]}";
        return std::nullopt;
    }
    std::map<std::string, nlohmann::json> table;
    for (size_t i = 0; i < doc["levels"].size(); ++i) {
        const nlohmann::json& e = doc["levels"][i];
        if (!e.is_object() || !e.contains("scene") || !e["scene"].is_string() || !e.contains("outcome") ||
            !e["outcome"].is_string() || !e.contains("karts") || !e["karts"].is_number_integer()) {
            error =
                fmt::format("{}: levels[{}] needs a scene, an outcome and a whole number of karts", path, i);
            return std::nullopt;
        }
        // Only the two compared values are kept, in the shape Run builds for a played level, so
        // other keys in the file cause no difference. If a scene is listed twice, the later entry
        // counts.
        table[e["scene"].get<std::string>()] = {{"outcome", e["outcome"]}, {"karts", e["karts"]}};
    }
    return table;
}

}  // namespace

// The options are bound to the members by reference and filled in when the command line is parsed,
// so this object must stay where it is until then.
BotCommand::BotCommand(CLI::App& app) {
    command_ = app.add_subcommand("bot", "Play levels headless with the bot; one JSON line per level");
    command_->add_option("--levels", levels_,
                         "Levels to play, A or A-B (1-based, the boot scene's list); all by default");
    command_->add_option("--seed", seed_, "Seed of the game's randomness");
    command_->add_option("--ads", ads_, "Take the offered ads on the test network, or decline them")
        ->check(CLI::IsMember({"take", "decline"}));
    command_
        ->add_option("--check", checkPath_,
                     "Compare each level's outcome and karts kept with this table; differences fail the run")
        ->check(CLI::ExistingFile);
    command_->add_option("--write-expected", writePath_,
                         "Write this run's outcomes as the table of expected ones (all levels only)");
}

int BotCommand::Run() const {
    Application::SetHeadless(true);
    // Bot runs never touch the player's progress: their files go to a scratch folder.
    std::error_code ec;
    // The process id keeps the folders of bot runs going on at the same time apart.
    const auto scratch =
        std::filesystem::temp_directory_path(ec) / fmt::format("kartline-bot-{}", ::getpid());
    std::filesystem::create_directories(scratch, ec);
    if (ec) {
        std::fprintf(stderr, "kartline bot: no scratch folder for the run's files: %s\n",
                     ec.message().c_str());
        return 1;
    }
    Application::SetPersistentDataPath(scratch.string());
    // A guard, so that the folder is removed on each return below. The overload with an error code
    // keeps the destructor from throwing.
    struct RemoveScratch {
        std::filesystem::path path;
        ~RemoveScratch() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removeScratch{scratch};
    // Only errors: the JSON lines are the output.
    struct QuietLog {
        // SetSink hands back the sink it replaces, and the destructor puts that one back. The
        // message is printed with its length because a string_view need not end in a null
        // character.
        Log::Sink previous = Log::SetSink([](LogLevel level, std::string_view message) {
            if (level >= LogLevel::Error) std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
        });
        ~QuietLog() { Log::SetSink(std::move(previous)); }
    } quietLog;

    std::string error;
    const auto scenes = LevelScenes(seed_, error);
    if (!scenes) {
        std::fprintf(stderr, "kartline bot: %s\n", error.c_str());
        return 1;
    }
    int first = 1, last = int(scenes->size());
    // last goes in twice: by value as the number of levels, and by reference as a result. The copy
    // keeps the limit intact while the result is being written.
    if (!levels_.empty() && !ParseRange(levels_, last, first, last, error)) {
        std::fprintf(stderr, "kartline bot: %s\n", error.c_str());
        return 2;
    }
    // A table from a part of the levels would lose the entries of the others. Like the other
    // unusable arguments this returns 2, while 1 stands for a run that failed.
    if (!writePath_.empty() && !levels_.empty()) {
        std::fprintf(stderr,
                     "kartline bot: --write-expected writes the table of every level; drop --levels\n");
        return 2;
    }
    std::optional<std::map<std::string, nlohmann::json>> expected;
    // Read before any level is played, so a bad table is reported at once. Without --check it
    // stays empty and the comparisons are skipped.
    if (!checkPath_.empty() && !(expected = ReadExpected(checkPath_, error))) {
        std::fprintf(stderr, "kartline bot: %s\n", error.c_str());
        return 2;
    }

    bool allPlayable = true;
    std::vector<std::string> differences;
    nlohmann::json table = nlohmann::json::array();
    for (int n = first; n <= last; ++n) {
        const LevelResult r = PlayLevel(n, (*scenes)[size_t(n - 1)], seed_, ads_ == "take");
        std::printf("%s\n", r.Json().c_str());
        // Flushed per level, so a reader at the other end of a pipe gets each result when its
        // level is over.
        std::fflush(stdout);
        if (!r.Playable()) {
            allPlayable = false;
            std::fprintf(stderr, "kartline bot: %s: %s\n", r.scene.c_str(),
                         r.outcome != "completed" ? ("not finished: " + r.outcome).c_str()
                         : r.revived              ? "finished only after an ad revived the train"
                                                  : "the level-end screens did not bring the next level in");
        }
        // Compared as a whole: a level completed with 2 karts differs from an expected 3, though
        // both count as playable.
        const nlohmann::json outcome{{"outcome", r.outcome}, {"karts", r.karts}};
        table.push_back({{"scene", r.scene}, {"outcome", r.outcome}, {"karts", r.karts}});
        if (!expected) continue;
        const auto it = expected->find(r.scene);
        // A scene the table does not have is passed over here, because the check after the loop
        // reports it.
        if (it != expected->end() && it->second != outcome)
            differences.push_back(r.scene + ": expected " + it->second.dump() + ", played " + outcome.dump());
    }
    // The table and the boot scene's list hold the same levels, whichever of them were played.
    if (expected) {
        for (const auto& [scene, entry] : *expected)
            if (std::find(scenes->begin(), scenes->end(), scene) == scenes->end())
                differences.push_back(scene + ": in the table but not a level of the boot scene");
        for (const std::string& scene : *scenes)
            if (!expected->contains(scene))
                differences.push_back(scene + ": a level that is not in the table");
    }

    if (!writePath_.empty()) {
        // ReadExpected uses only the levels; the seed and the ads choice record how the table was
        // made. Levels that failed are in it too, with the outcome they had.
        const nlohmann::json doc{{"format", 1}, {"seed", seed_}, {"ads", ads_}, {"levels", table}};
        if (!files::WriteAtomically(writePath_, doc.dump(1) + "\n", error)) {
            std::fprintf(stderr, "kartline bot: %s could not be written: %s\n", writePath_.c_str(),
                         error.c_str());
            return 1;
        }
    }
    for (const std::string& d : differences) std::fprintf(stderr, "kartline bot: %s\n", d.c_str());
    if (!differences.empty())
        std::fprintf(
            stderr,
            "kartline bot: the outcomes differ from %s. If the change is meant, write the table anew:\n"
            "  kartline bot --write-expected %s\n",
            checkPath_.c_str(), checkPath_.c_str());
    if (!allPlayable)
        std::fprintf(stderr, "kartline bot: a level was not finished with a kart left and the next one in\n");
    // A match with the table is not enough: a level expected to fail that does fail still makes
    // the run return 1.
    return differences.empty() && allPlayable ? 0 : 1;
}

}  // namespace kl
