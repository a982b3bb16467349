/*
 * Moves authored values between JSON and live objects, collecting problems as it goes instead of
 * throwing them. ReadFields matches each JSON key to a field description and calls that field's
 * reader, which may come back here for numbers, float lists, colours or nested records. A
 * ReadContext travels through these calls and holds the JSON pointer of the value being read, so a
 * message names its exact place. Event listeners take two steps: ReadCall parses the text and
 * resolves the target, then BindCall finds the receiver and method and makes the invoker.
 */
#include "platform/assets/Fields.h"

#include <cstdio>

#include "platform/assets/ContentPath.h"
#include "platform/assets/TypeRegistry.h"

namespace kl {

// With 7 errors and max 5 this gives five lines and then "(2 more)"; with no errors it gives an
// empty string.
std::string Diagnostics::Summary(size_t max) const {
    std::string out;
    for (size_t i = 0; i < errors_.size() && i < max; ++i) out += (i ? "\n" : "") + errors_[i].ToString();
    if (errors_.size() > max) out += "\n(" + std::to_string(errors_.size() - max) + " more)";
    return out;
}

// The base context has no document to search, so it fails with a reason, which callers pass on to
// Error. A context that can resolve references overrides this.
Object* ReadContext::ResolveRef(std::string_view ref, std::string& error) {
    error = "cannot resolve '" + std::string(ref) + "' here";
    return nullptr;
}

Object* ReadContext::LoadAsset(std::string_view contentPath, std::string& error) {
    error = "cannot load asset '" + std::string(contentPath) + "' here";
    return nullptr;
}

bool ReadContext::AssetExists(std::string_view contentPath, std::string& error) {
    // The path is checked before the file system is asked about it, and CheckPath supplies the
    // error text when it refuses.
    if (!Content::CheckPath(contentPath, error)) return false;
    if (Content::Exists(contentPath)) return true;
    error = "missing asset '" + std::string(contentPath) + "'";
    return false;
}

ReadContext::Key ReadContext::Push(std::string_view key) {
    // The length before the step is what Key's destructor cuts the path back to, so keys must end
    // in the reverse order of their making, as nested scopes do.
    const size_t length = path.size();
    path += '/';
    for (char c : key) {
        // JSON Pointer escaping: a bare '/' inside a key would look like another step. The key
        // "a/b~c" becomes "/a~1b~0c".
        if (c == '~')
            path += "~0";
        else if (c == '/')
            path += "~1";
        else
            path += c;
    }
    return Key(*this, length);
}

std::string KindOf(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "a list";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::number_float:
            return "a number with a fraction";
        // The library stores signed and unsigned integers as separate kinds, but an author sees no
        // difference.
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "a whole number";
        default:
            return "an unusual value";
    }
}

// Gives "Root/Child" for an object, "Root/Child:Type" for a component, the plain name for anything
// else and an empty string for null. The path is built from the object upwards, putting each
// parent's name in front.
std::string DescribeRef(const Object* target) {
    if (!target) return {};
    const GameObject* go = dynamic_cast<const GameObject*>(target);
    const auto* component = dynamic_cast<const Component*>(target);
    if (component) go = component->GetGameObject();
    if (!go) return std::string(target->Name());
    std::string path = go->name;
    for (const GameObject* p = go->Parent(); p; p = p->Parent()) path = p->name + "/" + path;
    if (component) {
        const TypeInfo* type = TypeRegistry::Instance().Of(*component);
        path += ":" + (type ? type->name : TypeNameOf(typeid(*component)));
    }
    return path;
}

namespace detail {

// The bounds are inclusive, and out is written only on success, so a caller's default survives a
// bad value.
bool ReadNumber(const Json& j, double& out, double lo, double hi, ReadContext& ctx) {
    if (!j.is_number()) {
        ctx.Error("expected a number, got " + KindOf(j));
        return false;
    }
    const double v = j.get<double>();
    if (!std::isfinite(v) || v < lo || v > hi) {
        ctx.Error("number " + j.dump() + " is out of range");
        return false;
    }
    out = v;
    return true;
}

bool ReadInteger(const Json& j, int64_t& out, int64_t lo, int64_t hi, ReadContext& ctx) {
    // A number written with a fraction part still passes if it is whole: 3.0 reads as 3, while 3.5
    // is refused.
    if (j.is_number_float()) {
        const double d = j.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && d >= double(lo) && d <= double(hi)) {
            out = static_cast<int64_t>(d);
            return true;
        }
        ctx.Error("expected a whole number, got " + j.dump());
        return false;
    }
    if (!j.is_number_integer()) {
        ctx.Error("expected a whole number, got " + KindOf(j));
        return false;
    }
    // Unsigned values are compared as uint64_t, because one above the int64_t maximum would turn
    // negative if fetched as int64_t and could pass the test. That branch skips lo, so lo must not
    // be above zero.
    if (j.is_number_unsigned() ? j.get<uint64_t>() > uint64_t(hi)
                               : (j.get<int64_t>() < lo || j.get<int64_t>() > hi)) {
        ctx.Error("number " + j.dump() + " is out of range");
        return false;
    }
    out = j.get<int64_t>();
    return true;
}

// The caller's buffer must hold maxCount floats. A false return can leave some of them already
// written, and count is set only on success.
bool ReadPlainFloats(const Json& j, float* out, size_t minCount, size_t maxCount, size_t* count) {
    constexpr double kMax = double(std::numeric_limits<float>::max());
    if (!j.is_array() || j.size() < minCount || j.size() > maxCount) return false;
    size_t read = 0;
    for (const Json& e : j) {
        if (!e.is_number()) return false;
        const double d = e.get<double>();
        if (!std::isfinite(d) || d < -kMax || d > kMax) return false;
        out[read++] = static_cast<float>(d);
    }
    if (count) *count = read;
    return true;
}

bool ReadFloats(const Json& j, float* out, size_t minCount, size_t maxCount, ReadContext& ctx,
                size_t* count) {
    // Plain numbers in range, as nearly every list is, are read without building a message or a
    // path: a road's points are thousands of these.
    if (ReadPlainFloats(j, out, minCount, maxCount, count)) return true;
    // The wording "3 or 4" fits only bounds that are equal or one apart.
    const std::string want = minCount == maxCount
                                 ? std::to_string(minCount)
                                 : std::to_string(minCount) + " or " + std::to_string(maxCount);
    if (!j.is_array() || j.size() < minCount || j.size() > maxCount) {
        ctx.Error("expected a list of " + want + " numbers, got " +
                  (j.is_array() ? std::to_string(j.size()) + " items" : KindOf(j)));
        return false;
    }
    // Reading goes on after a bad item so that each gets its own message: [1, "x", null] reports
    // at /1 and /2. The buffer is then only partly valid, so callers read into a temporary and
    // copy it on true.
    bool ok = true;
    for (size_t i = 0; i < j.size(); ++i) {
        auto key = ctx.Push(i);
        double d = 0;
        if (ReadNumber(j[i], d, -double(std::numeric_limits<float>::max()),
                       double(std::numeric_limits<float>::max()), ctx))
            out[i] = static_cast<float>(d);
        else
            ok = false;
    }
    if (count) *count = j.size();
    return ok;
}

// Each float widens to a JSON double, so 0.1f is written as 0.10000000149011612 and reads back as
// the same float.
Json Floats(const float* v, size_t n) {
    Json a = Json::array();
    for (size_t i = 0; i < n; ++i) a.push_back(v[i]);
    return a;
}

}  // namespace detail

void FieldTraits<Color>::Read(const Json& j, Color& c, ReadContext& ctx) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        // Alpha starts at 255, so "#RRGGBB" is opaque.
        unsigned v[4] = {0, 0, 0, 255};
        const bool shape = s.size() == 7 || s.size() == 9;
        // Testing the length first keeps s[0] from being looked at in an empty string.
        bool ok = shape && s[0] == '#';
        for (size_t i = 1; ok && i < s.size(); ++i) ok = std::isxdigit(static_cast<unsigned char>(s[i])) != 0;
        if (!ok) {
            ctx.Error("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got \"" + s + "\"");
            return;
        }
        // Takes two digits per channel: "#FF8000" gives 255, 128, 0 and leaves alpha alone. The
        // digit check above is what keeps stoul from throwing.
        for (size_t i = 0; i * 2 + 1 < s.size(); ++i) v[i] = std::stoul(s.substr(1 + i * 2, 2), nullptr, 16);
        c = Color::FromBytes(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]));
        return;
    }
    float v[4] = {0, 0, 0, 1};
    if (detail::ReadFloats(j, v, 3, 4, ctx)) c = Color(v[0], v[1], v[2], v[3]);
}

void ReadFields(const std::vector<FieldInfo>& fields, void* owner, const Json& j, ReadContext& ctx,
                std::string_view ownerName) {
    if (!j.is_object()) {
        ctx.Error("expected an object of fields, got " + KindOf(j));
        return;
    }
    // The JSON object keeps its keys sorted, so fields are read in key order, not in the order of
    // the file or of the descriptions. Setters with side effects must not rely on either.
    for (const auto& [key, value] : j.items()) {
        auto k = ctx.Push(key);
        const FieldInfo* field = nullptr;
        // There is no break, so if two descriptions share a name, the one added last is used.
        for (const auto& f : fields)
            if (f.name == key) field = &f;
        if (!field) {
            std::string known;
            for (const auto& f : fields) known += (known.empty() ? "" : ", ") + f.name;
            ctx.Error("unknown field '" + key + "' of " + std::string(ownerName) +
                      (known.empty() ? " (it has none)" : " (fields: " + known + ")"));
            // An unknown key is reported and skipped, and the remaining fields are still read.
            continue;
        }
        field->read(owner, value, ctx);
    }
}

Json WriteFields(const std::vector<FieldInfo>& fields, const void* owner) {
    Json out = Json::object();
    for (const auto& f : fields) out[f.name] = f.write(owner);
    return out;
}

// Both owners must be of the type the fields were described for, since the copiers cast the void
// pointers without a check.
void CopyFields(const std::vector<FieldInfo>& fields, const void* from, void* to, CopyContext& ctx) {
    for (const auto& f : fields) f.copy(from, to, ctx);
}

namespace detail {

// Keys are gathered first and the target is resolved after the loop, once the whole listener is
// known to be well formed. On false, call may be half filled and should be dropped.
bool ReadCall(const Json& j, PersistentCall& call, ReadContext& ctx) {
    if (!j.is_object()) {
        ctx.Error("expected a listener {\"target\", \"method\"}, got " + KindOf(j));
        return false;
    }
    bool ok = true;
    std::string targetText;
    for (const auto& [key, value] : j.items()) {
        auto k = ctx.Push(key);
        if (key == "target" || key == "component" || key == "method") {
            if (!value.is_string()) {
                ctx.Error("expected a string, got " + KindOf(value));
                ok = false;
                continue;
            }
            if (key == "target")
                targetText = value.get<std::string>();
            else if (key == "component")
                call.component = value.get<std::string>();
            else
                call.method = value.get<std::string>();
        } else if (key == "argument") {
            // Kept as raw JSON, because its type is known only when BindCall has found the method.
            call.argument = value;
            call.hasArgument = true;
        } else {
            ctx.Error("unknown key '" + key + "' of a listener (keys: target, component, method, argument)");
            ok = false;
        }
    }
    if (!ok) return false;
    if (targetText.empty() || call.method.empty()) {
        ctx.Error("a listener needs a \"target\" and a \"method\"");
        return false;
    }
    // Puts a resolving error at the listener's "target" key, whose own step ended with the loop.
    auto k = ctx.Push("target");
    std::string error;
    Object* target = ctx.ResolveRef(targetText, error);
    if (!target) {
        ctx.Error(error);
        return false;
    }
    call.target = target;
    return true;
}

// Used both on load and when Instantiate rebinds a copied listener. On false, out must not be
// used.
bool BindCall(const PersistentCall& call, const std::type_info* eventArg, ReadContext& ctx, BoundCall& out) {
    Object* target = call.target.Resolve();
    if (!target) {
        ctx.Error("the listener's target is gone");
        return false;
    }
    GameObject* go = dynamic_cast<GameObject*>(target);
    // A component target only leads to its object; call.component then decides which component
    // receives the call.
    if (auto* c = dynamic_cast<Component*>(target)) go = c->GetGameObject();
    const TypeRegistry& registry = TypeRegistry::Instance();
    const TypeInfo* type = nullptr;
    Object* receiver = nullptr;
    if (call.component.empty()) {
        type = registry.Find(std::type_index(typeid(GameObject)));
        receiver = go;
    } else {
        type = registry.Find(call.component);
        if (!type) {
            ctx.Error("unknown component type '" + call.component + "'");
            return false;
        }
        // A non-null result from toOwner serves as the type test, and the first matching component
        // wins.
        if (go)
            for (const auto& c : go->Components())
                if (!receiver && type->toOwner(c.get())) receiver = c.get();
        if (!receiver) {
            ctx.Error("'" + std::string(target->Name()) + "' has no " + call.component);
            return false;
        }
    }
    const MethodInfo* method = type ? type->FindMethod(call.method) : nullptr;
    if (!method) {
        std::string known;
        if (type)
            for (const auto& m : type->methods) known += (known.empty() ? "" : ", ") + m.name;
        ctx.Error("no callable method '" + call.method + "' on " +
                  (type ? type->name : std::string("that target")) +
                  (known.empty() ? "" : " (methods: " + known + ")"));
        return false;
    }
    // The binder of a method without parameters ignores any argument, so without this test an
    // authored one would be dropped silently.
    if (call.hasArgument && method->arity == 0) {
        ctx.Error("method '" + call.method + "' takes no argument");
        return false;
    }
    // Errors from reading the argument, or from an event value of the wrong type, are reported
    // under "argument".
    auto argKey = ctx.Push("argument");
    out.invoke = method->bind(call.hasArgument ? &call.argument : nullptr, eventArg, ctx);
    if (!out.invoke) return false;
    out.receiver = receiver;
    // The invoker casts a void pointer straight to the method's type, so the receiver must go
    // through toOwner before each call.
    out.toOwner = type->toOwner;
    return true;
}

Json WriteCall(const PersistentCall& call) {
    Json j = {{"target", DescribeRef(call.target.Resolve())}, {"method", call.method}};
    if (!call.component.empty()) j["component"] = call.component;
    // hasArgument tells an authored null, which is written, from no argument at all, which is left
    // out.
    if (call.hasArgument) j["argument"] = call.argument;
    return j;
}

}  // namespace detail
}  // namespace kl
