#pragma once
// A shared, authored tag. Actors compare tags by identity (the same asset), never by their text.

#include <string>

#include "platform/core/Object.h"

namespace kl {

class ActorTag final : public Object {
public:
    std::string tagContent;

    explicit ActorTag(std::string content = {}) : tagContent(std::move(content)) {}
    const std::string& TagContent() const { return tagContent; }
    std::string_view Name() const override { return tagContent; }
};

}  // namespace kl
