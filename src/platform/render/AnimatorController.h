#pragma once
/// Animator controller assets: parameters, states with clips and scripts, and the transitions
/// between them. Read from JSON (format in docs/animation.md); shared by every animator using it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/AnimationClip.h"

namespace kl {

enum class AnimatorParameterType : uint8_t { Bool, Float, Int, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class AnimatorConditionMode : uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    uint32_t parameter = 0;  // index into the controller's parameters
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0;
};

struct AnimatorTransition {
    uint32_t to = 0;  // state index
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;                // normalised; below 1 on a looping state it is met once per loop
    float duration = 0;                // seconds of cross-fade
    float offset = 0;                  // normalised time the target state starts at
    bool canTransitionToSelf = false;  // any-state transitions only
};

struct AnimatorState {
    std::string name;
    int clip = -1;  // index into the controller's clips; a state without one lasts 1 s and writes nothing
    float speed = 1;
    float cycleOffset = 0;
    int cycleOffsetParameter = -1;     // a float parameter added to the cycle offset
    std::vector<std::string> scripts;  // registered state script names
    std::vector<AnimatorTransition> transitions;
};

class AnimatorController {
public:
    std::string source;  // file or name it was read from, for messages
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimationBinding> bindings;
    std::vector<AnimationClip> clips;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyStateTransitions;  // checked before the current state's own
    int defaultState = 0;

    int FindState(std::string_view name) const;
    int FindParameter(std::string_view name) const;
    /// The clip's length of a state, or 1 s without a clip.
    float StateLength(int state) const;
    const AnimationClip* StateClip(int state) const;
};

/// The outcome of reading a controller: the controller, or a message naming the source, the JSON
/// path and what is wrong.
struct AnimatorControllerLoad {
    std::shared_ptr<const AnimatorController> controller;
    std::string error;
    explicit operator bool() const { return controller != nullptr; }
};

AnimatorControllerLoad ParseAnimatorController(std::string_view json, std::string_view source);
AnimatorControllerLoad LoadAnimatorControllerFile(const std::string& path);

}  // namespace kl
