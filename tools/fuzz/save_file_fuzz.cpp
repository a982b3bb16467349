// libFuzzer entry for the save-file decoder: any bytes as the content of uif.styx, opened with a
// fixed test key and parsed as the store's record. The same bytes are also taken as record text:
// what parses must survive being sealed and opened again, and must be refused with any one bit
// flipped. Build and run with tools/fuzz/run.sh; seeds are in tools/fuzz/save_corpus.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/core/Log.h"
#include "uif/Crypto.h"
#include "uif/UIFSaveData.h"

namespace {

// Test values only, the same as the seed files were written with.
constexpr const char* kSecret = "Tst6k9";
constexpr const char* kSalt = "TestSalt14chrs";

const kl::Crypto::Keys& Keys() {
    static const kl::Crypto::Keys keys = [] {
        kl::Log::SetMinimumLevel(kl::LogLevel::Off);
        return kl::Crypto::DeriveKeys(kSecret, kl::EncodingType::UTF_8, kSalt);
    }();
    return keys;
}

void OpenAsFile(std::string_view text) {
    try {
        kl::UIFMasterSave::FromJson(kl::Crypto::Unseal(Keys(), text));
    } catch (const std::exception&) {
        // Refusing is the expected answer to almost every input.
    }
}

void RoundTripAsRecord(std::string_view text, size_t flipAt) {
    std::shared_ptr<kl::UIFMasterSave> record;
    try {
        record = kl::UIFMasterSave::FromJson(text);
    } catch (const std::exception&) {
        return;
    }
    if (!record) return;
    const std::string json = record->ToJson();
    const std::string sealed = kl::Crypto::Seal(Keys(), json);
    if (kl::Crypto::Unseal(Keys(), sealed) != json) __builtin_trap();
    const auto again = kl::UIFMasterSave::FromJson(json);
    if (!again || again->ToJson() != json) __builtin_trap();

    std::string flipped = sealed;
    flipped[flipAt % flipped.size()] ^= static_cast<char>(1 << (flipAt % 8));
    try {
        kl::Crypto::Unseal(Keys(), flipped);
    } catch (const std::exception&) {
        return;
    }
    __builtin_trap();  // a damaged file was taken for a good one
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    OpenAsFile(text);
    RoundTripAsRecord(text, size > 0 ? data[0] * 131u + size : 0);
    return 0;
}
