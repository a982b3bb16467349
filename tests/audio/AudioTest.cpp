#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/ContentFixture.h"
#include "game/effects/Sound.h"
#include "karts/KartFixture.h"
#include "platform/assets/ContentPath.h"
#include "platform/assets/Validate.h"
#include "platform/core/Log.h"
#include "platform/prefs/Prefs.h"
#include "platform/sdk/Audio.h"
#include "support/ScratchDir.h"

namespace kl {
namespace {

namespace fs = std::filesystem;
using kl::test::ScratchDir;

const fs::path kSourceContent = fs::path(KARTLINE_SOURCE_DIR) / "content";

// Every game sound and the file it plays.
const std::vector<std::pair<GameSound, std::string>> kSounds = {{GameSound::Tap, "tap"},
                                                                {GameSound::KartJoined, "kart_joined"},
                                                                {GameSound::KartLost, "kart_lost"},
                                                                {GameSound::SpeedPad, "speed_pad"},
                                                                {GameSound::Coin, "coin"},
                                                                {GameSound::LevelComplete, "level_complete"},
                                                                {GameSound::Button, "button"}};

std::string ClipOf(const std::string& name) {
    return "sounds/" + name + ".wav";
}

// Puts a content root in place for the test and the previous one back after it.
class ContentRoot {
public:
    explicit ContentRoot(const fs::path& root) : previous_(Content::Root()) { Content::SetRoot(root); }
    ~ContentRoot() { Content::SetRoot(previous_); }

private:
    fs::path previous_;
};

// The level session's switch, as a fake in the registry.
class TestSoundSwitch final : public Behaviour, public ISoundSwitch {
public:
    bool on = false;
    void DeclareImplementations(Implementations& out) override { out.Add<ISoundSwitch>(this); }
    bool IsSoundOn() const override { return on; }
};

struct SoundTest : ::testing::Test {
    ContentRoot root{kSourceContent};
    Engine engine;
    std::shared_ptr<RecordingAudioDevice> device = std::make_shared<RecordingAudioDevice>();
    SoundTest() {
        engine.GetSystem<AudioService>().SetDevice(device);
        Prefs::UseMemory();
    }
    ~SoundTest() override { Prefs::Close(); }
};

TEST_F(SoundTest, SilentUntilSwitchedOnThenEachSoundPlaysItsOwnClipOncePerFrame) {
    for (const auto& [sound, name] : kSounds) Sound::Play(sound);
    EXPECT_TRUE(device->loaded.empty());  // off on a fresh install: nothing even read
    EXPECT_TRUE(device->played.empty());

    Prefs::SetInt(Sound::kSettingKey, 1);
    std::vector<std::string> expected;
    for (const auto& [sound, name] : kSounds) {
        EXPECT_EQ(GameSoundName(sound), name);
        Sound::Play(sound);
        Sound::Play(sound);  // the same frame: no second, doubled-up copy
        expected.push_back(ClipOf(name));
    }
    // Every committed file is a playable clip.
    EXPECT_EQ(device->loaded, expected);
    EXPECT_EQ(device->played, expected);

    // The next frame plays it again, from the clip already loaded.
    engine.Frame();
    Sound::Play(GameSound::Coin);
    EXPECT_EQ(device->played.back(), ClipOf("coin"));
    EXPECT_EQ(device->played.size(), expected.size() + 1);
    EXPECT_EQ(device->loaded, expected);
}

TEST_F(SoundTest, TheSessionSwitchDecidesWhileRegisteredElseTheStoredSetting) {
    enum class Switch { None, Off, On };
    struct Case {
        int stored;  // 0: never stored
        Switch sw;
        bool plays;
    };
    const Case cases[] = {{0, Switch::None, false}, {1, Switch::None, true}, {-1, Switch::None, false},
                          {2, Switch::None, true},  {1, Switch::Off, false}, {-1, Switch::On, true},
                          {0, Switch::On, true}};
    for (const Case& c : cases) {
        Prefs::DeleteAll();
        if (c.stored != 0) Prefs::SetInt(Sound::kSettingKey, c.stored);
        GameObject* session = nullptr;
        if (c.sw != Switch::None) {
            session = GameObject::Create("Session");
            session->AddComponent<TestSoundSwitch>()->on = c.sw == Switch::On;
        }
        device->played.clear();
        engine.Frame();  // each case in a frame of its own, so the once-a-frame rule stays out of it
        Sound::Play(GameSound::Coin);
        EXPECT_EQ(Sound::IsOn(), c.plays) << c.stored << " " << int(c.sw);
        EXPECT_EQ(device->played.size(), c.plays ? 1u : 0u) << c.stored << " " << int(c.sw);
        if (session) DestroyImmediate(session);
    }
}

// A good file, then damaged copies of it, each with the words that say what is wrong.
std::string Good() {
    return EncodeWav({0, 1000, -1000, 0}, 22050);
}
std::string With(std::string bytes, size_t at, std::string_view replacement) {
    bytes.replace(at, replacement.size(), replacement);
    return bytes;
}

TEST(Wav, AGoodFileIsReadAndDamagedOnesAreRefusedSayingWhy) {
    std::string error;
    const auto info = ReadWav(Good(), error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->sampleRate, 22050);
    EXPECT_EQ(info->channels, 1);
    EXPECT_EQ(info->bitsPerSample, 16);
    EXPECT_EQ(info->frames, 4u);
    EXPECT_EQ(info->dataOffset, 44u);

    // Offsets in the 44-byte header: 4 RIFF size, 20 format, 22 channels, 32 frame bytes, 36 "data",
    // 40 data size.
    std::string oddData = With(Good(), 40, std::string("\x07\0\0\0", 4));
    oddData.pop_back();  // 7 bytes of samples in a file of 8: the size fields stay in step
    oddData = With(oddData, 4, std::string("\x2B\0\0\0", 4));
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"empty", "", "is not a WAV file"},
        {"text", "hello, this is not a sound file", "is not a WAV file"},
        {"cut off", Good().substr(0, 30), "is cut short"},
        {"data past the end", With(Good(), 40, std::string("\xFF\0\0\0", 4)),
         "'data' chunk runs past the end"},
        {"float samples", With(Good(), 20, std::string("\x03\0", 2)), "not uncompressed PCM (format 3)"},
        {"three channels", With(Good(), 22, std::string("\x03\0", 2)), "unsupported layout (3 channels"},
        {"frame size wrong", With(Good(), 32, std::string("\x04\0", 2)), "unsupported layout"},
        {"no data chunk", With(Good(), 36, "junk"), "has no samples"},
        {"half a frame", oddData, "not a whole number of 2-byte frames"},
        {"samples first", With(Good(), 12, "data"), "before its format chunk"},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(ReadWav(c.bytes, error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
}

// A scratch content root with one good clip, and an audio service recording what it plays.
class AudioContentTest : public test::ContentTest {
protected:
    Engine engine;
    std::shared_ptr<RecordingAudioDevice> device = std::make_shared<RecordingAudioDevice>();
    AudioService& audio = engine.GetSystem<AudioService>();
    void SetUp() override {
        test::ContentTest::SetUp();
        audio.SetDevice(device);
        Write("sounds/good.wav", Good());
    }
};

TEST_F(AudioContentTest, AClipThatCannotBeLoadedIsReportedOnceNamingItAndStaysSilent) {
    Write("sounds/bad.wav", Good().substr(0, 20));
    LogCapture log(LogLevel::Error);
    for (const char* clip : {"sounds/bad.wav", "sounds/missing.wav", "../outside.wav", "sounds/good.wav"}) {
        audio.Play(clip);
        audio.Play(clip);
    }
    EXPECT_EQ(device->played, std::vector<std::string>{"sounds/good.wav"});
    ASSERT_EQ(log.Count(LogLevel::Error), 3u);
    EXPECT_TRUE(log.Contains("bad.wav is cut short"));
    EXPECT_TRUE(log.Contains("missing.wav"));
    EXPECT_TRUE(log.Contains("../outside.wav"));

    // A new device loads afresh: a file mended since is played.
    Write("sounds/bad.wav", Good());
    audio.SetDevice(device);
    audio.Play("sounds/bad.wav");
    EXPECT_EQ(device->played.back(), "sounds/bad.wav");
}

TEST_F(AudioContentTest, ValidationChecksEverySoundFileOfTheContent) {
    Write("sounds/bad.wav", "RIFF....WAVE");
    size_t files = 0;
    const Diagnostics diag = ValidateContent({root_}, &files);
    EXPECT_EQ(files, 2u);
    ASSERT_EQ(diag.Errors().size(), 1u);
    EXPECT_EQ(diag.Errors()[0].file, "sounds/bad.wav");
    EXPECT_NE(diag.Errors()[0].message.find("cut short"), std::string::npos) << diag.Errors()[0].message;
}

TEST(SoundGen, WritesTheCommittedFilesByteForByteAndEachIsAShortCleanClip) {
    const fs::path tool = fs::path(KARTLINE_BINARY).parent_path() / "soundgen";
    ASSERT_TRUE(fs::exists(tool)) << "build the soundgen target";
    ScratchDir first, second;
    ASSERT_EQ(std::system((tool.string() + " " + first.Path()).c_str()), 0);
    ASSERT_EQ(std::system((tool.string() + " " + second.Path()).c_str()), 0);
    for (const auto& [sound, name] : kSounds) {
        const std::string bytes = ScratchDir::Read(first / (name + ".wav"));
        EXPECT_EQ(bytes, ScratchDir::Read(second / (name + ".wav"))) << name << " differs between runs";
        EXPECT_TRUE(bytes == ScratchDir::Read((kSourceContent / ClipOf(name)).string()))
            << "content/" << ClipOf(name) << " is out of date: build the sounds target";
        std::string error;
        const auto info = ReadWav(bytes, error);
        ASSERT_TRUE(info) << name << ": " << error;
        EXPECT_EQ(info->channels, 1) << name;
        EXPECT_EQ(info->bitsPerSample, 16) << name;
        const double seconds = double(info->frames) / info->sampleRate;
        EXPECT_GT(seconds, 0.03) << name;
        EXPECT_LT(seconds, 1.5) << name;
        // Loud enough to hear, never at full scale, and starting and ending at rest (no clicks).
        std::vector<int> samples;
        for (size_t i = 0; i < info->frames; ++i) {
            const size_t at = info->dataOffset + 2 * i;
            samples.push_back(int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8));
        }
        int peak = 0;
        for (int s : samples) peak = std::max(peak, std::abs(s));
        EXPECT_GT(peak, 32767 * 0.3) << name;
        EXPECT_LT(peak, 32767 * 0.8) << name;
        EXPECT_LT(std::abs(samples.front()), 600) << name;
        EXPECT_LT(std::abs(samples.back()), 600) << name;
    }
    EXPECT_NE(std::system((tool.string() + " " + first.Path() + "/no/such/folder 2>/dev/null").c_str()), 0);
}

}  // namespace

namespace test {

// The train's own moments: a kart joining and a kart lost each play their sound.
TEST_F(KartTrainTest, JoiningAndLossPlayTheirSoundsOnlyWhileSwitchedOn) {
    ContentRoot root(kSourceContent);
    auto device = std::make_shared<RecordingAudioDevice>();
    engine().GetSystem<AudioService>().SetDevice(device);
    Build({100}, {2});
    con->AddKart(MakeKart("A", 2), false);
    con->RemoveKart(con->Karts()[0].Get());
    EXPECT_TRUE(device->played.empty());  // sounds are off until switched on
    Prefs::SetInt(Sound::kSettingKey, 1);
    con->AddKart(MakeKart("B", 2), false);
    con->RemoveKart(con->Karts()[0].Get());
    con->RemoveKartAt(7);  // no such kart: no sound
    EXPECT_EQ(device->played, (std::vector<std::string>{ClipOf("kart_joined"), ClipOf("kart_lost")}));

    // Karts lost together in one frame make one sound.
    engine().Frame();
    con->AddKart(MakeKart("C", 2), false);
    con->AddKart(MakeKart("D", 2), false);
    engine().Frame();
    device->played.clear();
    con->RemoveKartAt(0);
    con->RemoveKartAt(0);
    EXPECT_EQ(con->GetKartCount(), 1);
    EXPECT_EQ(device->played, std::vector<std::string>{ClipOf("kart_lost")});
}

}  // namespace test
}  // namespace kl
