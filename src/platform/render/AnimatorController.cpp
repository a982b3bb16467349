/*
 * Turns controller JSON into an AnimatorController whose states, clips, parameters and bindings
 * refer to each other by index. ParseAnimatorController parses the text, then a ControllerReader
 * walks the document, checks it and fills out_, the result its methods share. Parameters and clips
 * are read before states, and state names before state bodies, because names become indexes as
 * soon as they are met. The first error throws with the source and JSON path and ends the load
 * with a message in place of a controller, so Animator uses the indexes without checking them
 * again.
 */
#include "platform/render/AnimatorController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace kl {

// Also runs on a half-built controller, where the reader takes -1 to mean that the name is still
// free.
int AnimatorController::FindState(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

int AnimatorController::FindParameter(std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

// Null means either an index out of range or a state without a clip, and callers treat both alike.
// The pointer leads into clips, so it holds as long as the controller is kept and that list is
// unchanged.
const AnimationClip* AnimatorController::StateClip(int state) const {
    if (state < 0 || state >= static_cast<int>(states.size())) return nullptr;
    const int clip = states[state].clip;
    return clip >= 0 ? &clips[clip] : nullptr;
}

// A state without a clip counts as 1 s long, so its normalised time is plain seconds: at speed 1,
// an exit time of 2 is met after 2 s. It also gives Animator a divisor that is not zero.
float AnimatorController::StateLength(int state) const {
    const AnimationClip* clip = StateClip(state);
    return clip ? clip->length : 1.0f;
}

namespace {

using Json = nlohmann::json;

// A type of its own lets the caller tell these errors, which already name source and path, from
// the JSON library's, which still need the source put in front.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Walks the document keeping the JSON path of where it is, so that every error can name it.
class ControllerReader {
public:
    explicit ControllerReader(std::string_view source) { out_.source = std::string(source); }

    // The order of steps is fixed here, so the order of fields in the document does not matter.
    // States look up clips and parameters, transitions look up states, and the default state is
    // looked up once the names are in.
    AnimatorController Read(const Json& root) {
        Expect(root, Json::value_t::object, "an object");
        AllowOnly(root, "", {"parameters", "clips", "states", "defaultState", "anyStateTransitions"});
        if (root.contains("parameters")) ReadParameters(root["parameters"], "/parameters");
        if (root.contains("clips")) ReadClips(root["clips"], "/clips");
        if (!root.contains("states")) Fail("", "a controller needs \"states\"");
        const Json& states = root["states"];
        Expect(states, Json::value_t::array, "an array", "/states");
        if (states.empty()) Fail("/states", "a controller needs at least one state");
        // Names first: transitions may point at states further down.
        for (size_t i = 0; i < states.size(); ++i) {
            const std::string at = fmt::format("/states/{}", i);
            Expect(states[i], Json::value_t::object, "an object", at);
            AnimatorState s;
            s.name = String(states[i], "name", at, true);
            if (out_.FindState(s.name) >= 0)
                Fail(at + "/name", fmt::format("duplicate state \"{}\"", s.name));
            out_.states.push_back(std::move(s));
        }
        // The list has its final length now, so the reference given to ReadState stays valid while
        // the entry is filled.
        for (size_t i = 0; i < states.size(); ++i)
            ReadState(states[i], fmt::format("/states/{}", i), out_.states[i]);
        if (root.contains("defaultState")) {
            const std::string name = String(root, "defaultState", "", true);
            out_.defaultState = out_.FindState(name);
            if (out_.defaultState < 0) Fail("/defaultState", fmt::format("no state named \"{}\"", name));
        }
        if (root.contains("anyStateTransitions")) {
            const Json& list = root["anyStateTransitions"];
            Expect(list, Json::value_t::array, "an array", "/anyStateTransitions");
            for (size_t i = 0; i < list.size(); ++i)
                out_.anyStateTransitions.push_back(
                    ReadTransition(list[i], fmt::format("/anyStateTransitions/{}", i), true));
        }
        // A plain return would copy a member. The move empties out_, so one reader serves one
        // document.
        return std::move(out_);
    }

private:
    // Builds messages such as: hero.json: /states/2/transitions/0/to: no state named "Run". An
    // empty path stands for the document root and is shown as "/". Being noreturn, it lets callers
    // carry on below as if the check had passed.
    [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
        throw ParseError(fmt::format("{}: {}: {}", out_.source, path.empty() ? "/" : path, what));
    }

    void Expect(const Json& j, Json::value_t type, const char* what, const std::string& path = "") const {
        const bool ok = type == Json::value_t::number_float ? j.is_number() : j.type() == type;
        if (!ok) Fail(path, fmt::format("expected {}, found {}", what, j.type_name()));
    }

    // Unknown fields are refused: a misspelt one would otherwise be dropped without a word.
    void AllowOnly(const Json& obj, const std::string& path, std::initializer_list<const char*> names) const {
        // Keys exist on objects alone, so callers run Expect first. A misspelt "lenght" in clip
        // "walk" is reported at /clips/walk/lenght.
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            const bool known =
                std::any_of(names.begin(), names.end(), [&](const char* n) { return it.key() == n; });
            if (!known) Fail(path + "/" + it.key(), "unknown field");
        }
    }

    // An optional field that is missing reads as an empty string, the same as one written as "",
    // so callers test for empty: "clip": "" means no clip. A present field of the wrong type fails
    // even when it is optional, and a required one may not be empty.
    std::string String(const Json& obj, const char* key, const std::string& path, bool required) const {
        if (!obj.contains(key)) {
            if (required) Fail(path, fmt::format("missing \"{}\"", key));
            return {};
        }
        const Json& v = obj[key];
        if (!v.is_string()) Fail(path + "/" + key, fmt::format("expected a string, found {}", v.type_name()));
        std::string s = v.get<std::string>();
        if (required && s.empty()) Fail(path + "/" + key, "must not be empty");
        return s;
    }

    // The fallback covers a missing field alone; a field that is present but not a number, or out
    // of range, still fails.
    float Number(const Json& obj, const char* key, const std::string& path, float fallback) const {
        if (!obj.contains(key)) return fallback;
        const Json& v = obj[key];
        return ToFloat(v, path + "/" + key);
    }

    // Numbers beyond a float's range would not survive the conversion.
    float ToFloat(const Json& v, const std::string& at) const {
        if (!v.is_number()) Fail(at, fmt::format("expected a number, found {}", v.type_name()));
        const double d = v.get<double>();
        // The bound lies a little below the largest float, about 3.4e38. The negated form also
        // refuses NaN, for which the comparison is false.
        if (!(std::fabs(d) <= 3.0e38)) Fail(at, "number out of range");
        return static_cast<float>(d);
    }

    bool Bool(const Json& obj, const char* key, const std::string& path, bool fallback) const {
        if (!obj.contains(key)) return fallback;
        const Json& v = obj[key];
        if (!v.is_boolean())
            Fail(path + "/" + key, fmt::format("expected true or false, found {}", v.type_name()));
        return v.get<bool>();
    }

    void ReadParameters(const Json& list, const std::string& path) {
        Expect(list, Json::value_t::array, "an array", path);
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string at = fmt::format("{}/{}", path, i);
            const Json& p = list[i];
            Expect(p, Json::value_t::object, "an object", at);
            AllowOnly(p, at, {"name", "type", "default"});
            AnimatorParameter param;
            param.name = String(p, "name", at, true);
            if (out_.FindParameter(param.name) >= 0)
                Fail(at + "/name", fmt::format("duplicate parameter \"{}\"", param.name));
            const std::string type = String(p, "type", at, true);
            if (type == "bool") {
                param.type = AnimatorParameterType::Bool;
                param.defaultBool = Bool(p, "default", at, false);
            } else if (type == "float") {
                param.type = AnimatorParameterType::Float;
                param.defaultFloat = Number(p, "default", at, 0);
            } else if (type == "int") {
                param.type = AnimatorParameterType::Int;
                // Judged by how the number is written: 2 passes, while 2.5 and also 2.0 are
                // refused.
                if (p.contains("default") && !p["default"].is_number_integer())
                    Fail(at + "/default", "expected a whole number");
                param.defaultInt = p.value("default", 0);
            } else if (type == "trigger") {
                param.type = AnimatorParameterType::Trigger;
                if (p.contains("default")) Fail(at + "/default", "a trigger has no default");
            } else {
                Fail(at + "/type",
                     fmt::format("unknown parameter type \"{}\" (bool, float, int or trigger)", type));
            }
            out_.parameters.push_back(std::move(param));
        }
    }

    // Clips are keyed by name, so they need no duplicate check. The JSON library keeps object keys
    // sorted, so clip indexes follow the names and not the order in the text.
    void ReadClips(const Json& clips, const std::string& path) {
        Expect(clips, Json::value_t::object, "an object of named clips", path);
        for (auto it = clips.begin(); it != clips.end(); ++it) {
            const std::string at = path + "/" + it.key();
            const Json& c = it.value();
            Expect(c, Json::value_t::object, "an object", at);
            AllowOnly(c, at, {"length", "loop", "curves"});
            AnimationClip clip;
            clip.name = it.key();
            clip.loop = Bool(c, "loop", at, false);
            float lastKey = 0;
            if (c.contains("curves")) {
                const Json& curves = c["curves"];
                Expect(curves, Json::value_t::array, "an array", at + "/curves");
                for (size_t i = 0; i < curves.size(); ++i) {
                    clip.curves.push_back(ReadCurve(curves[i], fmt::format("{}/curves/{}", at, i)));
                    // Each curve has at least one key and its last key is the latest, so this
                    // gathers the end of the longest curve: curves ending at 0.5 and 2 give 2.
                    lastKey = std::max(lastKey, clip.curves.back().keys.back().time);
                }
            }
            // Without a length the clip lasts until its last key (1 s for a pose held still).
            clip.length = Number(c, "length", at, lastKey > 0 ? lastKey : 1.0f);
            // Animator divides by the length, so zero cannot be let through. A length before the
            // last key is accepted: a clip of length 1 with a key at 2 moves towards that key
            // without reaching it.
            if (!(clip.length > 0)) Fail(at + "/length", "must be greater than 0");
            out_.clips.push_back(std::move(clip));
        }
    }

    // False means that the name belongs to no transform or object property, which sends ReadCurve
    // on to the component types; out is then left as it was.
    static bool ParseProperty(const std::string& name, AnimatedProperty& out) {
        static const std::pair<const char*, AnimatedProperty> table[] = {
            {"localPosition", AnimatedProperty::LocalPosition},
            {"localEulerAngles", AnimatedProperty::LocalEulerAngles},
            {"localScale", AnimatedProperty::LocalScale},
            {"active", AnimatedProperty::Active},
        };
        for (const auto& [n, p] : table)
            if (name == n) {
                out = p;
                return true;
            }
        return false;
    }

    // The property name decides what is driven. A built-in one fixes its own type and refuses a
    // "type" field; another needs "color" or "float" and its name goes into the binding for the
    // sinks. Interpolation and keys follow, since reading a key's value depends on the property
    // found.
    AnimationCurve ReadCurve(const Json& c, const std::string& at) {
        Expect(c, Json::value_t::object, "an object", at);
        AllowOnly(c, at, {"path", "property", "type", "interpolation", "keys"});
        AnimationBinding binding;
        binding.path = String(c, "path", at, false);
        const std::string property = String(c, "property", at, true);
        const std::string type = String(c, "type", at, false);
        if (ParseProperty(property, binding.property)) {
            if (!type.empty()) Fail(at + "/type", fmt::format("\"{}\" has a fixed type", property));
        } else if (type == "color") {
            binding.property = AnimatedProperty::Color;
            binding.name = property;
        } else if (type == "float") {
            binding.property = AnimatedProperty::Float;
            binding.name = property;
        } else {
            Fail(at + "/property",
                 fmt::format("unknown property \"{}\" (localPosition, localEulerAngles, localScale, active, "
                             "or a component property with \"type\": \"color\" or \"float\")",
                             property));
        }

        AnimationCurve curve;
        curve.binding = BindingIndex(binding);
        const std::string interpolation = String(c, "interpolation", at, false);
        if (interpolation.empty() || interpolation == "linear") {
            curve.interpolation = KeyInterpolation::Linear;
        } else if (interpolation == "step") {
            curve.interpolation = KeyInterpolation::Step;
        } else if (interpolation == "smooth") {
            curve.interpolation = KeyInterpolation::Smooth;
        } else {
            Fail(at + "/interpolation",
                 fmt::format("unknown interpolation \"{}\" (linear, step or smooth)", interpolation));
        }
        // Overrides even a written "linear". With true at 0 and false at 1, a linear curve would
        // fall below one half midway and switch the object off early; stepped, it stays on until
        // 1.
        if (binding.property == AnimatedProperty::Active) curve.interpolation = KeyInterpolation::Step;

        if (!c.contains("keys")) Fail(at, "missing \"keys\"");
        const Json& keys = c["keys"];
        Expect(keys, Json::value_t::array, "an array", at + "/keys");
        if (keys.empty()) Fail(at + "/keys", "a curve needs at least one key");
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::string k = fmt::format("{}/keys/{}", at, i);
            Expect(keys[i], Json::value_t::object, "an object", k);
            AllowOnly(keys[i], k, {"time", "value"});
            AnimationKey key;
            // Checked apart because Number would quietly put a missing time at 0.
            if (!keys[i].contains("time")) Fail(k, "missing \"time\"");
            key.time = Number(keys[i], "time", k, 0);
            if (key.time < 0) Fail(k + "/time", "must not be negative");
            // Equal times are refused as well: Evaluate searches the keys by time and divides by
            // the gap between neighbours.
            if (!curve.keys.empty() && key.time <= curve.keys.back().time)
                Fail(k + "/time", "key times must increase");
            if (!keys[i].contains("value")) Fail(k, "missing \"value\"");
            key.value = ReadValue(keys[i]["value"], binding.property, k + "/value");
            curve.keys.push_back(key);
        }
        return curve;
    }

    // The property decides the JSON form: true or false for active, one number for a float, an
    // array for the rest. The result is a Vector4 in each case, with single values in x, which is
    // where Apply reads them.
    Vector4 ReadValue(const Json& v, AnimatedProperty property, const std::string& at) const {
        switch (property) {
            case AnimatedProperty::Active:
                if (!v.is_boolean()) Fail(at, fmt::format("expected true or false, found {}", v.type_name()));
                return Vector4(v.get<bool>() ? 1.0f : 0.0f, 0, 0, 0);
            case AnimatedProperty::Float:
                return Vector4(ToFloat(v, at), 0, 0, 0);
            default:
                break;
        }
        const bool colour = property == AnimatedProperty::Color;
        const bool sizeOk = v.is_array() && (v.size() == 3 || (colour && v.size() == 4));
        if (!sizeOk) Fail(at, colour ? "expected [r, g, b] or [r, g, b, a]" : "expected [x, y, z]");
        // The last part starts at 1 so that a colour given as [r, g, b] is opaque. Positions,
        // angles and scales leave it at 1, and it is dropped when they become a Vector3.
        Vector4 out(0, 0, 0, 1);
        for (size_t i = 0; i < v.size(); ++i) {
            out[static_cast<int>(i)] = ToFloat(v[i], fmt::format("{}/{}", at, i));
        }
        return out;
    }

    // Bindings are shared by the whole controller, not kept per clip. When an idle and a run clip
    // both drive localPosition at "Body", both curves get the same index, and that is what lets a
    // cross-fade mix them slot by slot. Path, property and name must all match, so a color and a
    // float of one name stay apart.
    uint32_t BindingIndex(const AnimationBinding& b) {
        for (size_t i = 0; i < out_.bindings.size(); ++i) {
            const AnimationBinding& o = out_.bindings[i];
            if (o.path == b.path && o.property == b.property && o.name == b.name)
                return static_cast<uint32_t>(i);
        }
        out_.bindings.push_back(b);
        return static_cast<uint32_t>(out_.bindings.size() - 1);
    }

    // The entry already holds its name from the first pass; this fills in the rest. References to
    // clips and parameters are stored as indexes, with an unknown name failing here and not in
    // play.
    void ReadState(const Json& s, const std::string& at, AnimatorState& state) {
        AllowOnly(s, at,
                  {"name", "clip", "speed", "cycleOffset", "cycleOffsetParameter", "scripts", "transitions"});
        const std::string clip = String(s, "clip", at, false);
        if (!clip.empty()) {
            auto it = std::find_if(out_.clips.begin(), out_.clips.end(),
                                   [&](const AnimationClip& c) { return c.name == clip; });
            if (it == out_.clips.end()) Fail(at + "/clip", fmt::format("no clip named \"{}\"", clip));
            state.clip = static_cast<int>(it - out_.clips.begin());
        }
        // No range is enforced: a speed of 0 holds the state's time still and a negative one runs
        // it backwards.
        state.speed = Number(s, "speed", at, 1);
        state.cycleOffset = Number(s, "cycleOffset", at, 0);
        const std::string offsetParam = String(s, "cycleOffsetParameter", at, false);
        if (!offsetParam.empty()) {
            // The type matters as much as the name, since the animator reads the float field of
            // this parameter for each pose.
            state.cycleOffsetParameter = out_.FindParameter(offsetParam);
            if (state.cycleOffsetParameter < 0 ||
                out_.parameters[state.cycleOffsetParameter].type != AnimatorParameterType::Float)
                Fail(at + "/cycleOffsetParameter",
                     fmt::format("no float parameter named \"{}\"", offsetParam));
        }
        if (s.contains("scripts")) {
            const Json& scripts = s["scripts"];
            Expect(scripts, Json::value_t::array, "an array of script names", at + "/scripts");
            for (size_t i = 0; i < scripts.size(); ++i) {
                // The form of the name is checked here but not whether a factory exists;
                // Animator::Bind looks that up and logs an unknown one.
                if (!scripts[i].is_string() || scripts[i].get<std::string>().empty())
                    Fail(fmt::format("{}/scripts/{}", at, i), "expected a script name");
                state.scripts.push_back(scripts[i].get<std::string>());
            }
        }
        if (s.contains("transitions")) {
            const Json& list = s["transitions"];
            Expect(list, Json::value_t::array, "an array", at + "/transitions");
            for (size_t i = 0; i < list.size(); ++i)
                state.transitions.push_back(
                    ReadTransition(list[i], fmt::format("{}/transitions/{}", at, i), false));
        }
    }

    // The two kinds accept different fields because the animator tests them differently: any-state
    // transitions are taken without a look at exit times, and the self check is not made for a
    // state's own. An exit time on an any-state transition is therefore an unknown field, and such
    // a transition needs at least one condition.
    AnimatorTransition ReadTransition(const Json& t, const std::string& at, bool fromAnyState) {
        Expect(t, Json::value_t::object, "an object", at);
        if (fromAnyState)
            AllowOnly(t, at, {"to", "conditions", "duration", "offset", "canTransitionToSelf"});
        else
            AllowOnly(t, at, {"to", "conditions", "hasExitTime", "exitTime", "duration", "offset"});
        AnimatorTransition tr;
        const std::string to = String(t, "to", at, true);
        const int target = out_.FindState(to);
        if (target < 0) Fail(at + "/to", fmt::format("no state named \"{}\"", to));
        tr.to = static_cast<uint32_t>(target);
        tr.hasExitTime = Bool(t, "hasExitTime", at, false);
        // Exit time and offset count state lengths while duration is in seconds, so the default
        // exit time of 1 waits for one full play. A duration of 0 makes the change a cut with no
        // fade.
        tr.exitTime = Number(t, "exitTime", at, 1);
        if (tr.exitTime < 0) Fail(at + "/exitTime", "must not be negative");
        tr.duration = Number(t, "duration", at, 0);
        if (tr.duration < 0) Fail(at + "/duration", "must not be negative");
        tr.offset = Number(t, "offset", at, 0);
        tr.canTransitionToSelf = Bool(t, "canTransitionToSelf", at, false);
        if (t.contains("conditions")) {
            const Json& list = t["conditions"];
            Expect(list, Json::value_t::array, "an array", at + "/conditions");
            for (size_t i = 0; i < list.size(); ++i)
                tr.conditions.push_back(ReadCondition(list[i], fmt::format("{}/conditions/{}", at, i)));
        }
        // Such a transition would fire on every frame.
        if (tr.conditions.empty() && !tr.hasExitTime)
            Fail(at, "a transition needs a condition or an exit time");
        return tr;
    }

    // The parameter is looked up first because its type decides the rest: whether the mode may be
    // left out, which modes fit and whether a threshold is needed.
    AnimatorCondition ReadCondition(const Json& c, const std::string& at) {
        Expect(c, Json::value_t::object, "an object", at);
        AllowOnly(c, at, {"parameter", "mode", "threshold"});
        AnimatorCondition cond;
        const std::string name = String(c, "parameter", at, true);
        const int p = out_.FindParameter(name);
        if (p < 0) Fail(at + "/parameter", fmt::format("no parameter named \"{}\"", name));
        cond.parameter = static_cast<uint32_t>(p);
        const AnimatorParameterType type = out_.parameters[p].type;
        const std::string mode = String(c, "mode", at, type != AnimatorParameterType::Trigger);
        static const std::pair<const char*, AnimatorConditionMode> modes[] = {
            {"if", AnimatorConditionMode::If},           {"ifNot", AnimatorConditionMode::IfNot},
            {"greater", AnimatorConditionMode::Greater}, {"less", AnimatorConditionMode::Less},
            {"equals", AnimatorConditionMode::Equals},   {"notEqual", AnimatorConditionMode::NotEqual},
        };
        bool found = mode.empty();  // a trigger's mode may be left out
        for (const auto& [n, m] : modes)
            if (mode == n) {
                cond.mode = m;
                found = true;
            }
        if (!found) Fail(at + "/mode", fmt::format("unknown mode \"{}\"", mode));
        // Without this test a wrong pairing would be run as something else:
        // Animator::ConditionsHold treats a float mode other than greater as less, so "equals" on
        // a float would act as "less".
        bool fits = false;
        switch (type) {
            case AnimatorParameterType::Trigger:
                fits = cond.mode == AnimatorConditionMode::If;
                break;
            case AnimatorParameterType::Bool:
                fits = cond.mode == AnimatorConditionMode::If || cond.mode == AnimatorConditionMode::IfNot;
                break;
            case AnimatorParameterType::Float:
                fits =
                    cond.mode == AnimatorConditionMode::Greater || cond.mode == AnimatorConditionMode::Less;
                break;
            case AnimatorParameterType::Int:
                fits = cond.mode != AnimatorConditionMode::If && cond.mode != AnimatorConditionMode::IfNot;
                break;
        }
        if (!fits) Fail(at + "/mode", fmt::format("mode \"{}\" does not suit parameter \"{}\"", mode, name));
        // A missing threshold would otherwise be read as 0 and compared in earnest. Bool and
        // trigger conditions accept one, but its value plays no part in their test.
        const bool needsThreshold =
            type == AnimatorParameterType::Float || type == AnimatorParameterType::Int;
        if (needsThreshold && !c.contains("threshold")) Fail(at, "missing \"threshold\"");
        cond.threshold = Number(c, "threshold", at, 0);
        return cond;
    }

    AnimatorController out_;
};

}  // namespace

// Errors are returned and not thrown: on failure controller stays null and error is filled. The
// two try blocks keep malformed text apart from well-formed JSON with the wrong content. The
// controller is shared and const, so several animators can run it while keeping their own
// parameter values and scripts.
AnimatorControllerLoad ParseAnimatorController(std::string_view json, std::string_view source) {
    AnimatorControllerLoad result;
    Json root;
    try {
        root = Json::parse(json.begin(), json.end());
    } catch (const Json::exception& e) {
        result.error = fmt::format("{}: not valid JSON: {}", source, e.what());
        return result;
    }
    try {
        result.controller = std::make_shared<const AnimatorController>(ControllerReader(source).Read(root));
    } catch (const ParseError& e) {
        result.error = e.what();
    } catch (const Json::exception& e) {
        result.error = fmt::format("{}: {}", source, e.what());
    }
    return result;
}

AnimatorControllerLoad LoadAnimatorControllerFile(const std::string& path) {
    // Binary mode passes the bytes to the parser without newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        AnimatorControllerLoad result;
        result.error = fmt::format("{}: cannot be read", path);
        return result;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The path doubles as the source, so messages name the file. An empty file gives empty text,
    // which is reported as not valid JSON.
    return ParseAnimatorController(text.str(), path);
}

}  // namespace kl
