#include "game/karts/KartState.h"

#include "game/karts/Kart.h"
#include "game/karts/KartLinks.h"

namespace kl {

std::shared_ptr<KartState> KartState::Create(Kart* kart, IKartPlayer* player) {
    std::shared_ptr<KartState> s(new KartState());
    s->kart = kart;
    s->player = player;
    return s;
}

}  // namespace kl
