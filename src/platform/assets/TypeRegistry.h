#pragma once
/// The registry of authored types: each component or asset type registers its name, a factory and
/// its fields once. Loading, Instantiate, validation and debugging all read it.
///
///     KL_REGISTER_TYPE(Spinner, "Spinner") {
///         b.Field("speed", &Spinner::speed).Field("target", &Spinner::target).Method("Spin",
///         &Spinner::Spin);
///     }

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "platform/assets/Fields.h"
#include "platform/assets/PrepareAhead.h"

namespace kl {

struct TypeInfo {
    enum class Kind { Component, Asset, Other };

    std::string name;
    std::type_index type = typeid(void);
    Kind kind = Kind::Other;
    bool isBehaviour = false;  // has the enabled switch
    /// Null for types content cannot create (GameObject, Transform: they exist with every object).
    std::function<std::unique_ptr<Object>()> create;
    /// The object as this type, or null when it is not one.
    std::function<void*(Object*)> toOwner;
    /// Starts the set-up of a freshly built object of this type (IPrepareAhead); null for the rest.
    void (*prepareAhead)(Object*) = nullptr;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;

    const FieldInfo* FindField(std::string_view fieldName) const;
    const MethodInfo* FindMethod(std::string_view methodName) const;
};

class TypeRegistry {
public:
    static TypeRegistry& Instance();

    template <typename T>
    bool Add(std::string name, void (*describe)(FieldBuilder<T>&)) {
        auto info = std::make_unique<TypeInfo>();
        info->name = std::move(name);
        info->type = typeid(T);
        info->kind = std::is_base_of_v<Component, T> ? TypeInfo::Kind::Component
                     : std::is_base_of_v<Asset, T>   ? TypeInfo::Kind::Asset
                                                     : TypeInfo::Kind::Other;
        info->isBehaviour = std::is_base_of_v<Behaviour, T>;
        if constexpr (std::is_default_constructible_v<T> && std::is_base_of_v<Object, T>)
            info->create = [] { return std::unique_ptr<Object>(std::make_unique<T>()); };
        info->toOwner = [](Object* o) -> void* { return dynamic_cast<T*>(o); };
        if constexpr (std::is_base_of_v<IPrepareAhead, T>)
            info->prepareAhead = [](Object* o) {
                if (auto* t = dynamic_cast<T*>(o)) t->PrepareAhead();
            };
        FieldBuilder<T> b;
        if (describe) describe(b);
        info->fields = std::move(b.fields);
        info->methods = std::move(b.methods);
        return Insert(std::move(info));
    }

    const TypeInfo* Find(std::string_view name) const;
    const TypeInfo* Find(std::type_index type) const;
    /// The registered type of an object's dynamic type, or null.
    const TypeInfo* Of(const Object& object) const { return Find(std::type_index(typeid(object))); }
    std::vector<const TypeInfo*> All() const;

private:
    bool Insert(std::unique_ptr<TypeInfo> info);
    std::deque<std::unique_ptr<TypeInfo>> types_;
    std::unordered_map<std::string, const TypeInfo*> byName_;
    std::unordered_map<std::type_index, const TypeInfo*> byType_;
};

/// Writes every authored field of a registered object (debugging, round-trip checks).
Json WriteObject(const Object& object);

#define KL_CONCAT_INNER(a, b) a##b
#define KL_CONCAT(a, b) KL_CONCAT_INNER(a, b)

/// Registers T under NAME; the block that follows describes its fields through `b`.
/// Put it in the type's .cpp file, once.
/// Names are numbered by __COUNTER__, not the line, so files compiled together in a unity build
/// do not collide.
#define KL_REGISTER_TYPE(T, NAME) KL_REGISTER_TYPE_N(T, NAME, __COUNTER__)
#define KL_REGISTER_TYPE_N(T, NAME, N)                                           \
    static void KL_CONCAT(klDescribe_, N)(::kl::FieldBuilder<T> & b);            \
    [[maybe_unused]] static const bool KL_CONCAT(klRegistered_, N) =             \
        ::kl::TypeRegistry::Instance().Add<T>(NAME, &KL_CONCAT(klDescribe_, N)); \
    static void KL_CONCAT(klDescribe_, N)([[maybe_unused]] ::kl::FieldBuilder<T> & b)

}  // namespace kl
