#pragma once
/// The UI framework's settings. The switches and names are fixed at build time; the key
/// derivation's shared secret and salt are settings, read from `uif_settings.json` in the data
/// directory ({"sharedSecret": 6 ASCII letters/digits, "salt": 14}). When that file is absent a
/// random pair is made and written there (user-only permissions). The values are never logged.

#include <string>

#include "uif/Crypto.h"

namespace kl {

struct UIFSetting {
    static constexpr bool useLogs = true;
    static constexpr bool safetyCheck = true;
    static constexpr bool encryptContent = true;
    static constexpr EncodingType encoding = EncodingType::UTF_8;
    static constexpr const char* UIFFileName = "uif";
    static constexpr const char* UIFFileExtension = ".styx";
    static constexpr const char* BootSceneName = "boot";

    static constexpr const char* kSettingsFileName = "uif_settings.json";
    static constexpr size_t kSharedSecretLength = 6;
    static constexpr size_t kSaltLength = 14;

    /// Empty when the settings file is unusable (the error is logged), so the cipher refuses to
    /// run rather than use a wrong key.
    static const std::string& sharedSecret();
    static const std::string& salt();

    /// Sets both values from another source (a settings asset, a test); false with a message
    /// when they do not have the expected form.
    static bool Configure(std::string sharedSecret, std::string salt, std::string& error);
    /// Forgets the values; the next read loads the settings file again.
    static void ResetConfiguration();
};

}  // namespace kl
