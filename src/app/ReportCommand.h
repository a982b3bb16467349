#pragma once
// `kartline report OUT.html`: a self-contained page from the analytics outbox of --data-dir: the
// level funnel (starts, completions and failures per level, an SVG bar chart) and the ad events per
// level (each ad event counts for the level last started in its session).

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "platform/sdk/AnalyticsOutbox.h"

namespace kl {

/// The page for these events (oldest first).
std::string AnalyticsReportPage(const std::vector<OutboxEvent>& events, int64_t dropped);

class ReportCommand {
public:
    explicit ReportCommand(CLI::App& app);
    bool Requested() const { return command_->parsed(); }
    /// Exit code: 0 when the page was written, 1 when the outbox or the page could not be used.
    int Run() const;

private:
    CLI::App* command_ = nullptr;
    std::string out_;
};

}  // namespace kl
