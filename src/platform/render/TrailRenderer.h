#pragma once
/// A trail: the points its object passed through in the last `time` seconds, drawn as a ribbon
/// that narrows and fades from the head (newest) to the tail (oldest). Headless data; the
/// renderer reads `Vertices()`.

#include <vector>

#include "platform/core/Component.h"
#include "platform/math/Math.h"

namespace kl {

struct TrailPoint {
    Vector3 position{0};   // world space
    double birthTime = 0;  // game time it was laid down
};

/// A point ready to draw: width and colour already taken along the trail.
struct TrailVertex {
    Vector3 position{0};
    float width = 1;
    Color color = Color::White();
};

class TrailRenderer : public Behaviour {
public:
    // Found by the renderer through the registry, not by scene searches.
    void DeclareImplementations(Implementations& out) override { out.Add<TrailRenderer>(this); }
    // Authored settings.
    float time = 5;  // seconds a point lives
    float minVertexDistance = 0.1f;
    float startWidth = 1;  // at the head
    float endWidth = 1;    // at the tail
    Color startColor = Color::White();
    Color endColor = Color::White();
    bool emitting = true;  // lays down new points while set; old ones still age out

    /// Removes every point.
    void Clear() { points_.clear(); }
    int PositionCount() const { return static_cast<int>(points_.size()); }
    /// Oldest first.
    const std::vector<TrailPoint>& Points() const { return points_; }
    /// Oldest first, with the object's current position as the head while emitting.
    std::vector<TrailVertex> Vertices() const;
    /// The same into a list the caller keeps (cleared first), so drawing allocates nothing.
    void Vertices(std::vector<TrailVertex>& out) const;

    void LateUpdate() override;
    /// After everything that moves objects in LateUpdate.
    int ExecutionOrder() const override { return 1000; }

private:
    std::vector<TrailPoint> points_;
};

}  // namespace kl
