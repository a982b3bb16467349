#pragma once
// A throw-away data directory for a benchmark, made the persistent data path while it lives.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/core/Application.h"

namespace bench {

struct DataDir {
    std::string path;
    DataDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kartline-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? pattern : std::string();
        kl::Application::SetPersistentDataPath(path);
    }
    ~DataDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace bench
