#pragma once
// A shared, authored tag: a data asset (`{"type": "ActorTag", "fields": {"tagContent": "enemy"}}`)
// that actors name by content path. Actors compare tags by identity (the same asset), never by text.

#include <string>

#include "platform/assets/Fields.h"

namespace kl {

class ActorTag final : public Asset {
public:
    std::string tagContent;

    explicit ActorTag(std::string content = {}) : tagContent(std::move(content)) {}
    const std::string& TagContent() const { return tagContent; }
    std::string_view Name() const override { return tagContent.empty() ? Asset::Name() : tagContent; }
};

}  // namespace kl
