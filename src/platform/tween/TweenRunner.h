#pragma once
/// The engine system that owns and advances every tween (`Engine::GetSystem<TweenRunner>()`).
/// Game code makes tweens through `Tweens::…` (Tween.h) and rarely needs this class.

#include <memory>
#include <variant>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/tween/Tween.h"

namespace kl {

namespace detail {

enum class TweenKind : uint8_t {
    Position,
    LocalPosition,
    Rotation,  // Euler target, world
    LocalRotation,
    RotationQuaternion,
    LocalRotationQuaternion,
    LocalScale,
    ShakePosition,
    ShakeRotation,
    ShakeScale,
    Float,
    Int,
    Long,
    ColorValue,
    VectorValue,
    Alpha,
};

template <typename T>
struct Access {
    std::function<T()> get;
    std::function<void(T)> set;
};
using AnyAccess =
    std::variant<std::monostate, Access<float>, Access<int>, Access<int64_t>, Access<Color>, Access<Vector3>>;

struct TweenRecord {
    uint32_t generation = 0;
    bool active = false;
    bool started = false;  // start value read
    bool busy = false;     // user code of this record is running: release later
    bool pooled = false;   // handed back to the pool
    bool linked = false;
    bool ignoreTimeScale = false;
    bool snapping = false;
    TweenKind kind = TweenKind::Float;
    Ease ease = Ease::Unset;
    LoopType loopType = LoopType::Restart;
    RotateMode rotateMode = RotateMode::Fast;
    ObjectHandle link;
    float duration = 0;
    float delayLeft = 0;
    double elapsed = 0;
    int loops = 1;
    int completedLoops = 0;

    // Start and end values: floats use x, vectors xyz, colours xyzw, quaternions (w, x, y, z).
    Vector4 from{0}, to{0};
    int64_t fromLong = 0, toLong = 0;

    // Shakes.
    Vector3 strength{0};
    int vibrato = 10;
    float randomness = 90;
    bool fadeOut = true;
    uint32_t rng = 1;
    int segments = 1;
    int segment = 0;
    Vector3 segmentFrom{0}, segmentTo{0}, direction{0};

    AnyAccess access;
    std::function<void()> onComplete;
    std::function<void()> onUpdate;
};

}  // namespace detail

class TweenRunner final : public EngineSystem {
public:
    explicit TweenRunner(Engine& engine);
    ~TweenRunner() override;

    /// The current engine's runner if one was made, else null.
    static TweenRunner* Find();

    /// A new record with the given kind, already active; filled in by the Tweens:: makers.
    Tween Create(detail::TweenKind kind, const Object* link, float duration);
    detail::TweenRecord* Get(Tween t);

    void Kill(Tween t, bool complete);
    int KillAll(bool complete);
    int KillTarget(ObjectHandle target, bool complete);
    int ActiveCount() const { return activeCount_; }
    /// Records made so far, live or pooled (the pool only grows).
    size_t PoolSize() const { return chunks_.size() * kChunk; }

    /// Advances every tween by this frame's time (the AfterRoutines hook).
    void Step();

private:
    static constexpr uint32_t kChunk = 256;

    detail::TweenRecord& At(uint32_t index) { return chunks_[(index - 1) / kChunk][(index - 1) % kChunk]; }
    uint32_t Allocate();
    void Release(uint32_t index);
    void StepRecord(uint32_t index, float dt);
    void Begin(detail::TweenRecord& r);
    /// Sets the value at progress t (0..1) of loop `loop`.
    void Apply(detail::TweenRecord& r, float t, int loop);
    /// The same with the driven transform already looked up (null for value tweens).
    void Apply(detail::TweenRecord& r, float t, int loop, Object* target);
    void Finish(uint32_t index, bool callComplete);
    void Fail(uint32_t index, const char* what, bool quiet);

    Engine& engine_;
    StageHookId hook_ = 0;
    std::vector<std::unique_ptr<detail::TweenRecord[]>> chunks_;
    std::vector<uint32_t> active_;       // active record indices in start order
    std::vector<uint32_t> free_;         // reusable record indices
    std::vector<uint32_t> pendingFree_;  // released since the last step, reused after it
    int activeCount_ = 0;
};

}  // namespace kl
