#pragma once
// Which multiplier block the train reaches at the road's end, by the karts it kept.

#include <vector>

#include "platform/assets/Fields.h"
#include "platform/core/Object.h"

namespace kl {

class MultiplierBlock;

/// One block of the target table and the share of the level's karts it needs.
struct ProgPercentile {
    Ref<MultiplierBlock> block;
    float progress = 0;
    /// The train of `curCartNum` out of `maxCartNum` karts placed is enough for this block.
    bool Satisfy(int curCartNum, int maxCartNum) const;
    static void Describe(FieldBuilder<ProgPercentile>& b);
};

/// Where the table sends the train: an entry index (-1 when the table is empty), whether that is
/// the last, best block (entry 0), and the entry beyond it (-1 when none).
struct ProgTarget {
    int index = -1;
    int nextIndex = -1;
    bool endPoint = false;
};

/// Entry 0 is the farthest, best block; higher indices are nearer the road's end.
struct AllProgPercentile {
    /// One kart short of the block count per block nearer the end, instead of the shares.
    bool followSimpleCartNumber = true;
    std::vector<ProgPercentile> data;

    /// `curCartNum`: karts in the train now; `maxCartNum`: karts placed in the level.
    ProgTarget Evaluate(int curCartNum, int maxCartNum) const;
    static void Describe(FieldBuilder<AllProgPercentile>& b);
};

}  // namespace kl
