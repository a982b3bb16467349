#pragma once
/// Facts about the running program and where it keeps the player's data.

#include <string>

namespace kl {

class Application {
public:
    /// The program's names, set once by the application at start-up (the engine has none of its
    /// own). The identifier also names the data directory; unset, it reads "app".
    static void SetIdentity(std::string identifier, std::string productName);
    static const std::string& Identifier();
    static const std::string& ProductName();
    static const std::string& Version();
    static bool IsDebugBuild();
    static bool IsHeadless();
    static void SetHeadless(bool headless);

    /// The data directory: set with --data-dir, else the per-user data directory of the platform
    /// ($XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier>).
    static const std::string& PersistentDataPath();
    static void SetPersistentDataPath(std::string path);
    static std::string DefaultDataDirectory();
    /// Creates the data directory (user-only permissions) if needed; false with a message on failure.
    static bool EnsureDataDirectory(std::string& error);

    /// Asks the running engine to stop after this frame.
    static void Quit();
};

}  // namespace kl
