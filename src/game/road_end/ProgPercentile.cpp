#include "game/road_end/ProgPercentile.h"

#include <algorithm>

#include "game/road_end/MultiplierBlock.h"

namespace kl {

bool ProgPercentile::Satisfy(int curCartNum, int maxCartNum) const {
    // No karts placed: no share can be taken, only a block that needs none is reached.
    const float share =
        maxCartNum > 0 ? static_cast<float>(curCartNum) / static_cast<float>(maxCartNum) : 0.0f;
    return progress <= share;
}

void ProgPercentile::Describe(FieldBuilder<ProgPercentile>& b) {
    b.Field("block", &ProgPercentile::block).Field("progress", &ProgPercentile::progress);
}

ProgTarget AllProgPercentile::Evaluate(int curCartNum, int maxCartNum) const {
    ProgTarget out;
    const int count = static_cast<int>(data.size());
    if (count == 0) return out;
    for (int i = 0; i < count; ++i) {
        if (data[size_t(i)].Satisfy(curCartNum, maxCartNum)) {
            out.index = i;
            out.endPoint = i == 0;
            break;
        }
    }
    if (followSimpleCartNumber) {
        const int k = count - curCartNum;
        // An empty train would point one past the nearest block: it stops at the nearest block.
        out.index = std::clamp(k, 0, count - 1);
        out.endPoint = k <= 0;
    }
    if (out.index < 0) out.index = count - 1;
    out.nextIndex = out.index >= 1 ? out.index - 1 : -1;
    return out;
}

void AllProgPercentile::Describe(FieldBuilder<AllProgPercentile>& b) {
    b.Field("followSimpleCartNumber", &AllProgPercentile::followSimpleCartNumber)
        .Field("data", &AllProgPercentile::data);
}

}  // namespace kl
