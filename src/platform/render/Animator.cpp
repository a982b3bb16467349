/*
 * Runs a state machine over a controller's states and turns the playing ones into a pose.
 * AnimatorSystem walks the enabled animators at the animation stage and calls Evaluate, which
 * binds the controller, serves a pending Play, advances time, finishes a fade or looks for a
 * transition, tells the scripts and writes the pose. Setters and Play store values for the next
 * evaluation to read. Scripts may destroy the animator or swap its controller, so Evaluate stops
 * as soon as Notify returns false. States and parameters are indexes into the bound controller, so
 * Bind comes before their use.
 */
#include "platform/render/Animator.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace kl {

namespace {

// A local static is built on first use, so a factory can be registered from another file's static
// initialiser whatever the start-up order.
std::map<std::string, StateMachineBehaviourFactory, std::less<>>& ScriptFactories() {
    static std::map<std::string, StateMachineBehaviourFactory, std::less<>> factories;
    return factories;
}

const char* TypeName(AnimatorParameterType type) {
    switch (type) {
        case AnimatorParameterType::Bool:
            return "bool";
        case AnimatorParameterType::Float:
            return "float";
        case AnimatorParameterType::Int:
            return "int";
        case AnimatorParameterType::Trigger:
            return "trigger";
    }
    return "?";
}

// Below 1 on a looping state an exit time is met once per loop, in the frame the time passes it;
// otherwise it stays met from the moment the time reaches it.
bool ExitTimeMet(const AnimatorTransition& t, double previous, double current, bool loop) {
    if (!t.hasExitTime) return true;
    if (t.exitTime >= 1 || !loop) return current >= t.exitTime;
    // With exit time 0.75, going from 1.7 to 1.8 compares floor(1.05) = 1 with floor(0.95) = 0, so
    // it is met. The next step from 1.8 to 1.9 compares 1 with 1, so it is not met again in that
    // loop.
    return std::floor(current - t.exitTime) > std::floor(previous - t.exitTime);
}

}  // namespace

void RegisterStateMachineBehaviour(std::string name, StateMachineBehaviourFactory factory) {
    ScriptFactories()[std::move(name)] = std::move(factory);
}

// Returns at once while the controller is unchanged, so other methods can call it first and work
// before the first Evaluate. On a change, what was indexed by the old controller goes: parameter
// values, scripts (those from AddStateScript too), playing states, a pending Play and cached
// targets. The old states get no OnStateExit.
void Animator::Bind() {
    if (controller == bound_) return;
    bound_ = controller;
    values_.clear();
    scripts_.clear();
    current_ = next_ = {};
    pendingState_ = -1;
    writer_.Forget();
    if (!bound_) return;
    // Both poses sized now: a first crossfade in play then finds its room made.
    pose_.Reset(bound_->bindings.size());
    fadePose_.Reset(bound_->bindings.size());
    for (const AnimatorParameter& p : bound_->parameters)
        values_.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
    // One list per state, even if it stays empty, so a state index is valid here too.
    scripts_.resize(bound_->states.size());
    for (size_t i = 0; i < bound_->states.size(); ++i) {
        for (const std::string& name : bound_->states[i].scripts) {
            auto& factories = ScriptFactories();
            auto it = factories.find(name);
            if (it == factories.end()) {
                Log::Error("{}: state \"{}\" names the unknown state script \"{}\"", bound_->source,
                           bound_->states[i].name, name);
                continue;
            }
            if (auto script = it->second()) scripts_[i].push_back(std::move(script));
        }
    }
}

// A name of another type counts as missing: SetFloat on an int parameter warns and changes
// nothing. The index returned fits both bound_->parameters and values_. The const_cast lets the
// const getters bind on first use.
int Animator::Parameter(std::string_view name, AnimatorParameterType type, bool warn) const {
    const_cast<Animator*>(this)->Bind();
    const int index = bound_ ? bound_->FindParameter(name) : -1;
    if (index >= 0 && bound_->parameters[index].type == type) return index;
    // Once per name: a missing parameter is usually set every frame.
    if (warn && std::find(warned_.begin(), warned_.end(), name) == warned_.end()) {
        warned_.emplace_back(name);
        Log::Warning("Animator on '{}': no {} parameter named \"{}\"", GetGameObject()->name, TypeName(type),
                     name);
    }
    return -1;
}

void Animator::SetBool(std::string_view name, bool value) {
    if (int i = Parameter(name, AnimatorParameterType::Bool, true); i >= 0) values_[i].b = value;
}
void Animator::SetFloat(std::string_view name, float value) {
    if (int i = Parameter(name, AnimatorParameterType::Float, true); i >= 0) values_[i].f = value;
}
void Animator::SetInteger(std::string_view name, int value) {
    if (int i = Parameter(name, AnimatorParameterType::Int, true); i >= 0) values_[i].i = value;
}
// Triggers share the b field with bools; the declared type decides whether a taken transition
// clears it.
void Animator::SetTrigger(std::string_view name) {
    if (int i = Parameter(name, AnimatorParameterType::Trigger, true); i >= 0) values_[i].b = true;
}
void Animator::ResetTrigger(std::string_view name) {
    if (int i = Parameter(name, AnimatorParameterType::Trigger, true); i >= 0) values_[i].b = false;
}
bool Animator::GetBool(std::string_view name) const {
    const int i = Parameter(name, AnimatorParameterType::Bool, true);
    return i >= 0 && values_[i].b;
}
float Animator::GetFloat(std::string_view name) const {
    const int i = Parameter(name, AnimatorParameterType::Float, true);
    return i >= 0 ? values_[i].f : 0.0f;
}
int Animator::GetInteger(std::string_view name) const {
    const int i = Parameter(name, AnimatorParameterType::Int, true);
    return i >= 0 ? values_[i].i : 0;
}
// Reads controller and not bound_, so it answers for a controller just assigned without binding
// it. Unlike Parameter, it accepts a parameter of any type and logs nothing.
bool Animator::HasParameter(std::string_view name) const {
    return controller && controller->FindParameter(name) >= 0;
}
bool Animator::HasState(std::string_view name) const {
    return controller && controller->FindState(name) >= 0;
}

// The name is resolved now but the switch waits for Evaluate, so a script may call this from
// inside a notification. A second call before then replaces the first, and a change of controller
// drops the request.
void Animator::Play(std::string_view stateName, float normalizedTime) {
    Bind();
    const int state = bound_ ? bound_->FindState(stateName) : -1;
    if (state < 0) {
        Log::Warning("Animator on '{}': no state named \"{}\" to play", GetGameObject()->name, stateName);
        return;
    }
    pendingState_ = state;
    pendingTime_ = normalizedTime;
}

// The script gets no OnStateEnter if its state is already playing. The animator owns it, and the
// returned pointer is good until Bind takes up another controller.
StateMachineBehaviour* Animator::AddStateScript(std::string_view stateName,
                                                std::unique_ptr<StateMachineBehaviour> script) {
    Bind();
    const int state = bound_ ? bound_->FindState(stateName) : -1;
    if (state < 0 || !script) return nullptr;
    scripts_[state].push_back(std::move(script));
    return scripts_[state].back().get();
}

AnimatorStateInfo Animator::Info(const Playing& p) const {
    AnimatorStateInfo info;
    if (!bound_ || p.state < 0) return info;
    const AnimatorState& s = bound_->states[p.state];
    const AnimationClip* clip = bound_->StateClip(p.state);
    info.name = s.name;
    info.normalizedTime = static_cast<float>(p.normalizedTime);
    info.length = bound_->StateLength(p.state);
    info.speed = s.speed * speed;
    info.loop = clip && clip->loop;
    return info;
}

// Before the first evaluation this reports the default state at time 0, even with a Play pending.
AnimatorStateInfo Animator::GetCurrentStateInfo() const {
    const_cast<Animator*>(this)->Bind();
    if (current_.state < 0 && bound_) return Info({bound_->defaultState, 0});
    return Info(current_);
}

// Calls the state's scripts in list order and tells the caller whether it may go on. The list size
// is read again on each pass since a script can add another to it, and Info is rebuilt since a
// script can change speed. The handle is copied out beforehand because the animator may be gone
// after a call; on false the caller must return without touching a member.
bool Animator::Notify(const Playing& p, Notice notice) {
    const ObjectHandle self = Handle();
    const AnimatorController* controllerNow = bound_.get();
    const size_t state = static_cast<size_t>(p.state);
    for (size_t i = 0; state < scripts_.size() && i < scripts_[state].size(); ++i) {
        const AnimatorStateInfo info = Info(p);
        StateMachineBehaviour* script = scripts_[state][i].get();
        switch (notice) {
            case Notice::Enter:
                script->OnStateEnter(*this, info);
                break;
            case Notice::Update:
                script->OnStateUpdate(*this, info);
                break;
            case Notice::Exit:
                script->OnStateExit(*this, info);
                break;
        }
        if (ObjectTable::Resolve(self) != this) return false;
        // A script that swapped the controller ends this evaluation; the new one starts next frame.
        if (bound_.get() != controllerNow) return false;
    }
    return true;
}

bool Animator::ConditionsHold(const AnimatorTransition& t) const {
    for (const AnimatorCondition& c : t.conditions) {
        const Value& v = values_[c.parameter];
        bool ok = false;
        switch (bound_->parameters[c.parameter].type) {
            case AnimatorParameterType::Trigger:
            case AnimatorParameterType::Bool:
                ok = c.mode == AnimatorConditionMode::IfNot ? !v.b : v.b;
                break;
            case AnimatorParameterType::Float:
                ok = c.mode == AnimatorConditionMode::Greater ? v.f > c.threshold : v.f < c.threshold;
                break;
            case AnimatorParameterType::Int: {
                // Equality uses the threshold rounded to a whole number, so 2.6 matches 3, while
                // greater and less use it unrounded: 3 is greater than 2.6.
                const int threshold = static_cast<int>(std::lround(c.threshold));
                switch (c.mode) {
                    case AnimatorConditionMode::Greater:
                        ok = v.i > c.threshold;
                        break;
                    case AnimatorConditionMode::Less:
                        ok = v.i < c.threshold;
                        break;
                    case AnimatorConditionMode::Equals:
                        ok = v.i == threshold;
                        break;
                    default:
                        ok = v.i != threshold;
                        break;
                }
                break;
            }
        }
        if (!ok) return false;
    }
    return true;
}

// Any-state transitions go before the state's own, and within each list the first match in
// controller order wins. Without the self check, a bool left true would keep restarting the state
// it leads to.
const AnimatorTransition* Animator::FindTransition(double previousTime) {
    for (const AnimatorTransition& t : bound_->anyStateTransitions) {
        if (static_cast<int>(t.to) == current_.state && !t.canTransitionToSelf) continue;
        if (ConditionsHold(t)) return &t;
    }
    const AnimationClip* clip = bound_->StateClip(current_.state);
    const bool loop = clip && clip->loop;
    for (const AnimatorTransition& t : bound_->states[current_.state].transitions)
        if (ExitTimeMet(t, previousTime, current_.normalizedTime, loop) && ConditionsHold(t)) return &t;
    return nullptr;
}

void Animator::ConsumeTriggers(const AnimatorTransition& t) {
    for (const AnimatorCondition& c : t.conditions)
        if (bound_->parameters[c.parameter].type == AnimatorParameterType::Trigger)
            values_[c.parameter].b = false;
}

void Animator::Evaluate(float deltaTime) {
    Bind();
    if (!bound_) return;

    if (pendingState_ >= 0) {
        // The old states are copied out and the request cleared before scripts run: they then see
        // the new state as current, and a Play made by one of them is kept for the next
        // evaluation.
        const Playing left = current_, fading = next_;
        current_ = {pendingState_, pendingTime_};
        next_ = {};
        pendingState_ = -1;
        if (fading.state >= 0 && !Exit(fading)) return;
        if (left.state >= 0 && !Exit(left)) return;
        if (!Enter(current_)) return;
    } else if (current_.state < 0) {
        current_ = {bound_->defaultState, 0};
        if (!Enter(current_)) return;
    }

    const double step = static_cast<double>(deltaTime) * speed;
    auto advance = [&](Playing& p) {
        const double before = p.normalizedTime;
        // Time is counted in state lengths: 0.5 s at state speed 2 on a 4 s clip adds 0.25.
        p.normalizedTime += step * bound_->states[p.state].speed / bound_->StateLength(p.state);
        return before;
    };
    const double previous = advance(current_);
    if (next_.state >= 0) {
        advance(next_);
        // Fade time is in seconds, scaled by the animator's speed but not by a state's. At the end
        // the incoming state becomes current without a second OnStateEnter, having had it when the
        // fade began. No transition is looked for while fading, so a trigger set meanwhile waits.
        fadeElapsed_ += static_cast<float>(step);
        if (fadeElapsed_ >= fadeDuration_) {
            const Playing left = current_;
            current_ = next_;
            next_ = {};
            if (!Exit(left)) return;
        }
    } else if (const AnimatorTransition* t = FindTransition(previous)) {
        // Cleared before the scripts run, so a trigger that one of them sets during this change
        // stays for a later transition.
        ConsumeTriggers(*t);
        const Playing target{static_cast<int>(t->to), t->offset};
        if (t->duration > 0) {
            next_ = target;
            fadeElapsed_ = 0;
            fadeDuration_ = t->duration;
            if (!Enter(next_)) return;
        } else {
            const Playing left = current_;
            current_ = target;
            if (!Exit(left) || !Enter(current_)) return;
        }
    }

    if (!Notify(current_, Notice::Update)) return;
    if (next_.state >= 0 && !Notify(next_, Notice::Update)) return;
    WritePose();
}

void Animator::WritePose() {
    const auto& bindings = bound_->bindings;
    if (bindings.empty()) return;
    auto sample = [&](AnimationPose& pose, const Playing& p) {
        pose.Reset(bindings.size());
        const AnimationClip* clip = bound_->StateClip(p.state);
        // Leaves the pose with nothing written, so a state without a clip adds nothing to a blend
        // and changes no object.
        if (!clip) return;
        const AnimatorState& s = bound_->states[p.state];
        double offset = s.cycleOffset;
        // The offset moves the sampled time and not the state's own, so exit times ignore it. On a
        // 2 s clip, 0.25 reads 0.5 s ahead.
        if (s.cycleOffsetParameter >= 0) offset += values_[s.cycleOffsetParameter].f;
        pose.Sample(*clip, clip->TimeAt(p.normalizedTime + offset), bindings);
    };
    sample(pose_, current_);
    if (next_.state >= 0) {
        sample(fadePose_, next_);
        pose_.BlendTowards(fadePose_, fadeDuration_ > 0 ? fadeElapsed_ / fadeDuration_ : 1.0f, bindings);
    }
    writer_.Apply(pose_, bindings, GetTransform());
}

void Animator::OnEnable() {
    // Enabled again, it starts over from the default state (or the one played while disabled);
    // parameters keep their values.
    current_ = next_ = {};
    Engine::Current().GetSystem<AnimatorSystem>().Add(this);
}

void Animator::OnDisable() {
    if (auto* system = Engine::Current().FindSystem<AnimatorSystem>()) system->Remove(this);
}

AnimatorSystem::AnimatorSystem(Engine& engine) : engine_(engine) {
    hook_ = engine_.AddStageHook(FrameStage::Animation, [this] { EvaluateAll(); });
}

AnimatorSystem::~AnimatorSystem() {
    engine_.RemoveStageHook(hook_);
}

void AnimatorSystem::Add(Animator* animator) {
    animators_.push_back(animator->Handle());
}

// Erasing during the walk would shift the rest down: if the animator at 0 removed itself, the one
// at 1 would land at 0 and be skipped as the walk went on to 1. Blanking the slot keeps the
// indexes steady.
void AnimatorSystem::Remove(Animator* animator) {
    auto it = std::find(animators_.begin(), animators_.end(), animator->Handle());
    if (it == animators_.end()) return;
    if (walking_)
        *it = ObjectHandle{};  // compacted when the walk ends
    else
        animators_.erase(it);
}

size_t AnimatorSystem::Count() const {
    return std::count_if(animators_.begin(), animators_.end(), [](ObjectHandle h) { return !h.IsNull(); });
}

void AnimatorSystem::EvaluateAll() {
    const TimeState& time = engine_.TimeData();
    walking_ = true;
    // Animators enabled during the walk join next frame.
    const size_t count = animators_.size();
    for (size_t i = 0; i < count; ++i) {
        auto* animator = static_cast<Animator*>(ObjectTable::Resolve(animators_[i]));
        if (!animator) continue;
        // Caught per animator, so one that throws neither stops the others nor leaves walking_
        // set.
        try {
            animator->Evaluate(animator->unscaledTime ? time.unscaledDeltaTime : time.deltaTime);
        } catch (const std::exception& e) {
            // Resolved again because a script may have destroyed the animator before the exception
            // got here.
            const bool alive = ObjectTable::Resolve(animators_[i]) != nullptr;
            Log::Error("Animator on '{}': {}", alive ? animator->GetGameObject()->name : "(destroyed)",
                       e.what());
        }
    }
    walking_ = false;
    std::erase_if(animators_, [](ObjectHandle h) { return h.IsNull(); });
}

}  // namespace kl
