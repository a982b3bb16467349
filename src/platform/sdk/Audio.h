#pragma once
/// Short sound clips: loaded by name from WAV files and played on demand, behind one interface so
/// that the window (SDL2_mixer), headless runs (nothing) and tests each plug in their own device.
///
///   Engine::Current().GetSystem<AudioService>().Play("sounds/tap.wav");

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"

namespace kl {

/// What a well-formed PCM WAV file holds.
struct WavInfo {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    size_t frames = 0;      // samples per channel
    size_t dataOffset = 0;  // where the samples start in the file
    size_t dataSize = 0;    // bytes of samples
};

/// Checks a WAV file's bytes: RIFF/WAVE, uncompressed PCM (8 or 16 bit, mono or stereo), chunks
/// inside the file. None with the reason otherwise.
std::optional<WavInfo> ReadWav(std::string_view bytes, std::string& error);
/// Reads and checks a WAV file; the reason names the file.
std::optional<WavInfo> ReadWavFile(const std::filesystem::path& file, std::string& error,
                                   std::string* bytes = nullptr);
/// A 16-bit mono PCM WAV file of the samples.
std::string EncodeWav(const std::vector<int16_t>& samples, int sampleRate);

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    /// Keeps the clip of a WAV file under a name; false with the reason (the file named).
    virtual bool Load(const std::string& name, const std::filesystem::path& file, std::string& error) = 0;
    /// Starts a loaded clip; a clip that is not loaded, or no free voice, plays nothing.
    virtual void Play(const std::string& name) = 0;
};

/// No sound at all (headless runs, machines without an audio device): reads no file.
class NullAudioDevice final : public AudioDevice {
public:
    bool Load(const std::string&, const std::filesystem::path&, std::string&) override { return true; }
    void Play(const std::string&) override {}
};

/// Checks every file as a real device would and keeps every request, for tests.
class RecordingAudioDevice final : public AudioDevice {
public:
    bool Load(const std::string& name, const std::filesystem::path& file, std::string& error) override;
    void Play(const std::string& name) override;

    std::vector<std::string> loaded;  // names, in order
    std::vector<std::string> played;  // names, in order
};

/// The engine's audio device (a null device until one is set). Clips are content paths, loaded on
/// first play; one that cannot be loaded is reported once and stays silent. A clip plays at most
/// once a frame: karts lost together make one sound, not a pile-up at several times the volume.
class AudioService final : public EngineSystem {
public:
    explicit AudioService(Engine& engine) : engine_(engine), device_(std::make_shared<NullAudioDevice>()) {}
    AudioDevice& Device() { return *device_; }
    /// Null restores the null device. The new device loads its clips afresh.
    void SetDevice(std::shared_ptr<AudioDevice> device);
    /// Plays a content clip ("sounds/tap.wav").
    void Play(const std::string& contentPath);

private:
    Engine& engine_;
    std::shared_ptr<AudioDevice> device_;
    std::map<std::string, int64_t, std::less<>> lastPlayed_;  // loaded clips: the frame of their last play
    std::set<std::string, std::less<>> failed_;
};

}  // namespace kl
