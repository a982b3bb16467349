/*
 * Copies events into a fixed ring of records on one thread and hands them out in order on another,
 * with one mutex guarding the ring's counters and one condition variable announcing their changes.
 * `Push` picks a slot, fills it outside the lock and then counts it; the consumer must pair each
 * non-null `Next` with one `Pop`, since the record stays counted, and so out of the producer's
 * reach, until then.
 */
#include "platform/sdk/AnalyticsEventQueue.h"

#include <algorithm>
#include <utility>

namespace kl {

namespace {

nlohmann::ordered_json ToJson(const EventValue& v) {
    switch (v.GetKind()) {
        case EventValue::Kind::Text:
            return v.Text();
        case EventValue::Kind::Flag:
            return v.Flag();
        case EventValue::Kind::Integer:
            return v.Integer();
        case EventValue::Kind::Unsigned:
            return v.Unsigned();
        case EventValue::Kind::Real:
            return v.Real();
    }
    // Reached only by a kind outside the enumeration; it becomes a JSON null.
    return nullptr;
}

}  // namespace

QueuedEvent::QueuedEvent() {
    text_.reserve(kReservedText);
    params_.reserve(kReservedParams);
}

// Returns a view into `text_`, which is valid only until the buffer grows or the next `Assign`.
std::string_view QueuedEvent::Keep(std::string_view text) {
    // The buffer was sized for the whole event first, so earlier views stay valid.
    const size_t at = text_.size();
    text_.append(text);
    return std::string_view(text_).substr(at, text.size());
}

void QueuedEvent::Assign(std::string_view service, std::string_view name, EventParams params, int64_t timeMs,
                         int64_t frame, std::string_view variant) {
    // Numbers and flags live in the value itself, so only keys and text values need room in the
    // buffer.
    size_t size = service.size() + name.size() + variant.size();
    for (const EventParam& p : params)
        size += p.key.size() + (p.value.GetKind() == EventValue::Kind::Text ? p.value.Text().size() : 0);
    text_.clear();
    text_.reserve(size);
    params_.clear();
    service_ = Keep(service);
    name_ = Keep(name);
    variant_ = Keep(variant);
    for (const EventParam& p : params) {
        const std::string_view key = Keep(p.key);
        if (p.value.GetKind() == EventValue::Kind::Text)
            params_.push_back({key, Keep(p.value.Text())});
        else
            params_.push_back({key, p.value});
    }
    timeMs_ = timeMs;
    frame_ = frame;
}

// The JSON owns copies of all texts, so it may outlive the record. An event without parameters
// still gets an empty object.
nlohmann::ordered_json QueuedEvent::ToJson(int64_t session, const std::string& appVersion) const {
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    for (const EventParam& p : params_)
        params.emplace(std::string(p.key), kl::ToJson(p.value));  // the first of a key stays
    nlohmann::ordered_json event;
    event["service"] = service_;
    event["name"] = name_;
    event["params"] = std::move(params);
    event["time"] = timeMs_;
    event["frame"] = frame_;
    event["session"] = session;
    event["appVersion"] = appVersion;
    if (!variant_.empty()) event["variant"] = variant_;
    return event;
}

AnalyticsEventQueue::AnalyticsEventQueue(size_t capacity)
    : records_(std::make_unique<QueuedEvent[]>(std::max<size_t>(1, capacity))),
      capacity_(std::max<size_t>(1, capacity)) {}

bool AnalyticsEventQueue::Push(std::string_view service, std::string_view name, EventParams params,
                               int64_t timeMs, int64_t frame, std::string_view variant,
                               std::chrono::milliseconds wait) {
    size_t slot;
    {
        std::unique_lock lock(mutex_);
        // A timeout and a closed queue both count the event as given up.
        if (!changed_.wait_for(lock, wait, [&] { return closed_ || count_ < capacity_; }) || closed_) {
            ++givenUp_;
            return false;
        }
        // With capacity 4, head 3 and count 2, slots 3 and 0 are taken and the new slot is 5 % 4 =
        // 1. A `Pop` before the event is counted gives head 0 and count 1, so the slot is still 1.
        slot = (head_ + count_) % capacity_;
    }
    // The record is out of the consumer's reach until counted, and there is one producer.
    records_[slot].Assign(service, name, params, timeMs, frame, variant);
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    // Producer, consumer and `WaitUntilEmpty` share one condition variable, so waking a single
    // waiter could wake the wrong one.
    changed_.notify_all();
    return true;
}

const QueuedEvent* AnalyticsEventQueue::Next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || count_ > 0; });
    return count_ > 0 ? &records_[head_] : nullptr;
}

void AnalyticsEventQueue::Pop() {
    {
        std::lock_guard lock(mutex_);
        if (count_ == 0) return;
        head_ = (head_ + 1) % capacity_;
        --count_;
    }
    changed_.notify_all();
}

// The record being handled counts until its `Pop`, so this also waits for that one.
void AnalyticsEventQueue::WaitUntilEmpty() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ == 0; });
}

void AnalyticsEventQueue::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

// Reading and resetting under one lock loses no count in between.
int64_t AnalyticsEventQueue::TakeGivenUp() {
    std::lock_guard lock(mutex_);
    return std::exchange(givenUp_, 0);
}

}  // namespace kl
