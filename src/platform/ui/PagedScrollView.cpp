/*
 * Slides a strip of pages so that the current one fills the view. Start places the pages and jumps
 * to the first one shown; afterwards GoToPage or a drag picks a page and marks the view as moving,
 * and Update eases the content to TargetX and raises onChangeEnded on arrival. Pages are placed
 * only in Start, so the children must be there by then.
 */
#include "platform/ui/PagedScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/core/Input.h"
#include "platform/ui/Canvas.h"

namespace kl {

int PagedScrollView::PageCount() const {
    const RectTransform* c = content.Get();
    return c ? c->GetTransform()->ChildCount() : 0;
}

float PagedScrollView::PageWidth() const {
    const RectTransform* own = GetComponent<RectTransform>();
    return own ? own->GetRect().width : 0;
}

void PagedScrollView::LayOutPages() {
    RectTransform* c = content.Get();
    if (!c) return;
    const float width = PageWidth();
    for (int i = 0; i < PageCount(); ++i) {
        if (auto* page = c->GetTransform()->GetChild(i)->GetGameObject()->GetComponent<RectTransform>()) {
            // Pinning to the content's left edge makes page i start at i widths: with 800 wide
            // pages, page 2 sits at 1600 and TargetX is -1600.
            page->anchorMin = page->anchorMax = {0, 0.5f};
            page->pivot = {0, 0.5f};
            page->anchoredPosition = {static_cast<float>(i) * width, 0};
        }
    }
}

void PagedScrollView::Start() {
    LayOutPages();
    // With no pages the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    currentPage_ = std::clamp(startingPage, 0, std::max(0, PageCount() - 1));
    if (RectTransform* c = content.Get()) c->anchoredPosition.x = TargetX();
}

void PagedScrollView::SetPage(int page) {
    page = std::clamp(page, 0, std::max(0, PageCount() - 1));
    if (page == currentPage_) return;
    currentPage_ = page;
    onPageChanged.Invoke(page);
}

void PagedScrollView::GoToPage(int page) {
    const int before = currentPage_;
    SetPage(page);
    // A move already under way just takes the new target without a second start event. Asking for
    // the current page still starts a move if the content is off its place.
    if (!moving_ && (currentPage_ != before || (content && content->anchoredPosition.x != TargetX()))) {
        moving_ = true;
        onChangeStarted.Invoke();
    }
}

void PagedScrollView::SetSnappingSuspended(bool suspended) {
    suspended_ = suspended;
    // A drag is dropped without turning the page, but moving_ stays set, so the glide resumes once
    // the suspension ends.
    if (suspended) dragging_ = false;
}

void PagedScrollView::Update() {
    RectTransform* c = content.Get();
    if (!c || suspended_) return;
    const Vector2 pointer = Input::MousePosition();
    const RectTransform* own = GetComponent<RectTransform>();
    // The view's corners on screen every frame: the drag needs its width while it lasts.
    Quad2 quad{};
    const bool onScreen = own && ScreenCornersOf(*own, quad);
    if (dragEnabled && Input::GetMouseButtonDown() && onScreen && PointInQuad(quad, pointer)) {
        dragging_ = true;
        dragStartPointer_ = pointer;
        dragStartX_ = c->anchoredPosition.x;
        // Grabbing the pages in mid-glide continues the same move, so no second start is raised.
        if (!moving_) onChangeStarted.Invoke();
        moving_ = true;
    }
    if (dragging_) {
        // Pixels to canvas units by the view's width on screen.
        const float screenWidth = onScreen ? std::max(1.0f, std::abs(quad[3].x - quad[0].x)) : 1.0f;
        const float unitsPerPixel = onScreen ? own->GetRect().width / screenWidth : 1.0f;
        const float dx = (pointer.x - dragStartPointer_.x) * unitsPerPixel;
        c->anchoredPosition.x = dragStartX_ + dx;
        if (Input::GetMouseButton()) return;
        dragging_ = false;
        const float width = std::max(1.0f, PageWidth());
        // The turn counts from the page nearest to where the drag began. With 800 wide pages, a
        // start at -1600 is page 2, and a drag of -200 passes the threshold of 120 and goes to
        // page 3.
        const int from = Mathf::RoundToInt(-dragStartX_ / width);
        int to = from;
        if (dx < -swipeThreshold * width) to = from + 1;
        if (dx > swipeThreshold * width) to = from - 1;
        SetPage(to);
    }
    if (!moving_) return;
    const float target = TargetX();
    float& x = c->anchoredPosition.x;
    // The cap at 1 keeps a long frame from overshooting the target.
    x += (target - x) * std::min(1.0f, Time::UnscaledDeltaTime() * transitionSpeed);
    if (std::abs(target - x) < 0.5f) {
        x = target;
        // Cleared before the event, so a listener that calls GoToPage can start a new move.
        moving_ = false;
        onChangeEnded.Invoke(currentPage_);
    }
}

}  // namespace kl
