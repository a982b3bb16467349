#pragma once
/// The animator: runs an animator controller on a game object. Once a frame, after tweens and
/// before LateUpdate, it advances the current state, takes the first transition whose
/// conditions hold, tells the state scripts, and writes the clips' pose onto the object tree.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/render/AnimationClip.h"
#include "platform/render/AnimatorController.h"

namespace kl {

class Animator;

/// What a state script is told about its state. `normalizedTime` counts clip lengths since the
/// state was entered (1.5 is halfway through the second loop; a held clip keeps counting).
struct AnimatorStateInfo {
    std::string_view name;
    float normalizedTime = 0;
    float length = 1;
    float speed = 1;
    bool loop = false;

    bool IsName(std::string_view n) const { return name == n; }
};

/// A script on an animation state, made for each animator that runs the controller. Scripts are
/// named in the controller and made by the factory registered under that name.
class StateMachineBehaviour {
public:
    virtual ~StateMachineBehaviour() = default;
    virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*state*/) {}
    virtual void OnStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*state*/) {}
    virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*state*/) {}
};

using StateMachineBehaviourFactory = std::function<std::unique_ptr<StateMachineBehaviour>()>;
/// Registers (or replaces) the state script made for `name`.
void RegisterStateMachineBehaviour(std::string name, StateMachineBehaviourFactory factory);
template <typename T>
void RegisterStateMachineBehaviour(std::string name) {
    RegisterStateMachineBehaviour(std::move(name), [] { return std::make_unique<T>(); });
}

class Animator : public Behaviour {
public:
    // Authored settings.
    std::shared_ptr<const AnimatorController> controller;
    float speed = 1;
    bool unscaledTime = false;  // run on unscaled frame time (menus while the game is paused)

    /// Switches to the state at the next evaluation, starting at `normalizedTime`; leaving the
    /// current state and entering the new one are told to their scripts then. On a disabled
    /// animator, the state it starts in when enabled again.
    void Play(std::string_view stateName, float normalizedTime = 0);

    void SetBool(std::string_view name, bool value);
    void SetFloat(std::string_view name, float value);
    void SetInteger(std::string_view name, int value);
    /// A trigger stays set until a transition uses it (once) or it is reset.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool GetBool(std::string_view name) const;
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    bool HasParameter(std::string_view name) const;
    bool HasState(std::string_view name) const;

    /// The current state (the one being left during a cross-fade).
    AnimatorStateInfo GetCurrentStateInfo() const;
    bool IsInTransition() const { return next_.state >= 0; }

    /// The first script of type T on any state.
    template <typename T>
    T* GetBehaviour() {
        Bind();
        for (auto& list : scripts_)
            for (auto& s : list)
                if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }
    /// Adds a script from code to a state; null when there is no such state or controller.
    StateMachineBehaviour* AddStateScript(std::string_view stateName,
                                          std::unique_ptr<StateMachineBehaviour> script);

    /// One step: called by the animator system every frame while active and enabled.
    void Evaluate(float deltaTime);

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Value {
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct Playing {
        int state = -1;
        double normalizedTime = 0;
    };

    void Bind();
    int Parameter(std::string_view name, AnimatorParameterType type, bool warn) const;
    bool ConditionsHold(const AnimatorTransition& t) const;
    const AnimatorTransition* FindTransition(double previousTime);
    void ConsumeTriggers(const AnimatorTransition& t);
    AnimatorStateInfo Info(const Playing& p) const;
    enum class Notice : uint8_t { Enter, Update, Exit };
    /// False when a script destroyed this animator.
    bool Notify(const Playing& p, Notice notice);
    bool Enter(const Playing& p) { return Notify(p, Notice::Enter); }
    bool Exit(const Playing& p) { return Notify(p, Notice::Exit); }
    void WritePose();

    std::shared_ptr<const AnimatorController>
        bound_;  // held so a replaced controller cannot be mistaken for it
    std::vector<Value> values_;
    std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>> scripts_;
    Playing current_, next_;
    float fadeElapsed_ = 0, fadeDuration_ = 0;
    int pendingState_ = -1;
    float pendingTime_ = 0;
    AnimationPose pose_, fadePose_;
    AnimationPoseWriter writer_;
    mutable std::vector<std::string> warned_;
};

/// Evaluates every active, enabled animator once a frame at the animation stage, in the order
/// they were enabled.
class AnimatorSystem final : public EngineSystem {
public:
    explicit AnimatorSystem(Engine& engine);
    ~AnimatorSystem() override;

    void Add(Animator* animator);
    void Remove(Animator* animator);
    size_t Count() const;

private:
    void EvaluateAll();
    Engine& engine_;
    StageHookId hook_ = 0;
    std::vector<ObjectHandle> animators_;
    bool walking_ = false;
};

}  // namespace kl
