#pragma once
// Small layout helpers of the service screens.

namespace kl {

class Transform;
class RectTransform;

struct TransformUtil {
    /// Destroys every child of the node (at the end of the frame, as Destroy does).
    static void DestroyAllChildren(Transform* node);
    /// Sets the rectangle's width, keeping its height (and its anchors).
    static void SetWidth(RectTransform* rect, float width);
    /// Sets the rectangle's height, keeping its width (and its anchors).
    static void SetHeight(RectTransform* rect, float height);
};

}  // namespace kl
