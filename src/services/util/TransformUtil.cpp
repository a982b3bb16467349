/*
 * Null-tolerant helpers that clear a node's children or resize a rectangle along one axis.
 */
#include "services/util/TransformUtil.h"

#include "platform/core/Engine.h"
#include "platform/ui/RectTransform.h"

namespace kl {

void TransformUtil::DestroyAllChildren(Transform* node) {
    if (!node) return;
    // Counting down keeps the remaining indices valid even if a destroyed child leaves the list at
    // once.
    for (int i = node->ChildCount() - 1; i >= 0; --i) Destroy(node->GetChild(i)->GetGameObject());
}

void TransformUtil::SetWidth(RectTransform* rect, float width) {
    if (rect) rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, width);
}

void TransformUtil::SetHeight(RectTransform* rect, float height) {
    if (rect) rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, height);
}

}  // namespace kl
