#pragma once
// The screen shown when a level or one of the boot objects could not be loaded: a short message
// and, when trying again can help, a retry button. Built in code so that it works even when the
// content that failed is the content that would have drawn it.

#include <functional>
#include <string>

#include "platform/core/GameObject.h"

namespace kl {

class Button;

class LoadErrorScreen final : public Behaviour {
public:
    static constexpr const char* kRetryLabel = "Retry";

    /// A full-screen overlay under `parent` (null: the active scene's root).
    static LoadErrorScreen* Show(Transform* parent, std::string message, std::function<void()> retry);

    const std::string& Message() const { return message_; }
    bool CanRetry() const { return static_cast<bool>(retry_); }
    Button* RetryButton() const;

    /// Closes the screen and tries again.
    void Retry();
    void Close();

private:
    std::string message_;
    std::function<void()> retry_;
    Ref<Button> retryButton_;
};

}  // namespace kl
