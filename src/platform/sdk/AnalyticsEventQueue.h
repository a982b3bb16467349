#pragma once
/// The hand-over of analytics events from the main thread to the pipeline's writer thread: a ring
/// of event records set aside up front. Each record keeps its texts in its own buffer, reused from
/// event to event, so queuing an event allocates nothing unless it is bigger than any before it
/// in that record. One producer (the main thread) and one consumer (the writer).
///
/// A full ring makes the producer wait for the writer to free a record; only when the writer makes
/// no room within the wait is the event given up, and counted.

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk/AnalyticsEvent.h"

namespace kl {

/// One recorded event, as the ring keeps it.
class QueuedEvent {
public:
    static constexpr size_t kReservedText = 512;
    static constexpr size_t kReservedParams = 12;

    QueuedEvent();
    QueuedEvent(const QueuedEvent&) = delete;
    QueuedEvent& operator=(const QueuedEvent&) = delete;

    void Assign(std::string_view service, std::string_view name, EventParams params, int64_t timeMs,
                int64_t frame, std::string_view variant);
    /// The stored form: service, name, params, time, frame, session, appVersion and the variant if any.
    nlohmann::ordered_json ToJson(int64_t session, const std::string& appVersion) const;

private:
    std::string_view Keep(std::string_view text);

    std::string text_;  // every text of the event; the views below point into it
    std::vector<EventParam> params_;
    std::string_view service_, name_, variant_;
    int64_t timeMs_ = 0;
    int64_t frame_ = 0;
};

class AnalyticsEventQueue {
public:
    static constexpr size_t kDefaultCapacity = 128;

    explicit AnalyticsEventQueue(size_t capacity = kDefaultCapacity);

    /// Producer: copies the event into the next free record, waiting up to `wait` for one. False
    /// when none came free (the event is counted in `TakeGivenUp`) or the queue is closed.
    bool Push(std::string_view service, std::string_view name, EventParams params, int64_t timeMs,
              int64_t frame, std::string_view variant, std::chrono::milliseconds wait);
    /// Consumer: the oldest queued event, waiting for one; null once closed and empty.
    const QueuedEvent* Next();
    /// Consumer: frees the record `Next` gave.
    void Pop();
    /// Waits until the consumer has handled every event queued so far.
    void WaitUntilEmpty();
    /// Wakes the consumer to finish: it drains what is queued, then `Next` gives null.
    void Close();

    /// Events given up on a full ring since the last call.
    int64_t TakeGivenUp();
    size_t Capacity() const { return capacity_; }

private:
    std::unique_ptr<QueuedEvent[]> records_;
    size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t head_ = 0;
    size_t count_ = 0;
    int64_t givenUp_ = 0;
    bool closed_ = false;
};

}  // namespace kl
