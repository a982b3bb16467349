/*
 * Sends at most one edge per call, release first, so a tap requested mid-press waits its turn.
 */
#include "game/bot/BotFinger.h"

namespace kl {

void BotFinger::Feed(InputState& state, int64_t /*frame*/) {
    if (down_) {
        state.PointerReleased(*down_);
        down_.reset();
    } else if (pending_) {
        state.PointerPressed(*pending_);
        down_ = pending_;
        pending_.reset();
    }
}

}  // namespace kl
