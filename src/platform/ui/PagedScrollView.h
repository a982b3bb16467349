#pragma once
/// A horizontally paged scroll view: the children of `content` are pages side by side, one page
/// width apart (the view's own width). A drag moves the pages with the finger; on release the view
/// snaps to the next or previous page when the drag passed swipeThreshold of a page, else back.
/// Snapping can be suspended (and dragging switched off) while the game runs its own animation.

#include "platform/core/Component.h"
#include "platform/core/Events.h"
#include "platform/core/Object.h"
#include "platform/ui/RectTransform.h"

namespace kl {

class PagedScrollView final : public Behaviour {
public:
    Ref<RectTransform> content;
    int startingPage = 0;
    /// Share of a page a drag must pass to turn the page.
    float swipeThreshold = 0.15f;
    /// How fast the pages settle (per second, exponential).
    float transitionSpeed = 10;
    bool dragEnabled = true;

    /// Raised with the new page when the current page changes.
    AuthoredEvent<int> onPageChanged;
    /// Raised when the pages start moving (a drag, or a page change from code).
    AuthoredEvent<> onChangeStarted;
    /// Raised with the current page when the pages have settled.
    AuthoredEvent<int> onChangeEnded;

    int CurrentPage() const { return currentPage_; }
    int PageCount() const;
    float PageWidth() const;
    /// Moves to a page (clamped); snapping animates there unless suspended.
    void GoToPage(int page);
    void NextPage() { GoToPage(currentPage_ + 1); }
    void PreviousPage() { GoToPage(currentPage_ - 1); }
    /// While suspended the pages neither snap nor follow drags.
    void SetSnappingSuspended(bool suspended);
    bool IsSnappingSuspended() const { return suspended_; }
    bool IsMoving() const { return moving_; }

    void Start() override;
    void Update() override;

private:
    void LayOutPages();
    float TargetX() const { return -static_cast<float>(currentPage_) * PageWidth(); }
    void SetPage(int page);

    int currentPage_ = 0;
    bool suspended_ = false;
    bool dragging_ = false;
    bool moving_ = false;
    Vector2 dragStartPointer_{0, 0};
    float dragStartX_ = 0;
};

}  // namespace kl
