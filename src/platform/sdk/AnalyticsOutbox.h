#pragma once
/// Where analytics reports wait until the analytics services exist: one JSON object a line in
/// `analytics-outbox.jsonl` in the data directory, appended and flushed as each report is made.
/// The file is the player's own (user-only permissions); a line is never rewritten.
///
///   AnalyticsOutbox::Current().Append({{"service", "game-analytics"}, {"event", "ad"}});

#include <nlohmann/json.hpp>

#include <string>

#include "platform/core/Engine.h"

namespace kl {

class AnalyticsOutbox final : public EngineSystem {
public:
    static constexpr const char* kFileName = "analytics-outbox.jsonl";

    explicit AnalyticsOutbox(Engine&) {}
    static AnalyticsOutbox& Current() { return Engine::Current().GetSystem<AnalyticsOutbox>(); }

    /// Appends one report with the frame it was made in. False when it could not be written: the
    /// first such failure is logged with the reason, and the game goes on.
    bool Append(nlohmann::ordered_json report);

    /// The outbox file in the current data directory.
    static std::string Path();
    size_t Written() const { return written_; }

private:
    size_t written_ = 0;
    bool failureLogged_ = false;
};

}  // namespace kl
