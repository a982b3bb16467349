/*
 * Reads and writes WAV data and plays clips through an exchangeable device. ReadWav checks the
 * bytes and reports where the samples lie; ReadWavFile adds the file access, and the recording
 * device uses it to check what it is asked to load. AudioService resolves and loads a clip on its
 * first play, then remembers per clip the frame it last played in, or that it failed.
 */
#include "platform/sdk/Audio.h"

#include <fmt/format.h>

#include "platform/assets/ContentPath.h"
#include "platform/core/Log.h"
#include "platform/io/Files.h"

namespace kl {
namespace {

// Little-endian: bytes 44 AC 00 00 give 44100. The uint8_t casts stop a signed char from spreading
// its sign into the higher bytes. The caller must have checked that four bytes exist at this
// offset.
uint32_t Read32(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

uint16_t Read16(std::string_view b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

void Write32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

void Write16(std::string& out, uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

constexpr uint16_t kPcm = 1;

}  // namespace

// Walks the chunks until the first data chunk and returns there, so whatever follows the samples
// is not examined. Errors are worded to follow a file name.
std::optional<WavInfo> ReadWav(std::string_view bytes, std::string& error) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
        error = "is not a WAV file (no RIFF/WAVE header)";
        return std::nullopt;
    }
    // The size field leaves out the first 8 bytes, hence the addition. Extra bytes after the
    // promised end are accepted.
    if (size_t(Read32(bytes, 4)) + 8 > bytes.size()) {
        error = "is cut short (the header promises more than the file holds)";
        return std::nullopt;
    }
    WavInfo info;
    bool haveFormat = false;
    // Chunks follow the header back to back, each padded to an even length.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string_view id = bytes.substr(at, 4);
        const size_t size = Read32(bytes, at + 4);
        const size_t body = at + 8;
        // The loop condition guarantees body is within the file, so the subtraction cannot wrap,
        // whereas body + size might where size_t is 32 bits.
        if (size > bytes.size() - body) {
            error = fmt::format("its '{}' chunk runs past the end of the file", id);
            return std::nullopt;
        }
        if (id == "fmt ") {
            // The fields read below take up 16 bytes; a longer chunk is fine and its rest is
            // skipped.
            if (size < 16) {
                error = "its format chunk is too short";
                return std::nullopt;
            }
            const uint16_t format = Read16(bytes, body);
            info.channels = Read16(bytes, body + 2);
            info.sampleRate = int(Read32(bytes, body + 4));
            const uint16_t blockAlign = Read16(bytes, body + 12);
            info.bitsPerSample = Read16(bytes, body + 14);
            if (format != kPcm) {
                error = fmt::format("is not uncompressed PCM (format {})", format);
                return std::nullopt;
            }
            // The frame size must agree with the layout, so 16-bit stereo needs 4. These limits
            // also ensure that the division in the data branch is never by zero.
            if (info.channels < 1 || info.channels > 2 ||
                (info.bitsPerSample != 8 && info.bitsPerSample != 16) || info.sampleRate < 8000 ||
                info.sampleRate > 96000 || blockAlign != info.channels * info.bitsPerSample / 8) {
                error =
                    fmt::format("has an unsupported layout ({} channels, {} bits, {} Hz, {} bytes a frame)",
                                info.channels, info.bitsPerSample, info.sampleRate, blockAlign);
                return std::nullopt;
            }
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) {
                error = "has its samples before its format chunk";
                return std::nullopt;
            }
            const size_t frameBytes = size_t(info.channels * info.bitsPerSample / 8);
            // With 4-byte frames, 10 bytes would leave half a frame over and are refused; 12 bytes
            // make 3 frames.
            if (size == 0 || size % frameBytes != 0) {
                error = fmt::format("has {} bytes of samples, not a whole number of {}-byte frames", size,
                                    frameBytes);
                return std::nullopt;
            }
            info.dataOffset = body;
            info.dataSize = size;
            info.frames = size / frameBytes;
            return info;
        }
        // Unknown chunks are skipped this way too. A 5-byte chunk at 12 has its body at 20 and a
        // padding byte at 25, so the next starts at 26.
        at = body + size + (size & 1);
    }
    error = haveFormat ? "has no samples (no data chunk)" : "has no format chunk";
    return std::nullopt;
}

// On success the whole file goes to bytes, if given, and dataOffset counts from its start. On
// failure bytes is left untouched.
std::optional<WavInfo> ReadWavFile(const std::filesystem::path& file, std::string& error,
                                   std::string* bytes) {
    std::string readError;
    const std::optional<std::string> content = files::ReadWhole(file.string(), readError);
    if (!content) {
        error = readError;
        return std::nullopt;
    }
    std::string why;
    std::optional<WavInfo> info = ReadWav(*content, why);
    if (!info) {
        error = file.string() + " " + why;
        return std::nullopt;
    }
    if (bytes) *bytes = *content;
    return info;
}

// Writes a 44-byte header and then 16-bit mono samples. 100 samples make 200 data bytes, a RIFF
// size of 236 (all but the first 8 bytes) and a file of 244.
std::string EncodeWav(const std::vector<int16_t>& samples, int sampleRate) {
    const uint32_t dataSize = uint32_t(samples.size() * 2);
    std::string out;
    out.reserve(44 + dataSize);
    out += "RIFF";
    Write32(out, 36 + dataSize);
    out += "WAVEfmt ";
    Write32(out, 16);
    Write16(out, kPcm);
    Write16(out, 1);  // mono
    Write32(out, uint32_t(sampleRate));
    Write32(out, uint32_t(sampleRate) * 2);  // bytes a second
    Write16(out, 2);                         // bytes a frame
    Write16(out, 16);
    out += "data";
    Write32(out, dataSize);
    for (int16_t s : samples) Write16(out, uint16_t(s));
    return out;
}

// Makes no sound: it checks that the file is a readable WAV and notes the name.
bool RecordingAudioDevice::Load(const std::string& name, const std::filesystem::path& file,
                                std::string& error) {
    if (!ReadWavFile(file, error)) return false;
    loaded.push_back(name);
    return true;
}

void RecordingAudioDevice::Play(const std::string& name) {
    played.push_back(name);
}

void AudioService::SetDevice(std::shared_ptr<AudioDevice> device) {
    device_ = device ? std::move(device) : std::make_shared<NullAudioDevice>();
    // The new device has loaded nothing yet, so each clip must go through Load again, and clips
    // that failed before get another try.
    lastPlayed_.clear();
    failed_.clear();
}

void AudioService::Play(const std::string& contentPath) {
    // A clip that failed is not tried again until the device changes, so its error is logged once
    // rather than at every play.
    if (failed_.contains(contentPath)) return;
    auto clip = lastPlayed_.find(contentPath);
    if (clip == lastPlayed_.end()) {
        std::string error;
        const std::filesystem::path file = Content::Resolve(contentPath, error);
        if (file.empty() || !device_->Load(contentPath, file, error)) {
            Log::Error("Sound {} cannot be played: {}", contentPath, error);
            failed_.insert(contentPath);
            return;
        }
        // -1 marks a clip as loaded but not yet played, so the frame test below lets its first
        // play through.
        clip = lastPlayed_.emplace(contentPath, -1).first;
    }
    const int64_t frame = engine_.TimeData().frameCount;
    // Several requests for one clip within a frame sound once: a second call in frame 7 stops
    // here, and one in frame 8 plays.
    if (clip->second == frame) return;
    clip->second = frame;
    device_->Play(contentPath);
}

}  // namespace kl
