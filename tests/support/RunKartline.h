#pragma once
// Runs the game binary with arguments (and, when given, environment assignments before it) and
// collects what it prints (stdout and stderr together).

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

namespace kl::test {

struct RunResult {
    int exitCode;
    std::string out;
};

inline RunResult RunKartlineWith(const std::string& environment, const std::string& args) {
    const std::string command =
        (environment.empty() ? "" : environment + " ") + std::string(KARTLINE_BINARY) + " " + args + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe.get())) out.append(buffer, n);
    const int status = pclose(pipe.release());
    return {WEXITSTATUS(status), out};
}

inline RunResult RunKartline(const std::string& args) {
    return RunKartlineWith({}, args);
}

/// The state hash of a headless run's summary line in its output; empty when there is none.
inline std::string SummaryHash(const std::string& out) {
    const std::string key = "\"hash\":\"";
    const size_t at = out.find(key);
    if (at == std::string::npos) return {};
    const size_t begin = at + key.size();
    const size_t end = out.find_first_not_of("0123456789abcdef", begin);
    if (end == std::string::npos || end == begin || out[end] != '"') return {};
    return out.substr(begin, end - begin);
}

}  // namespace kl::test
