#pragma once
// `--content DIR` and `kartline validate [PATH...]`: checks content and prints one line a problem.

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace kl {

class ValidateCommand {
public:
    explicit ValidateCommand(CLI::App& app);
    /// Sets the content root from --content (else the default one stays).
    void ApplyContentRoot() const;
    bool Requested() const { return command_->parsed(); }
    /// Exit code: 0 when the content is sound, 1 when any problem was found.
    int Run() const;

private:
    CLI::App* command_ = nullptr;
    std::string contentRoot_;
    std::vector<std::string> paths_;
};

}  // namespace kl
