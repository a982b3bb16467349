#pragma once
/// Sound in the window: clips played through SDL2_mixer on the default output, or on SDL's dummy
/// driver when SDL_AUDIODRIVER asks for it.

#include <memory>

#include "platform/sdk/Audio.h"

namespace kl {

class SdlAudioDevice final : public AudioDevice {
public:
    /// The opened device, or a null device (with one log line) where no audio output can be opened:
    /// a machine without a sound card still runs the game, silently.
    static std::shared_ptr<AudioDevice> Open();

    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    bool Load(const std::string& name, const std::filesystem::path& file, std::string& error) override;
    void Play(const std::string& name) override;

private:
    SdlAudioDevice();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kl
