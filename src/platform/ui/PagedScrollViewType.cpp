// Content names for the paged scroll view and the raw image (a camera's picture on the UI).

#include "platform/assets/TypeRegistry.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PagedScrollView.h"

namespace kl {

KL_REGISTER_TYPE(PagedScrollView, "PagedScrollView") {
    b.Field("content", &PagedScrollView::content)
        .Field("startingPage", &PagedScrollView::startingPage)
        .Field("swipeThreshold", &PagedScrollView::swipeThreshold)
        .Field("transitionSpeed", &PagedScrollView::transitionSpeed)
        .Field("dragEnabled", &PagedScrollView::dragEnabled);
}

KL_REGISTER_TYPE(RawImage, "RawImage") {
    b.Field("color", &RawImage::color).Field("raycastTarget", &RawImage::raycastTarget);
}

}  // namespace kl
