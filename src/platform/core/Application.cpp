/*
 * Holds process-wide facts about the program: its names, version, headless flag and data
 * directory. The changeable ones live in function-local statics behind small accessors, built on
 * first use, and no lock guards later writes. The data path is worked out lazily from the
 * identifier and then kept, so the identity has to be set before anything asks for the path.
 */
#include "platform/core/Application.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/core/Engine.h"

#ifndef KARTLINE_VERSION
#define KARTLINE_VERSION "0.0.0"
#endif

namespace kl {
namespace {
std::string& DataPath() {
    static std::string path;
    return path;
}
bool& Headless() {
    // True until told otherwise, so a windowed run must call SetHeadless(false).
    static bool headless = true;
    return headless;
}
}  // namespace

namespace {
std::string& IdentifierText() {
    static std::string id = "app";
    return id;
}
std::string& ProductNameText() {
    static std::string name = "App";
    return name;
}
}  // namespace

void Application::SetIdentity(std::string identifier, std::string productName) {
    IdentifierText() = std::move(identifier);
    ProductNameText() = std::move(productName);
}

const std::string& Application::Identifier() {
    return IdentifierText();
}

const std::string& Application::ProductName() {
    return ProductNameText();
}

const std::string& Application::Version() {
    static const std::string version = KARTLINE_VERSION;
    return version;
}

bool Application::IsDebugBuild() {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

bool Application::IsHeadless() {
    return Headless();
}
void Application::SetHeadless(bool headless) {
    Headless() = headless;
}

std::string Application::DefaultDataDirectory() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and HOME is tried next. With identifier "app",
    // HOME=/home/u gives /home/u/.local/share/app; with neither variable usable the result is
    // ./app-data, relative to the working directory.
    if (xdg && *xdg == '/') return std::string(xdg) + "/" + Identifier();
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/" + Identifier();
    return "./" + Identifier() + "-data";
}

const std::string& Application::PersistentDataPath() {
    // Empty means not chosen yet, so setting an empty path brings the default back on the next
    // call.
    if (DataPath().empty()) DataPath() = DefaultDataDirectory();
    return DataPath();
}

void Application::SetPersistentDataPath(std::string path) {
    DataPath() = std::move(path);
}

bool Application::EnsureDataDirectory(std::string& error) {
    const std::string& path = PersistentDataPath();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return true;
    // A failure here is not checked, because the mkdir below then fails too and supplies the
    // message.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // The last level is made by mkdir so that it is created with mode 0700; EEXIST is let through
    // in case something else created it since the check above.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create the data directory " + path + ": " + std::strerror(errno);
        return false;
    }
    // EEXIST may also mean a file of that name, which is no place for the player's data.
    if (!std::filesystem::is_directory(path, ec)) {
        error = "the data directory " + path + " exists but is not a directory";
        return false;
    }
    return true;
}

void Application::Quit() {
    if (Engine::HasCurrent()) Engine::Current().RequestQuit();
}

}  // namespace kl
