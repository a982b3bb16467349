#pragma once
// `kartline bot`: plays levels headless with the bot (game/bot), one fresh game per level, and
// prints one JSON line per level. `--check FILE` compares the outcomes with a table of expected
// ones and `--write-expected FILE` writes that table from this run.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace kl {

class BotCommand {
public:
    explicit BotCommand(CLI::App& app);
    bool Requested() const { return command_->parsed(); }
    /// 0 when every level played was finished with a kart left (and, with --check, as expected).
    int Run() const;

private:
    CLI::App* command_ = nullptr;
    std::string levels_;
    uint32_t seed_ = 0;
    std::string ads_ = "decline";
    std::string checkPath_, writePath_;
};

}  // namespace kl
