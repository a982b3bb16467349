#pragma once
/// Authored fields: how each value type is read from content, written back, and copied by
/// Instantiate. A type describes its fields once with a FieldBuilder (see TypeRegistry.h).

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/core/Events.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/math/Math.h"

namespace kl {

using Json = nlohmann::json;

/// A data object loaded from content (settings, catalogues…), shared by identity per content path.
class Asset : public Object {
public:
    std::string_view Name() const override { return name_; }
    /// The content path it was loaded from ("resources/Settings/AdSettings.json"), or "".
    const std::string& ContentPath() const { return path_; }

private:
    friend class AssetSystem;
    std::string name_;
    std::string path_;
};

/// A reference to content loaded on request through the asset system (a scene or a prefab).
struct AssetReference {
    std::string path;  // content path, "" when unset
    bool IsSet() const { return !path.empty(); }
    friend bool operator==(const AssetReference&, const AssetReference&) = default;
};

/// One problem in content: `file:json/path: message`.
struct ContentError {
    std::string file;
    std::string path;
    std::string message;
    std::string ToString() const { return file + ":" + (path.empty() ? "/" : path) + ": " + message; }
};

class Diagnostics {
public:
    void Add(std::string file, std::string path, std::string message) {
        errors_.push_back({std::move(file), std::move(path), std::move(message)});
    }
    void Append(const Diagnostics& other) {
        errors_.insert(errors_.end(), other.errors_.begin(), other.errors_.end());
    }
    bool Empty() const { return errors_.empty(); }
    const std::vector<ContentError>& Errors() const { return errors_; }
    /// The first few problems, one a line, for a failed load's reason.
    std::string Summary(size_t max = 5) const;

private:
    std::vector<ContentError> errors_;
};

/// Where a value being read sits (file, JSON pointer) and how references in it resolve.
class ReadContext {
public:
    explicit ReadContext(Diagnostics& diagnostics, std::string file = {})
        : diag(diagnostics), file(std::move(file)) {}
    virtual ~ReadContext() = default;

    /// An object or component of the document: "#id", "#id/Child/Path" or "Root/Child".
    virtual Object* ResolveRef(std::string_view ref, std::string& error);
    /// An asset by content path, loaded (once) through the asset cache.
    virtual Object* LoadAsset(std::string_view contentPath, std::string& error);
    /// Checks that an asset reference is a safe content path to an existing file.
    virtual bool AssetExists(std::string_view contentPath, std::string& error);

    void Error(std::string message) { diag.Add(file, path, std::move(message)); }

    class Key {
    public:
        Key(ReadContext& c, size_t length) : c_(c), length_(length) {}
        ~Key() { c_.path.resize(length_); }
        Key(const Key&) = delete;
        Key& operator=(const Key&) = delete;

    private:
        ReadContext& c_;
        size_t length_;
    };
    /// Appends a JSON pointer step until the returned key ends.
    [[nodiscard]] Key Push(std::string_view key);
    [[nodiscard]] Key Push(size_t index) {
        char digits[24];  // no string made per list item
        const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
        return Push(std::string_view(digits, size_t(end - digits)));
    }

    Diagnostics& diag;
    std::string file;
    std::string path;
};

/// Instantiate's map from originals to their copies (objects and components).
class CopyContext {
public:
    void Map(const Object* from, const Object* to) { remap_[from->Handle()] = to->Handle(); }
    /// The copy of a handle inside the copied hierarchy, or the handle itself when outside.
    ObjectHandle Remap(ObjectHandle h) const {
        auto it = remap_.find(h);
        return it == remap_.end() ? h : it->second;
    }

private:
    std::unordered_map<ObjectHandle, ObjectHandle, ObjectHandleHash> remap_;
};

/// How a reference is named when written out (debugging, round trips).
std::string DescribeRef(const Object* target);
/// A short name of a JSON value's kind for messages: "a string", "an array"…
std::string KindOf(const Json& j);

template <typename T>
struct FieldTraits;

// ---- enums -------------------------------------------------------------------------------------

template <typename E>
struct EnumEntry {
    const char* name;
    E value;
};
/// Specialise with KL_ENUM(Type, {"Name", Type::Name}, …) at namespace scope.
template <typename E>
struct EnumTraits;

#define KL_ENUM(E, ...)                                              \
    template <>                                                      \
    struct kl::EnumTraits<E> {                                       \
        static std::span<const kl::EnumEntry<E>> Entries() {         \
            static const kl::EnumEntry<E> entries[] = {__VA_ARGS__}; \
            return entries;                                          \
        }                                                            \
    }

template <typename T>
concept DescribedEnum = std::is_enum_v<T> && requires {
    EnumTraits<T>::Entries();
};

/// The name a described enumeration gives `value`, or `fallback` for a value it does not list.
template <DescribedEnum E>
std::string_view EnumName(E value, std::string_view fallback = "Unknown") {
    for (const auto& e : EnumTraits<E>::Entries())
        if (e.value == value) return e.name;
    return fallback;
}

template <typename T>
class FieldBuilder;

/// A plain record (a struct of authored values) declares `static void Describe(FieldBuilder<T>&)`.
template <typename T>
concept DescribedRecord = std::is_class_v<T> && requires(FieldBuilder<T>& b) {
    T::Describe(b);
};

// ---- field and method descriptions ---------------------------------------------------------------

struct FieldInfo {
    std::string name;
    std::string typeName;
    std::function<void(void* owner, const Json&, ReadContext&)> read;
    std::function<Json(const void* owner)> write;
    std::function<void(const void* from, void* to, CopyContext&)> copy;
};

/// A call made by an authored listener: `owner` is the target, `eventArg` the event's value (if any).
using MethodInvoker = std::function<void(void* owner, const void* eventArg)>;

struct MethodInfo {
    std::string name;
    int arity = 0;
    std::string argTypeName;
    /// Binds a call: with an authored argument, or passing the event's own value (same type only).
    /// Returns an empty invoker and reports through ctx when they do not fit.
    std::function<MethodInvoker(const Json* argument, const std::type_info* eventArg, ReadContext& ctx)> bind;
};

namespace detail {
template <typename C, typename B>
void* Upcast(void* owner) {
    return static_cast<B*>(static_cast<C*>(owner));
}
}  // namespace detail

template <typename C>
class FieldBuilder {
public:
    /// An authored member (of C or of a base of C); its constructor default stands until content sets it.
    template <typename M, typename B>
    requires std::is_base_of_v<B, C> FieldBuilder& Field(std::string name, M B::*member) {
        FieldInfo f;
        f.name = std::move(name);
        f.typeName = FieldTraits<M>::Name();
        f.read = [member](void* o, const Json& j, ReadContext& ctx) {
            FieldTraits<M>::Read(j, static_cast<C*>(o)->*member, ctx);
        };
        f.write = [member](const void* o) {
            return FieldTraits<M>::Write(static_cast<const C*>(o)->*member);
        };
        f.copy = [member](const void* from, void* to, CopyContext& ctx) {
            FieldTraits<M>::Copy(static_cast<const C*>(from)->*member, static_cast<C*>(to)->*member, ctx);
        };
        fields.push_back(std::move(f));
        return *this;
    }

    /// An authored member with a rule on its value, run once it is read without errors, at load and
    /// by validate alike: the rule reports what is wrong through `ctx` (at the field; `ctx.Push`
    /// points inside it), which fails the load. Rules live with the type they guard.
    template <typename M, typename B>
    requires std::is_base_of_v<B, C> FieldBuilder& Field(
        std::string name, M B::*member, std::type_identity_t<void (*)(const M&, ReadContext&)> rule) {
        Field(std::move(name), member);
        fields.back().read = [member, rule](void* o, const Json& j, ReadContext& ctx) {
            M& value = static_cast<C*>(o)->*member;
            const size_t before = ctx.diag.Errors().size();
            FieldTraits<M>::Read(j, value, ctx);
            if (ctx.diag.Errors().size() == before) rule(value, ctx);
        };
        return *this;
    }

    /// An authored value behind a getter and setter (placement, values with side effects).
    template <typename V, typename S, typename B>
    requires std::is_base_of_v<B, C> FieldBuilder& Property(std::string name, V (B::*get)() const,
                                                            void (B::*set)(S)) {
        using Value = std::decay_t<V>;
        FieldInfo f;
        f.name = std::move(name);
        f.typeName = FieldTraits<Value>::Name();
        f.read = [get, set](void* o, const Json& j, ReadContext& ctx) {
            C* c = static_cast<C*>(o);
            Value v = (c->*get)();
            const size_t before = ctx.diag.Errors().size();
            FieldTraits<Value>::Read(j, v, ctx);
            if (ctx.diag.Errors().size() == before) (c->*set)(v);
        };
        f.write = [get](const void* o) {
            return FieldTraits<Value>::Write((static_cast<const C*>(o)->*get)());
        };
        f.copy = [get, set](const void* from, void* to, CopyContext& ctx) {
            Value v = (static_cast<C*>(to)->*get)();
            FieldTraits<Value>::Copy((static_cast<const C*>(from)->*get)(), v, ctx);
            (static_cast<C*>(to)->*set)(v);
        };
        fields.push_back(std::move(f));
        return *this;
    }

    /// A method that authored event listeners may call: no argument or one.
    template <typename B>
    requires std::is_base_of_v<B, C> FieldBuilder& Method(std::string name, void (B::*method)()) {
        MethodInfo m;
        m.name = std::move(name);
        m.bind = [method](const Json*, const std::type_info*, ReadContext&) -> MethodInvoker {
            return [method](void* o, const void*) { (static_cast<C*>(o)->*method)(); };
        };
        methods.push_back(std::move(m));
        return *this;
    }
    template <typename A, typename B>
    requires std::is_base_of_v<B, C> FieldBuilder& Method(std::string name, void (B::*method)(A)) {
        using Arg = std::decay_t<A>;
        MethodInfo m;
        m.name = std::move(name);
        m.arity = 1;
        m.argTypeName = FieldTraits<Arg>::Name();
        m.bind = [method](const Json* argument, const std::type_info* eventArg,
                          ReadContext& ctx) -> MethodInvoker {
            if (argument) {
                Arg value{};
                const size_t before = ctx.diag.Errors().size();
                FieldTraits<Arg>::Read(*argument, value, ctx);
                if (ctx.diag.Errors().size() != before) return {};
                return [method, value](void* o, const void*) { (static_cast<C*>(o)->*method)(value); };
            }
            if (!eventArg || *eventArg != typeid(Arg)) {
                ctx.Error("method takes " + FieldTraits<Arg>::Name() +
                          " but the event passes none of that type: give an \"argument\"");
                return {};
            }
            return [method](void* o, const void* a) {
                (static_cast<C*>(o)->*method)(*static_cast<const Arg*>(a));
            };
        };
        methods.push_back(std::move(m));
        return *this;
    }

    /// Takes in the fields and methods a base class declares with `static void Describe(FieldBuilder<B>&)`
    /// (a component base too; its Describe may include its own base). B must declare its own Describe:
    /// one inherited from further up would describe the wrong type.
    template <typename B>
    requires(std::is_base_of_v<B, C> && !std::is_same_v<B, C> && DescribedRecord<B>) FieldBuilder& Include() {
        FieldBuilder<B> base;
        B::Describe(base);
        for (auto& f : base.fields) {
            FieldInfo g = f;
            g.read = [r = f.read](void* o, const Json& j, ReadContext& ctx) {
                r(detail::Upcast<C, B>(o), j, ctx);
            };
            g.write = [w = f.write](const void* o) { return w(detail::Upcast<C, B>(const_cast<void*>(o))); };
            g.copy = [c = f.copy](const void* from, void* to, CopyContext& ctx) {
                c(detail::Upcast<C, B>(const_cast<void*>(from)), detail::Upcast<C, B>(to), ctx);
            };
            fields.push_back(std::move(g));
        }
        for (auto& m : base.methods) {
            MethodInfo n = m;
            n.bind = [b = m.bind](const Json* a, const std::type_info* e, ReadContext& ctx) -> MethodInvoker {
                MethodInvoker inner = b(a, e, ctx);
                if (!inner) return {};
                return [inner](void* o, const void* arg) { inner(detail::Upcast<C, B>(o), arg); };
            };
            methods.push_back(std::move(n));
        }
        return *this;
    }

    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
};

/// Reads a JSON object into an owner's fields: unknown keys are errors, absent ones keep defaults.
void ReadFields(const std::vector<FieldInfo>& fields, void* owner, const Json& j, ReadContext& ctx,
                std::string_view ownerName);
Json WriteFields(const std::vector<FieldInfo>& fields, const void* owner);
void CopyFields(const std::vector<FieldInfo>& fields, const void* from, void* to, CopyContext& ctx);

// ---- value types --------------------------------------------------------------------------------

namespace detail {
bool ReadNumber(const Json& j, double& out, double lo, double hi, ReadContext& ctx);
bool ReadInteger(const Json& j, int64_t& out, int64_t lo, int64_t hi, ReadContext& ctx);
bool ReadFloats(const Json& j, float* out, size_t minCount, size_t maxCount, ReadContext& ctx,
                size_t* count = nullptr);
/// ReadFloats for a list of plain numbers in range only: false, saying nothing, for anything else.
bool ReadPlainFloats(const Json& j, float* out, size_t minCount, size_t maxCount, size_t* count = nullptr);
template <typename T>
inline constexpr bool kIsFloatVector = false;
template <int N>
inline constexpr bool kIsFloatVector<glm::vec<N, float, glm::defaultp>> = true;
Json Floats(const float* v, size_t n);
}  // namespace detail

template <typename T>
struct CopyByValue {
    static void Copy(const T& from, T& to, CopyContext&) { to = from; }
};

template <>
struct FieldTraits<bool> : CopyByValue<bool> {
    static std::string Name() { return "bool"; }
    static void Read(const Json& j, bool& v, ReadContext& ctx) {
        if (j.is_boolean())
            v = j.get<bool>();
        else
            ctx.Error("expected true or false, got " + KindOf(j));
    }
    static Json Write(bool v) { return v; }
};

template <typename I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct FieldTraits<I> : CopyByValue<I> {
    static std::string Name() { return sizeof(I) > 4 ? "long" : "int"; }
    static void Read(const Json& j, I& v, ReadContext& ctx) {
        int64_t x = 0;
        if (detail::ReadInteger(j, x, std::numeric_limits<I>::min(), int64_t(std::numeric_limits<I>::max()),
                                ctx))
            v = static_cast<I>(x);
    }
    static Json Write(I v) { return v; }
};

template <typename F>
requires std::is_floating_point_v<F>
struct FieldTraits<F> : CopyByValue<F> {
    static std::string Name() { return sizeof(F) > 4 ? "double" : "float"; }
    static void Read(const Json& j, F& v, ReadContext& ctx) {
        double x = 0;
        if (detail::ReadNumber(j, x, -double(std::numeric_limits<F>::max()),
                               double(std::numeric_limits<F>::max()), ctx))
            v = static_cast<F>(x);
    }
    static Json Write(F v) { return v; }
};

template <>
struct FieldTraits<std::string> : CopyByValue<std::string> {
    static std::string Name() { return "string"; }
    static void Read(const Json& j, std::string& v, ReadContext& ctx) {
        if (j.is_string())
            v = j.get<std::string>();
        else
            ctx.Error("expected a string, got " + KindOf(j));
    }
    static Json Write(const std::string& v) { return v; }
};

template <int N>
struct FieldTraits<glm::vec<N, float, glm::defaultp>> : CopyByValue<glm::vec<N, float, glm::defaultp>> {
    using V = glm::vec<N, float, glm::defaultp>;
    static std::string Name() { return "vector" + std::to_string(N); }
    static void Read(const Json& j, V& v, ReadContext& ctx) {
        V tmp;
        if (detail::ReadFloats(j, &tmp[0], N, N, ctx)) v = tmp;
    }
    static Json Write(const V& v) { return detail::Floats(&v[0], N); }
};

/// Rotations are authored as Euler angles in degrees, [x, y, z].
template <>
struct FieldTraits<Quaternion> : CopyByValue<Quaternion> {
    static std::string Name() { return "rotation"; }
    static void Read(const Json& j, Quaternion& q, ReadContext& ctx) {
        Vector3 e;
        if (detail::ReadFloats(j, &e[0], 3, 3, ctx)) q = Quat::Euler(e);
    }
    static Json Write(const Quaternion& q) {
        const Vector3 e = Quat::ToEuler(q);
        return detail::Floats(&e[0], 3);
    }
};

/// Colours: [r, g, b] or [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
template <>
struct FieldTraits<Color> : CopyByValue<Color> {
    static std::string Name() { return "colour"; }
    static void Read(const Json& j, Color& c, ReadContext& ctx);
    static Json Write(const Color& c) {
        const float v[4] = {c.r, c.g, c.b, c.a};
        return detail::Floats(v, 4);
    }
};

template <DescribedEnum E>
struct FieldTraits<E> : CopyByValue<E> {
    static std::string Name() { return "enum " + TypeNameOf(typeid(E)); }
    static void Read(const Json& j, E& v, ReadContext& ctx) {
        const auto entries = EnumTraits<E>::Entries();
        if (j.is_string()) {
            for (const auto& e : entries)
                if (j.get_ref<const std::string&>() == e.name) {
                    v = e.value;
                    return;
                }
        } else if (j.is_number_integer()) {
            for (const auto& e : entries)
                if (j.get<int64_t>() == static_cast<int64_t>(e.value)) {
                    v = e.value;
                    return;
                }
        } else {
            ctx.Error("expected a name of " + Name() + ", got " + KindOf(j));
            return;
        }
        std::string names;
        for (const auto& e : entries) names += (names.empty() ? "" : ", ") + std::string(e.name);
        ctx.Error("'" + (j.is_string() ? j.get<std::string>() : j.dump()) + "' is not one of " + names);
    }
    static Json Write(E v) {
        for (const auto& e : EnumTraits<E>::Entries())
            if (e.value == v) return e.name;
        return static_cast<int64_t>(v);
    }
};

template <typename T>
struct FieldTraits<Ref<T>> {
    static std::string Name() { return "Ref<" + TypeNameOf(typeid(T)) + ">"; }
    static void Read(const Json& j, Ref<T>& r, ReadContext& ctx) {
        if (j.is_null()) {
            r = nullptr;
            return;
        }
        if (!j.is_string()) {
            ctx.Error("expected a reference (a string) or null, got " + KindOf(j));
            return;
        }
        const std::string& text = j.get_ref<const std::string&>();
        std::string error;
        // Asset types always name content; an object or component may name a prefab by its path.
        const bool isAsset = std::is_base_of_v<Asset, T> || (text.ends_with(".json") && text.front() != '#');
        Object* o = isAsset ? ctx.LoadAsset(text, error) : ctx.ResolveRef(text, error);
        if (!o) {
            ctx.Error(error);
            return;
        }
        T* target = Convert(o);
        if (!target) {
            if constexpr (std::is_base_of_v<Component, T>)
                ctx.Error("'" + text + "' ('" + std::string(o->Name()) + "') has no " +
                          TypeNameOf(typeid(T)));
            else
                ctx.Error("'" + text + "' is " + TypeNameOf(typeid(*o)) + " '" + std::string(o->Name()) +
                          "', not " + TypeNameOf(typeid(T)));
            return;
        }
        r = target;
    }
    static Json Write(const Ref<T>& r) {
        if (!r) return nullptr;
        return DescribeRef(r.Resolve());
    }
    static void Copy(const Ref<T>& from, Ref<T>& to, CopyContext& ctx) {
        to = Ref<T>::FromHandle(ctx.Remap(from.Handle()));
    }
    // A reference to an object stands for the object's first component of the wanted type, and a
    // reference to a component for its object, as authors expect.
    static T* Convert(Object* o) {
        if (T* t = dynamic_cast<T*>(o)) return t;
        if constexpr (std::is_same_v<T, GameObject>) {
            if (auto* c = dynamic_cast<Component*>(o)) return c->GetGameObject();
        } else if constexpr (!std::is_base_of_v<Asset, T>) {
            GameObject* go = dynamic_cast<GameObject*>(o);
            if (!go)
                if (auto* c = dynamic_cast<Component*>(o)) go = c->GetGameObject();
            if (go)
                for (const auto& c : go->Components())
                    if (T* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }
};

template <>
struct FieldTraits<AssetReference> : CopyByValue<AssetReference> {
    static std::string Name() { return "asset reference"; }
    static void Read(const Json& j, AssetReference& a, ReadContext& ctx) {
        if (j.is_null()) {
            a = {};
            return;
        }
        if (!j.is_string()) {
            ctx.Error("expected a content path (a string) or null, got " + KindOf(j));
            return;
        }
        std::string error;
        if (!ctx.AssetExists(j.get<std::string>(), error)) {
            ctx.Error(error);
            return;
        }
        a.path = j.get<std::string>();
    }
    static Json Write(const AssetReference& a) { return a.IsSet() ? Json(a.path) : Json(nullptr); }
};

template <typename T>
struct FieldTraits<std::vector<T>> {
    static std::string Name() { return "list<" + FieldTraits<T>::Name() + ">"; }
    static void Read(const Json& j, std::vector<T>& v, ReadContext& ctx) {
        if (!j.is_array()) {
            ctx.Error("expected a list, got " + KindOf(j));
            return;
        }
        std::vector<T> out(j.size());
        if constexpr (detail::kIsFloatVector<T>) {
            // Points of a road or a path: thousands, nearly always plain, read straight; a list
            // with anything else in it is read item by item below, with its messages.
            size_t i = 0;
            while (i < j.size() && detail::ReadPlainFloats(j[i], &out[i][0], T::length(), T::length())) ++i;
            if (i == j.size()) {
                v = std::move(out);
                return;
            }
        }
        for (size_t i = 0; i < j.size(); ++i) {
            auto key = ctx.Push(i);
            if constexpr (std::is_same_v<T, bool>) {
                bool b = false;
                FieldTraits<bool>::Read(j[i], b, ctx);
                out[i] = b;
            } else {
                FieldTraits<T>::Read(j[i], out[i], ctx);
            }
        }
        v = std::move(out);
    }
    static Json Write(const std::vector<T>& v) {
        Json a = Json::array();
        for (size_t i = 0; i < v.size(); ++i) a.push_back(FieldTraits<T>::Write(v[i]));
        return a;
    }
    static void Copy(const std::vector<T>& from, std::vector<T>& to, CopyContext& ctx) {
        std::vector<T> out(from.size());
        for (size_t i = 0; i < from.size(); ++i) {
            if constexpr (std::is_same_v<T, bool>) {
                out[i] = bool(from[i]);
            } else {
                FieldTraits<T>::Copy(from[i], out[i], ctx);
            }
        }
        to = std::move(out);
    }
};

template <DescribedRecord T>
struct FieldTraits<T> {
    static const FieldBuilder<T>& Description() {
        static const FieldBuilder<T> b = [] {
            FieldBuilder<T> d;
            T::Describe(d);
            return d;
        }();
        return b;
    }
    static std::string Name() { return TypeNameOf(typeid(T)); }
    static void Read(const Json& j, T& v, ReadContext& ctx) {
        ReadFields(Description().fields, &v, j, ctx, Name());
    }
    static Json Write(const T& v) { return WriteFields(Description().fields, &v); }
    static void Copy(const T& from, T& to, CopyContext& ctx) {
        CopyFields(Description().fields, &from, &to, ctx);
    }
};

// ---- authored event lists -------------------------------------------------------------------------

/// One authored listener as written: {"target": "#id", "component": "Type", "method": "Name",
/// "argument": value}. Without "component" the method is one of the target object's own.
struct PersistentCall {
    Ref<Object> target;
    std::string component;
    std::string method;
    Json argument;
    bool hasArgument = false;
};

namespace detail {
/// Finds the receiver and the method of a call and binds it; reports what does not fit.
struct BoundCall {
    Ref<Object> receiver;
    std::function<void*(Object*)> toOwner;
    MethodInvoker invoke;
};
bool BindCall(const PersistentCall& call, const std::type_info* eventArg, ReadContext& ctx, BoundCall& out);
bool ReadCall(const Json& j, PersistentCall& call, ReadContext& ctx);
Json WriteCall(const PersistentCall& call);
}  // namespace detail

template <typename... Args>
struct FieldTraits<AuthoredEvent<Args...>> {
    static_assert(sizeof...(Args) <= 1, "authored events pass no value or one");

    static std::string Name() { return "event"; }
    static void Read(const Json& j, AuthoredEvent<Args...>& e, ReadContext& ctx) {
        if (!j.is_array()) {
            ctx.Error("expected a list of listeners, got " + KindOf(j));
            return;
        }
        e.ClearPersistentListeners();
        for (size_t i = 0; i < j.size(); ++i) {
            auto key = ctx.Push(i);
            auto call = std::make_shared<PersistentCall>();
            if (detail::ReadCall(j[i], *call, ctx)) Bind(e, std::move(call), ctx);
        }
    }
    static Json Write(const AuthoredEvent<Args...>& e) {
        Json a = Json::array();
        for (const auto& c : e.PersistentCalls())
            if (c) a.push_back(detail::WriteCall(*c));
        return a;
    }
    static void Copy(const AuthoredEvent<Args...>& from, AuthoredEvent<Args...>& to, CopyContext& ctx) {
        to.ClearPersistentListeners();
        Diagnostics diag;
        ReadContext rebind(diag, "(copy)");
        for (const auto& c : from.PersistentCalls()) {
            if (!c) continue;
            auto call = std::make_shared<PersistentCall>(*c);
            call->target = Ref<Object>::FromHandle(ctx.Remap(c->target.Handle()));
            Bind(to, std::move(call), rebind);
        }
        for (const auto& e : diag.Errors()) Log::Warning("Instantiate: listener not copied: {}", e.message);
    }

private:
    static void Bind(AuthoredEvent<Args...>& e, std::shared_ptr<PersistentCall> call, ReadContext& ctx) {
        const std::type_info* eventArg = nullptr;
        if constexpr (sizeof...(Args) == 1)
            eventArg = &typeid(std::tuple_element_t<0, std::tuple<std::decay_t<Args>...>>);
        detail::BoundCall bound;
        if (!detail::BindCall(*call, eventArg, ctx, bound)) return;
        e.AddPersistentListener(
            [bound](Args... args) {
                Object* o = bound.receiver.Resolve();
                if (!o)
                    return;  // the target is gone: the listener does nothing, as a missing reference would
                void* owner = bound.toOwner(o);
                if constexpr (sizeof...(Args) == 1) {
                    const void* arg = nullptr;
                    ((arg = &args), ...);
                    bound.invoke(owner, arg);
                } else {
                    bound.invoke(owner, nullptr);
                }
            },
            std::move(call));
    }
};

}  // namespace kl
