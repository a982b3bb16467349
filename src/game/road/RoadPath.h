#pragma once
// The road component on a road piece's mesh. The road is drawn cheaply (no probes, shadows or motion
// vectors) and has no solid collision in play: a mesh collider authored on the piece goes one frame
// after start.

#include "platform/core/Component.h"

namespace kl {

class RoadPath final : public Behaviour {
public:
    bool reverseOrder = false;
    /// Look-ahead step used when a kart waiting on this piece is snapped onto it.
    float normalIncrement = 0.001f;
    bool usePathNormalForOrientation = false;

    bool ReverseOrder() const { return reverseOrder; }
    float NormalIncrement() const { return normalIncrement; }
    bool UsePathNormalForOrientation() const { return usePathNormalForOrientation; }
    void SetUsePathNormalForOrientation(bool use) { usePathNormalForOrientation = use; }

    void Awake() override;
    void Start() override;
    /// Applies the cheap renderer switches to every mesh renderer below this object.
    void ApplyRendererSettings() { DrawCheaply(*GetGameObject()); }
    /// No probes, shadows, motion vectors or dynamic occlusion on any mesh renderer below `root`.
    static void DrawCheaply(GameObject& root);

private:
    Routine RemoveColliderNextFrame();
};

}  // namespace kl
