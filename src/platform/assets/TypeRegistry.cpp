/*
 * Stores the registered types and answers lookups by name and by C++ type. One list owns the
 * records and two maps point into it, so all three are filled together and nothing is removed. The
 * engine's own types register at the end through static initialisers.
 */
#include "platform/assets/TypeRegistry.h"

#include <algorithm>

#include "platform/core/Transform.h"

namespace kl {

const FieldInfo* TypeInfo::FindField(std::string_view fieldName) const {
    for (const auto& f : fields)
        if (f.name == fieldName) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view methodName) const {
    for (const auto& m : methods)
        if (m.name == methodName) return &m;
    return nullptr;
}

// Built on first use, so static initialisers in other source files can register types in whatever
// order they run.
TypeRegistry& TypeRegistry::Instance() {
    static TypeRegistry registry;
    return registry;
}

bool TypeRegistry::Insert(std::unique_ptr<TypeInfo> info) {
    // Both keys are tested before anything is stored, so a clash in either leaves the registry
    // unchanged.
    if (byName_.count(info->name) || byType_.count(info->type)) {
        Log::Error("Type '{}' is registered twice; the first registration stays", info->name);
        return false;
    }
    // Moving the unique_ptr afterwards does not move the TypeInfo, so these raw pointers stay
    // valid.
    byName_[info->name] = info.get();
    byType_.emplace(info->type, info.get());
    types_.push_back(std::move(info));
    return true;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::All() const {
    std::vector<const TypeInfo*> out;
    for (const auto& t : types_) out.push_back(t.get());
    // Sorted by name because registration order can vary between source files.
    std::sort(out.begin(), out.end(), [](const TypeInfo* a, const TypeInfo* b) { return a->name < b->name; });
    return out;
}

Json WriteObject(const Object& object) {
    const TypeInfo* type = TypeRegistry::Instance().Of(object);
    if (!type) return nullptr;
    // toOwner takes a mutable Object*, hence the const_cast.
    return WriteFields(type->fields, type->toOwner(const_cast<Object*>(&object)));
}

// The engine's own types. Content sets a Transform through an object's "transform" key, and
// listeners may switch objects on and off.
KL_REGISTER_TYPE(Transform, "Transform") {
    b.Property("position", &Transform::LocalPosition, &Transform::SetLocalPosition)
        .Property("rotation", &Transform::LocalRotation, &Transform::SetLocalRotation)
        .Property("scale", &Transform::LocalScale, &Transform::SetLocalScale);
}

KL_REGISTER_TYPE(GameObject, "GameObject") {
    b.Method("SetActive", &GameObject::SetActive);
}

}  // namespace kl
