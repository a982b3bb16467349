/*
 * Registers the tag asset under its type name, with its text as the one authored field.
 */
#include "game/actors/ActorTag.h"

#include "platform/assets/TypeRegistry.h"

namespace kl {

KL_REGISTER_TYPE(ActorTag, "ActorTag") {
    b.Field("tagContent", &ActorTag::tagContent);
}

}  // namespace kl
