// soundgen: synthesises the game's sound effects into WAV files.
//
//   soundgen OUT_DIR        (writes OUT_DIR/<name>.wav for every game sound)
//
// Every effect is a few sine voices with envelopes, pitch glides and a touch of FM, so the output
// depends on nothing but this file: the same run writes the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "game/effects/Sound.h"
#include "platform/io/Files.h"
#include "platform/sdk/Audio.h"

namespace {

constexpr int kRate = 22050;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

using Signal = std::vector<double>;

// One voice: a sine whose pitch may glide, frequency-modulated by a second sine whose depth dies away.
struct Voice {
    double start = 0;     // seconds into the effect
    double length = 0.2;  // seconds until it is silent
    double from = 440;    // Hz at its start
    double to = 0;        // Hz at its end (0: no glide)
    double level = 1;
    double attack = 0.004;  // seconds to full level
    double decay = 0.1;     // seconds for the level to fall to 1/e
    double fmRatio = 0;     // modulator frequency / carrier frequency (0: pure sine)
    double fmIndex = 0;     // modulation depth at the start
    double fmDecay = 0.05;  // seconds for the depth to fall to 1/e
};

void Add(Signal& out, const Voice& v) {
    const size_t first = size_t(v.start * kRate);
    const size_t count = size_t(v.length * kRate);
    if (out.size() < first + count) out.resize(first + count, 0.0);
    double phase = 0;
    double modPhase = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / kRate;
        const double u = double(i) / double(count);
        // Exponential glides sound even to the ear: equal steps in pitch, not in Hz.
        const double f = v.to > 0 ? v.from * std::pow(v.to / v.from, u) : v.from;
        const double index = v.fmIndex * std::exp(-t / v.fmDecay);
        const double attack = std::min(1.0, t / v.attack);
        // The last 10 ms fade to nothing, so no voice ends on a click.
        const double tail = std::min(1.0, (v.length - t) / 0.01);
        const double envelope = attack * std::exp(-t / v.decay) * std::max(0.0, tail);
        out[first + i] += v.level * envelope * std::sin(phase + index * std::sin(modPhase));
        phase = std::fmod(phase + kTwoPi * f / kRate, kTwoPi);
        modPhase = std::fmod(modPhase + kTwoPi * f * v.fmRatio / kRate, kTwoPi);
    }
}

// Scales the loudest sample to `peak` of full scale and rounds to 16 bits.
std::vector<int16_t> Finish(const Signal& s, double peak) {
    double loudest = 0;
    for (double x : s) loudest = std::max(loudest, std::abs(x));
    const double gain = loudest > 0 ? peak * 32767.0 / loudest : 0;
    std::vector<int16_t> out(s.size());
    for (size_t i = 0; i < s.size(); ++i) out[i] = int16_t(std::lround(s[i] * gain));
    return out;
}

double Note(int semitonesFromA4) {
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

std::vector<int16_t> Synthesise(kl::GameSound sound) {
    using kl::GameSound;
    Signal s;
    switch (sound) {
        case GameSound::Tap:
            // A short soft tick, falling slightly in pitch.
            Add(s, {.length = 0.07, .from = 1250, .to = 900, .attack = 0.001, .decay = 0.014});
            Add(s, {.length = 0.04, .from = 2500, .level = 0.25, .attack = 0.001, .decay = 0.006});
            return Finish(s, 0.45);
        case GameSound::Button:
            // A rounded pop with an octave above it.
            Add(s, {.length = 0.11,
                    .from = 660,
                    .attack = 0.002,
                    .decay = 0.035,
                    .fmRatio = 2,
                    .fmIndex = 1.5,
                    .fmDecay = 0.02});
            Add(s, {.length = 0.08, .from = 1320, .level = 0.25, .attack = 0.002, .decay = 0.02});
            return Finish(s, 0.5);
        case GameSound::KartJoined:
            // Two bright bell notes going up a fifth.
            for (auto [start, note] : {std::pair{0.0, Note(12)}, std::pair{0.07, Note(19)}})
                Add(s, {.start = start,
                        .length = 0.21,
                        .from = note,
                        .decay = 0.08,
                        .fmRatio = 2,
                        .fmIndex = 1.2,
                        .fmDecay = 0.04});
            return Finish(s, 0.6);
        case GameSound::KartLost:
            // A soft falling bonk: a low glide with a little body.
            Add(s, {.length = 0.34,
                    .from = 520,
                    .to = 170,
                    .attack = 0.003,
                    .decay = 0.12,
                    .fmRatio = 1,
                    .fmIndex = 0.8,
                    .fmDecay = 0.08});
            Add(s, {.length = 0.3, .from = 260, .to = 90, .level = 0.5, .attack = 0.003, .decay = 0.1});
            return Finish(s, 0.6);
        case GameSound::SpeedPad:
            // A rising sweep, with its octave above for shine.
            Add(s, {.length = 0.42,
                    .from = 260,
                    .to = 1040,
                    .attack = 0.05,
                    .decay = 0.3,
                    .fmRatio = 0.5,
                    .fmIndex = 0.6,
                    .fmDecay = 0.2});
            Add(s, {.length = 0.42, .from = 520, .to = 2080, .level = 0.3, .attack = 0.05, .decay = 0.25});
            return Finish(s, 0.55);
        case GameSound::Coin:
            // Two quick notes a fourth apart; the second rings.
            Add(s, {.length = 0.075, .from = Note(14), .attack = 0.002, .decay = 0.2});
            Add(s, {.length = 0.075, .from = Note(26), .level = 0.15, .attack = 0.002, .decay = 0.2});
            Add(s, {.start = 0.07, .length = 0.23, .from = Note(19), .attack = 0.002, .decay = 0.1});
            Add(s, {.start = 0.07,
                    .length = 0.2,
                    .from = Note(31),
                    .level = 0.15,
                    .attack = 0.002,
                    .decay = 0.06});
            return Finish(s, 0.55);
        case GameSound::LevelComplete:
            // An arpeggio of C major rising into the whole chord.
            for (auto [start, note] :
                 {std::pair{0.0, Note(3)}, std::pair{0.11, Note(7)}, std::pair{0.22, Note(10)}})
                Add(s, {.start = start,
                        .length = 0.5,
                        .from = note,
                        .level = 0.8,
                        .decay = 0.15,
                        .fmRatio = 2,
                        .fmIndex = 1,
                        .fmDecay = 0.06});
            for (int note : {3, 7, 10, 15})
                Add(s, {.start = 0.33,
                        .length = 0.95,
                        .from = Note(note),
                        .level = note == 15 ? 0.9 : 0.5,
                        .attack = 0.006,
                        .decay = 0.35,
                        .fmRatio = 2,
                        .fmIndex = 0.8,
                        .fmDecay = 0.1});
            return Finish(s, 0.7);
    }
    return {};
}

constexpr kl::GameSound kAll[] = {
    kl::GameSound::Tap,  kl::GameSound::KartJoined,    kl::GameSound::KartLost, kl::GameSound::SpeedPad,
    kl::GameSound::Coin, kl::GameSound::LevelComplete, kl::GameSound::Button};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundgen OUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    int failures = 0;
    for (kl::GameSound sound : kAll) {
        const std::string file = dir + "/" + std::string(kl::GameSoundName(sound)) + ".wav";
        std::string error;
        // Written whole or not at all: a failed write leaves the old file in place.
        if (!kl::files::WriteAtomically(file, kl::EncodeWav(Synthesise(sound), kRate), error)) {
            std::fprintf(stderr, "soundgen: %s\n", error.c_str());
            ++failures;
            continue;
        }
        // Content, not private data: readable by all like the rest of the checkout.
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(
            file,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
            ec);
    }
    return failures == 0 ? 0 : 1;
}
