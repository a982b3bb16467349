#pragma once
// `kartline analytics`: prints the events stored in the analytics outbox of the data directory, one
// JSON object a line, oldest first; `kartline report OUT.html` turns them into a page (ReportCommand).

#include <CLI/CLI.hpp>

namespace kl {

class AnalyticsCommand {
public:
    explicit AnalyticsCommand(CLI::App& app);
    bool Requested() const { return command_->parsed(); }
    /// Exit code: 0 (also for an outbox not made yet), 1 when the outbox cannot be read.
    int Run() const;

private:
    CLI::App* command_ = nullptr;
};

}  // namespace kl
