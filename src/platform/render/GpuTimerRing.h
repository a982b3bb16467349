#pragma once
/// GPU frame timing without stalls: two timer queries taken in turn. A query's result is read only
/// once the driver says it is available; a query still in flight is never restarted, so a slow GPU
/// costs untimed frames rather than a wait.

#include <array>
#include <cstdint>
#include <optional>

namespace kl {

/// The timer queries of a graphics backend (GL's, or a test's fake), by slot.
class IGpuTimerQueries {
public:
    virtual ~IGpuTimerQueries() = default;
    virtual void Begin(int slot) = 0;
    virtual void End(int slot) = 0;
    virtual bool ResultAvailable(int slot) = 0;
    virtual uint64_t ResultNanoseconds(int slot) = 0;
};

class GpuTimerRing {
public:
    static constexpr int kSlots = 2;

    struct Result {
        uint64_t frame = 0;  // the BeginFrame count of the frame it timed
        double milliseconds = 0;
    };

    explicit GpuTimerRing(IGpuTimerQueries& queries) : queries_(queries) {}

    /// Reads whatever has come back (oldest first, the newest is returned), then starts timing this
    /// frame in a free slot, if there is one.
    std::optional<Result> BeginFrame();
    void EndFrame();
    /// The BeginFrame count of the frame being timed (or last timed).
    uint64_t CurrentFrame() const { return frames_; }

private:
    struct Slot {
        bool pending = false;
        uint64_t frame = 0;
    };
    IGpuTimerQueries& queries_;
    std::array<Slot, kSlots> slots_{};
    int active_ = -1;
    uint64_t frames_ = 0;
};

}  // namespace kl
