/*
 * Registers a subcommand that opens the analytics outbox for reading and prints its events to
 * stdout. The closing count and the error messages go to stderr, so stdout carries nothing but
 * JSON lines and can be piped on. Run asks for the data path when it is called, so the path must
 * be set by then.
 */
#include "app/AnalyticsCommand.h"

#include <cstdio>

#include "platform/core/Application.h"
#include "platform/io/Files.h"
#include "platform/sdk/AnalyticsOutbox.h"

namespace kl {

AnalyticsCommand::AnalyticsCommand(CLI::App& app) {
    command_ = app.add_subcommand(
        "analytics", "Print the analytics events waiting in the outbox of --data-dir, one JSON line each");
    command_->fallthrough();  // --data-dir may come after the word
}

int AnalyticsCommand::Run() const {
    const std::string path = Application::PersistentDataPath() + "/" + AnalyticsOutbox::kFileName;
    // Tested before opening, so that a data directory without events ends with 0 and not as a read
    // error.
    if (!files::Exists(path)) {
        std::fprintf(stderr, "kartline analytics: no events recorded yet (no outbox in %s)\n",
                     Application::PersistentDataPath().c_str());
        return 0;
    }
    std::string error;
    const auto outbox = AnalyticsOutbox::OpenForReading(path, error);
    if (!outbox) {
        std::fprintf(stderr, "kartline analytics: %s\n", error.c_str());
        return 1;
    }
    const auto events = outbox->All();
    // The replace handler puts a substitute character where a string holds invalid UTF-8; the
    // default handler would throw and end the listing there.
    for (const OutboxEvent& e : events)
        std::printf("%s\n", e.event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    std::fflush(stdout);  // the count follows the events, also when both go to one pipe
    std::fprintf(stderr, "kartline analytics: %zu event(s) stored, %lld dropped over the cap\n",
                 events.size(), static_cast<long long>(outbox->Dropped()));
    return 0;
}

}  // namespace kl
