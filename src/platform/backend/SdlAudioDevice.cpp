#include "platform/backend/SdlAudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <map>

#include "platform/core/Log.h"

namespace kl {
namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
// Small buffers keep a tap's click close to the finger.
constexpr int kBufferFrames = 512;
// Voices playing at once; a request beyond them is dropped.
constexpr int kVoices = 16;

}  // namespace

struct SdlAudioDevice::Impl {
    std::map<std::string, Mix_Chunk*, std::less<>> clips;
};

SdlAudioDevice::SdlAudioDevice() : impl_(std::make_unique<Impl>()) {}

SdlAudioDevice::~SdlAudioDevice() {
    // SDL may have been shut down before us (the window going first); then the output is closed.
    const bool live = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    if (live) Mix_HaltChannel(-1);
    for (auto& [name, chunk] : impl_->clips) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    if (live) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::shared_ptr<AudioDevice> SdlAudioDevice::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Info("No audio output, so no sound: {}", SDL_GetError());
        return std::make_shared<NullAudioDevice>();
    }
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, kChannels, kBufferFrames) != 0) {
        Log::Info("No audio device, so no sound: {}", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::make_shared<NullAudioDevice>();
    }
    Mix_AllocateChannels(kVoices);
    Log::Info("Audio: {} driver", SDL_GetCurrentAudioDriver());
    return std::shared_ptr<SdlAudioDevice>(new SdlAudioDevice());
}

bool SdlAudioDevice::Load(const std::string& name, const std::filesystem::path& file, std::string& error) {
    // Our own check first: it says what is wrong with a damaged file, where the mixer would only fail.
    std::string bytes;
    if (!ReadWavFile(file, error, &bytes)) return false;
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1);
    if (!chunk) {
        error = file.string() + " cannot be decoded: " + Mix_GetError();
        return false;
    }
    auto [it, added] = impl_->clips.try_emplace(name, chunk);
    if (!added) {
        Mix_FreeChunk(it->second);
        it->second = chunk;
    }
    return true;
}

void SdlAudioDevice::Play(const std::string& name) {
    auto it = impl_->clips.find(name);
    if (it != impl_->clips.end()) Mix_PlayChannel(-1, it->second, 0);
}

}  // namespace kl
