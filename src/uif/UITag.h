#pragma once
/// A label asset with no fields of its own: scripts that carry labels list them (ITagable), and a
/// label is the asset itself, compared by identity.

#include <vector>

#include "platform/assets/Fields.h"
#include "platform/core/Object.h"

namespace kl {

class UITag final : public Asset {};

class ITagable {
public:
    virtual ~ITagable() = default;
    virtual const std::vector<Ref<UITag>>& Tags() const = 0;
};

}  // namespace kl
