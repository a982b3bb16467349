#pragma once
/// What the ad network reports when it has initialised: whether a consent dialog applies to the
/// player's region.

namespace kl {

enum class ConsentDialogState { Unknown = 0, Applies = 1, DoesNotApply = 2 };

struct AdSdkConfiguration {
    ConsentDialogState consentDialogState = ConsentDialogState::Unknown;
};

}  // namespace kl
