// kartline: the game in a window, or headless for tests and bots.

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <memory>

#include "app/AnalyticsCommand.h"
#include "app/BotCommand.h"
#include "app/GameSummary.h"
#include "app/ReportCommand.h"
#include "app/RunOutcome.h"
#include "app/RunRecording.h"
#include "app/Sandbox.h"
#include "app/ValidateCommand.h"
#include "game/flow/GameBoot.h"
#include "platform/assets/AssetSystem.h"
#include "platform/backend/DesktopWindow.h"
#if KARTLINE_DESKTOP_EXTRAS
#include "platform/backend/GamepadHaptics.h"
#endif
#include "platform/backend/SdlAudioDevice.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/input/InputScript.h"
#include "platform/profiling/FrameTimes.h"
#include "platform/sdk/Audio.h"
#include "platform/sdk/DesktopAdNetwork.h"
#include "platform/sdk/Haptics.h"
#include "services/consent/ConsentManager.h"

namespace {

struct Options {
    bool headless = false;
    int64_t frames = -1;
    std::string inputPath;
    uint32_t seed = 0;
    std::string dataDir;
    bool sandbox = false;
    std::string scene;
    std::string screenshotPath;
    bool gles = false;
    bool debugOverlay = false;
    bool showConsent = false;
    std::string ads = "fill";
    uint32_t adsSeed = 0;
    std::string adsRegion = "outside";
    std::string frameTimesPath;
    std::string recordPath;
};

// The desktop's test ad network, answering as --ads says.
void InstallAdNetwork(kl::Engine& engine, const Options& options) {
    kl::DesktopAdNetworkConfig config;
    config.fill = options.ads == "nofill" ? kl::AdFill::NoFill
                  : options.ads == "fail" ? kl::AdFill::Random
                  : options.ads == "off"  ? kl::AdFill::Off
                                          : kl::AdFill::Fill;
    config.seed = options.adsSeed;
    config.consentRegion = options.adsRegion == "consent"   ? kl::ConsentDialogState::Applies
                           : options.adsRegion == "unknown" ? kl::ConsentDialogState::Unknown
                                                            : kl::ConsentDialogState::DoesNotApply;
    // Nobody presses a headless run's close buttons unless its script does: ads end by themselves.
    if (kl::Application::IsHeadless()) config.closeByItselfAfter = 2.0f;
    engine.GetSystem<kl::AdNetworkService>().SetNetwork(std::make_shared<kl::DesktopAdNetwork>(config));
}

void InstallSandbox(kl::Engine& engine) {
    auto provider = std::make_shared<kl::CodeSceneProvider>();
    provider->Add("sandbox", kl::BuildSandboxScene);
    engine.Scenes().SetProvider(provider);
    engine.Scenes().LoadScene("sandbox");
}

// --- game flow: the game boots from the content's boot scene; the sandbox stays behind --sandbox.
bool InstallScenes(kl::Engine& engine, const Options& options) {
    InstallAdNetwork(engine, options);
    if (options.sandbox) {
        InstallSandbox(engine);
        return true;
    }
    std::string error;
    const bool fixedFrameTime =
        options.headless || !options.screenshotPath.empty() || !options.recordPath.empty();
    if (kl::InstallGame(engine, error, fixedFrameTime, options.scene)) {
        kl::StartGameSummary();
        if (options.showConsent) kl::ConsentManager::VerifyConsent(false);
        return true;
    }
    std::fprintf(stderr, "kartline: %s\n", error.c_str());
    return false;
}

std::string SummaryExtras(const Options& options) {
    return options.sandbox ? std::string() : "," + kl::GameSummaryFields();
}
// --- end game flow

// The --input script, if any, becomes the engine's input source. False (with a message) on a bad one.
bool UseInputScript(kl::Engine& engine, const Options& options) {
    if (options.inputPath.empty()) return true;
    std::string error;
    auto script = kl::InputScript::Load(options.inputPath, error);
    if (!script) {
        std::fprintf(stderr, "kartline: %s\n", error.c_str());
        return false;
    }
    engine.SetInputSource(std::make_shared<kl::InputScript>(std::move(*script)));
    return true;
}

// A recorded script brings its run's seed, first level, screen and length; what the command line
// leaves out is taken from it, and what contradicts it would not be the same run. False with a message.
bool ApplyScriptHeader(Options& options, const CLI::App& app) {
    if (options.inputPath.empty()) return true;
    std::string error;
    const auto script = kl::InputScript::Load(options.inputPath, error);
    if (!script) {
        std::fprintf(stderr, "kartline: %s\n", error.c_str());
        return false;
    }
    const kl::ScriptHeader& header = script->Header();
    auto contradicts = [&](const char* what, const std::string& recorded, const std::string& given) {
        std::fprintf(stderr, "kartline: %s was recorded with %s %s, and %s was given\n",
                     options.inputPath.c_str(), what, recorded.c_str(), given.c_str());
        return false;
    };
    if (header.seed) {
        if (app.count("--seed") && options.seed != *header.seed)
            return contradicts("seed", std::to_string(*header.seed),
                               "--seed " + std::to_string(options.seed));
        options.seed = *header.seed;
    }
    if (!header.level.empty()) {
        if (!options.scene.empty() && options.scene != header.level)
            return contradicts("level", header.level, "--scene " + options.scene);
        if (!options.sandbox) options.scene = header.level;
    }
    if (header.frames && options.frames < 0) options.frames = *header.frames;
    if (header.screenWidth && header.screenHeight && options.headless)
        kl::Screen::SetSize(*header.screenWidth, *header.screenHeight);
    return true;
}

// --record: the run's input from its first frame on, written when it ends.
std::unique_ptr<kl::RunRecording> StartRecording(kl::Engine& engine, const Options& options) {
    if (options.recordPath.empty()) return nullptr;
    return std::make_unique<kl::RunRecording>(engine, options.recordPath, options.seed, options.scene);
}
bool WriteRecording(const kl::RunRecording* recording, const Options& options) {
    if (!recording) return true;
    std::string error;
    if (recording->Write(error)) return true;
    std::fprintf(stderr, "kartline: the recording %s could not be written: %s\n", options.recordPath.c_str(),
                 error.c_str());
    return false;
}

// --frame-times: a CSV row per frame from the first on. False (with a message) if it cannot be written.
bool StartFrameTimes(kl::Engine& engine, const Options& options) {
    if (options.frameTimesPath.empty()) return true;
    std::string error;
    if (engine.GetSystem<kl::FrameTimes>().Open(options.frameTimesPath, error)) return true;
    std::fprintf(stderr, "kartline: %s\n", error.c_str());
    return false;
}
void EndFrameTimes(kl::Engine& engine) {
    if (auto* times = engine.FindSystem<kl::FrameTimes>()) times->EndRun();
}

// Remembers the first error the log reports while alive, passing every line on as before.
class FirstLoggedError {
public:
    FirstLoggedError() {
        previous_ = kl::Log::SetSink([this](kl::LogLevel level, std::string_view message) {
            if (level >= kl::LogLevel::Error && first_.empty()) first_ = message;
            previous_(level, message);
        });
    }
    ~FirstLoggedError() { kl::Log::SetSink(std::move(previous_)); }
    FirstLoggedError(const FirstLoggedError&) = delete;
    FirstLoggedError& operator=(const FirstLoggedError&) = delete;
    const std::string& Text() const { return first_; }

private:
    kl::Log::Sink previous_;
    std::string first_;
};

int RunHeadless(const Options& options) {
    kl::Application::SetHeadless(true);
    FirstLoggedError firstError;
    kl::Engine engine(kl::EngineConfig{.fixedFrameTime = 1.0 / 60.0, .seed = options.seed});
    if (!UseInputScript(engine, options)) return 2;
    if (!InstallScenes(engine, options)) return 1;
    if (!StartFrameTimes(engine, options)) return 2;
    const auto recording = StartRecording(engine, options);
    const int64_t frames = options.frames > 0 ? options.frames : 600;
    engine.RunFrames(frames);
    EndFrameTimes(engine);
    if (!WriteRecording(recording.get(), options)) return 1;

    size_t objects = 0;
    engine.ForEachGameObject([&](kl::GameObject*) { ++objects; }, true);
    const kl::Scene* active = engine.Scenes().GetActiveScene();
    std::printf(
        "%s\n",
        fmt::format(
            R"({{"frames":{},"seed":{},"scene":"{}","objects":{},"gameTime":{:.4f},"hash":"{:016x}"{}}})",
            engine.TimeData().frameCount, options.seed, active ? active->GetName() : "", objects,
            engine.TimeData().time, engine.StateHash(), SummaryExtras(options))
            .c_str());
    // Content that cannot reach a level is a failed run, not a quiet one.
    const std::string failure = options.sandbox ? std::string() : kl::GameFailure(kl::BootedGame());
    if (failure.empty()) return 0;
    std::fprintf(stderr, "kartline: no level was reached: %s\n", failure.c_str());
    if (!firstError.Text().empty() && failure.find(firstError.Text()) == std::string::npos)
        std::fprintf(stderr, "kartline: the first error was: %s\n", firstError.Text().c_str());
    return 1;
}

int RunWindowed(const Options& options) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr,
                     "kartline: no display found (DISPLAY is not set).\n"
                     "  Run headless instead:   ./run.sh --headless --frames 600\n"
                     "  or under a virtual one: xvfb-run -a ./run.sh\n");
        return 1;
    }
    kl::Application::SetHeadless(false);
    kl::DesktopWindow window;
    std::string error;
    if (!window.Open({.gles = options.gles}, error)) {
        std::fprintf(stderr, "kartline: %s\n  Run headless instead: ./run.sh --headless --frames 600\n",
                     error.c_str());
        return 1;
    }
    kl::Engine engine(kl::EngineConfig{.seed = options.seed});
    // A recorded run steps 1/60 s a frame (paced to 60 fps), so its replay at that step is the same run.
    if (options.recordPath.empty()) engine.SetClock(&kl::DesktopWindow::Now);
    // An input script presses alongside the mouse (it was read and then ignored in the window).
    if (!UseInputScript(engine, options)) return 2;
#if KARTLINE_DESKTOP_EXTRAS
    // On the desktop, haptic patterns rumble a connected gamepad.
    engine.GetSystem<kl::HapticsService>().SetDevice(std::make_shared<kl::GamepadHapticsDevice>());
#endif
    window.SetDebugOverlay(options.debugOverlay);
    // Only the window opens an audio device; headless runs and screenshots stay silent.
    engine.GetSystem<kl::AudioService>().SetDevice(kl::SdlAudioDevice::Open());
    kl::Time::SetTargetFrameRate(60);
    bool open = true;
    engine.AddStageHook(kl::FrameStage::Input, [&] { open = window.PumpEvents(engine.InputData()); });
    engine.AddStageHook(kl::FrameStage::Render, [&] {
        window.Render();
        window.Present();
        window.Pace(engine.TimeData().targetFrameRate);
    });
    if (!InstallScenes(engine, options)) return 1;
    if (!StartFrameTimes(engine, options)) return 2;
    const auto recording = StartRecording(engine, options);
    while (open && !engine.QuitRequested() &&
           (options.frames < 0 || engine.TimeData().frameCount < options.frames))
        engine.Frame();
    EndFrameTimes(engine);
    if (!WriteRecording(recording.get(), options)) return 1;
    if (recording)
        std::printf(
            "kartline: %lld frames recorded to %s (state hash %016llx); replay: kartline --headless --input "
            "%s\n",
            static_cast<long long>(recording->Frames()), options.recordPath.c_str(),
            static_cast<unsigned long long>(engine.StateHash()), options.recordPath.c_str());
    return 0;
}

// --- screenshot: run N frames at the fixed frame time in a hidden window, draw the last, save it.
int RunScreenshot(const Options& options) {
    // No display: SDL's offscreen driver makes a GL context through EGL without one.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    kl::Application::SetHeadless(false);
    kl::DesktopWindow window;
    std::string error;
    if (!window.Open({.hidden = true, .gles = options.gles}, error)) {
        std::fprintf(stderr, "kartline: %s\n", error.c_str());
        return 1;
    }
    kl::Engine engine(kl::EngineConfig{.fixedFrameTime = 1.0 / 60.0, .seed = options.seed});
    if (!UseInputScript(engine, options)) return 2;
    if (!InstallScenes(engine, options)) return 1;
    window.SetDebugOverlay(options.debugOverlay);
    engine.RunFrames(options.frames > 0 ? options.frames : 1);
    window.Render();
    if (!window.SaveScreenshot(options.screenshotPath, error)) {
        std::fprintf(stderr, "kartline: %s\n", error.c_str());
        return 1;
    }
    std::printf("kartline: frame %lld saved to %s (%s, %d draw calls)\n",
                static_cast<long long>(engine.TimeData().frameCount), options.screenshotPath.c_str(),
                window.Describe().c_str(), window.DrawCalls());
    return 0;
}
// --- end screenshot

}  // namespace

// An option whose empty value would mean "not given" refuses one given empty.
const CLI::Validator kNotEmpty(
    [](std::string& v) { return v.empty() ? std::string("must not be empty") : std::string(); }, "TEXT");

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // No fast bins: freeing a level (thousands of small objects) then one large mesh made glibc
    // merge every one of them in that single free, a frame of its own; freed chunks now merge as
    // they come, within the per-thread caches' reach.
    mallopt(M_MXFAST, 0);
#endif
    kl::Application::SetIdentity("kartline", "Kartline");
    kl::JsonSceneProvider::RequireFirstScene("boot");
    CLI::App app{"Kartline: lead a train of karts along the road. Hold to move, lift to stop."};
    Options options;
    app.add_flag("--headless", options.headless, "Run without a window, at a fixed 1/60 s frame time");
    app.add_option("--frames", options.frames, "Number of frames to run, then quit")
        ->check(CLI::Validator(
            [](std::string& v) {
                try {
                    return std::stoll(v) > 0 ? std::string() : "must be 1 or more, got " + v;
                } catch (const std::exception&) {
                    return "must be a whole number, got " + v;
                }
            },
            "FRAMES"));
    app.add_option("--input", options.inputPath,
                   "Input script (press/release at frames; see docs/input-script.md)")
        ->check(CLI::ExistingFile);
    app.add_option("--seed", options.seed, "Seed of the game's randomness");
    app.add_option("--data-dir", options.dataDir, "Where the player's progress is kept")->check(kNotEmpty);
    app.add_flag("--sandbox", options.sandbox, "Play the small code-built sandbox scene instead of the game");
    app.add_option("--scene", options.scene,
                   "Play this scene of the build list first: a level of the boot scene's list is booted "
                   "into, any other scene (e.g. demo) opens alone")
        ->excludes("--sandbox")
        ->check(kNotEmpty);
    app.add_option("--screenshot", options.screenshotPath,
                   "Render frame --frames (default 1) offscreen and save it as this PNG file")
        ->excludes("--headless")
        ->check(kNotEmpty);
    app.add_flag("--gles", options.gles,
                 "Render through OpenGL ES 3.0, as the phone does, instead of desktop OpenGL 3.3 "
                 "(KARTLINE_GLES=1 asks the same)");
    app.add_flag("--debug-overlay", options.debugOverlay,
                 "Start with the debug overlay shown (render scale, frame times, draw calls, stage times; "
                 "F3 or ` toggles it in the window)")
        ->excludes("--headless");
    app.add_flag("--show-consent", options.showConsent,
                 "Development: open the consent window at start, as a first launch in a consent region does "
                 "(it records that the player was asked: use a scratch --data-dir)");
    app.add_option("--ads", options.ads,
                   "What the desktop's test ad network serves: fill (an ad every time), nofill, fail "
                   "(random failures from --ads-seed) or off (no ads)")
        ->check(CLI::IsMember({"fill", "nofill", "fail", "off"}));
    app.add_option("--ads-seed", options.adsSeed,
                   "Seed of the test ad network's random failures (--ads fail)");
    app.add_option(
           "--ads-region", options.adsRegion,
           "Where the test ad network says the player is: outside (the consent regions, the default), "
           "consent (a consent dialog applies) or unknown")
        ->check(CLI::IsMember({"outside", "consent", "unknown"}));
    app.add_option("--frame-times", options.frameTimesPath,
                   "Write one CSV row per frame to this file: time per frame stage, physics pairs, "
                   "main-thread allocations (with tools/alloccount preloaded)")
        ->excludes("--screenshot")
        ->check(kNotEmpty);
    app.add_option("--record", options.recordPath,
                   "Write this run's input to this file as an input script with its seed and first level "
                   "(docs/input-script.md); --headless --input FILE replays it. A recorded window run steps "
                   "the game 1/60 s a frame")
        ->excludes("--screenshot")
        ->check(kNotEmpty);
    // Content: `--content DIR` and the `validate` subcommand (app/ValidateCommand.cpp).
    kl::ValidateCommand validate(app);
    // The makers' views of the analytics outbox (app/AnalyticsCommand.cpp, app/ReportCommand.cpp).
    kl::AnalyticsCommand analytics(app);
    kl::ReportCommand report(app);
    // `kartline bot`: plays levels headless and prints their outcomes (app/BotCommand.cpp).
    kl::BotCommand bot(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return e.get_exit_code() == 0 ? 0 : 2;
    }
    if (!options.dataDir.empty()) kl::Application::SetPersistentDataPath(options.dataDir);
    validate.ApplyContentRoot();
    if (validate.Requested()) return validate.Run();
    if (analytics.Requested()) return analytics.Run();
    if (report.Requested()) return report.Run();
    if (bot.Requested()) return bot.Run();
    if (!ApplyScriptHeader(options, app)) return 2;
    try {
        if (!options.screenshotPath.empty()) return RunScreenshot(options);
        return options.headless ? RunHeadless(options) : RunWindowed(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kartline: %s\n", e.what());
        return 1;
    }
}
