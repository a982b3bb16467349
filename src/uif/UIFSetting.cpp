/*
 * Supplies the secret and salt for the save file's encryption. The first read of either value
 * loads the settings file, or makes and stores a random pair if there is none, and the outcome is
 * cached in one static Secrets object. The two values are set together after the checks have
 * passed, so a failure on the way leaves both as they were. Configure fills the same cache
 * directly, and the file is then not read.
 */
#include "uif/UIFSetting.h"

#include <nlohmann/json.hpp>

#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/crypto/Cipher.h"
#include "platform/io/Files.h"

namespace kl {
namespace {

struct Secrets {
    bool loaded = false;
    std::string sharedSecret;
    std::string salt;
};

Secrets& State() {
    static Secrets secrets;
    return secrets;
}

bool IsLettersAndDigits(const std::string& text, size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// A byte of 248 or more is thrown away: 256 values over 62 characters would give 'A' to 'H' five
// byte values and the rest four. Byte 247 gives 247 % 62 = 61, the last character '9'. Discards
// can leave the string short, so the outer loop draws again.
std::string RandomLettersAndDigits(size_t length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    while (out.size() < length) {
        for (uint8_t b : crypto::RandomBytes(length)) {
            if (b < 248 && out.size() < length) out += kAlphabet[b % 62];  // 248 = 4 × 62: no bias
        }
    }
    return out;
}

std::string Validate(const std::string& sharedSecret, const std::string& salt) {
    if (!IsLettersAndDigits(sharedSecret, UIFSetting::kSharedSecretLength))
        return "\"sharedSecret\" must be 6 ASCII letters and digits";
    if (!IsLettersAndDigits(salt, UIFSetting::kSaltLength))
        return "\"salt\" must be 14 ASCII letters and digits";
    return {};
}

void LoadSettingsFile(Secrets& secrets) {
    std::string error;
    if (!Application::EnsureDataDirectory(error)) {
        Log::Error("UIF settings: {}", error);
        return;
    }
    const std::string path = Application::PersistentDataPath() + "/" + UIFSetting::kSettingsFileName;
    bool missing = false;
    const auto text = files::ReadWhole(path, error, &missing);
    // A pair is made only for a missing file. Doing so after another read error would change the
    // key, and an existing save file could no longer be decrypted.
    if (!text && missing) {
        const std::string secret = RandomLettersAndDigits(UIFSetting::kSharedSecretLength);
        const std::string salt = RandomLettersAndDigits(UIFSetting::kSaltLength);
        const nlohmann::ordered_json json = {{"sharedSecret", secret}, {"salt", salt}};
        // The pair is taken into use only once it is on disk; otherwise this run would encrypt
        // with a key that the next run cannot know.
        if (!files::WriteAtomically(path, json.dump(), error)) {
            Log::Error("UIF settings: {}", error);
            return;
        }
        Log::Info("UIF settings: made a new key setting in {}", path);
        secrets.sharedSecret = secret;
        secrets.salt = salt;
        return;
    }
    if (!text) {
        Log::Error("UIF settings: {}", error);
        return;
    }
    const nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("sharedSecret") ||
        !json["sharedSecret"].is_string() || !json.contains("salt") || !json["salt"].is_string()) {
        Log::Error("UIF settings: {} must be a JSON object with the strings \"sharedSecret\" and \"salt\"",
                   path);
        return;
    }
    const std::string secret = json["sharedSecret"].get<std::string>();
    const std::string salt = json["salt"].get<std::string>();
    if (const std::string problem = Validate(secret, salt); !problem.empty()) {
        Log::Error("UIF settings: {}: {}", path, problem);
        return;
    }
    secrets.sharedSecret = secret;
    secrets.salt = salt;
}

Secrets& Loaded() {
    Secrets& secrets = State();
    if (!secrets.loaded) {
        // Set before the read, so a failed load is not repeated on each access; the values then
        // stay empty until Configure sets them or ResetConfiguration allows another read.
        secrets.loaded = true;
        LoadSettingsFile(secrets);
    }
    return secrets;
}

}  // namespace

const std::string& UIFSetting::sharedSecret() {
    return Loaded().sharedSecret;
}
const std::string& UIFSetting::salt() {
    return Loaded().salt;
}

bool UIFSetting::Configure(std::string sharedSecret, std::string salt, std::string& error) {
    error = Validate(sharedSecret, salt);
    if (!error.empty()) return false;
    Secrets& secrets = State();
    secrets.loaded = true;
    secrets.sharedSecret = std::move(sharedSecret);
    secrets.salt = std::move(salt);
    return true;
}

void UIFSetting::ResetConfiguration() {
    Secrets& secrets = State();
    std::fill(secrets.sharedSecret.begin(), secrets.sharedSecret.end(), '\0');
    std::fill(secrets.salt.begin(), secrets.salt.end(), '\0');
    // This clears loaded as well, which is what makes the next access read the file.
    secrets = Secrets{};
}

}  // namespace kl
