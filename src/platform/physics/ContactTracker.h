#pragma once
/// Which collider pairs touch, step to step, and the enter/exit notices that follow. Shared by the
/// 3D and 2D worlds. Each step reports every touching pair; the tracker compares with the last
/// step and buffers exits and enters, which the world sends after its step. Pairs are named by the
/// colliders' serial numbers (given in enabling order), so the order of notices is the same on
/// every run. A collider that leaves the world (disabled, destroyed, its object deactivated) has
/// its exits queued at once and sent with the next batch.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace kl {

/// One collider's side of a contact, as references that are checked again when sent.
template <typename ColliderT, typename BodyT>
struct ContactSide {
    Ref<ColliderT> collider;
    Ref<BodyT> body;
    Ref<GameObject> colliderObject;
    Ref<GameObject> bodyObject;
};

/// Hands a notice to every enabled component on the side's collider object and, when the body
/// sits on another object, on the body's object. The receivers are listed first and checked
/// again one by one, since a notice may destroy or disable the next receiver.
template <typename Side, typename Notice>
void SendToSide(const Side& self, std::vector<Ref<Component>>& scratch, const char* hook, Notice&& notice) {
    const bool sameObject = self.bodyObject == self.colliderObject;
    for (const Ref<GameObject>* which : {&self.colliderObject, &self.bodyObject}) {
        if (which == &self.bodyObject && sameObject) break;
        GameObject* go = which->Get();  // looked up now: a notice on the first may end the second
        if (!go) continue;
        scratch.clear();
        for (const auto& c : go->Components()) scratch.emplace_back(c.get());
        for (const Ref<Component>& ref : scratch) {
            Component* c = ref.Get();
            if (!c || !c->IsActiveAndEnabled()) continue;
            try {
                notice(c);
            } catch (const std::exception& e) {
                Log::Error("Exception in {}.{} on '{}': {}", TypeNameOf(typeid(*c)), hook, c->Name(),
                           e.what());
            } catch (...) {
                Log::Error("Unknown exception in {}.{} on '{}'", TypeNameOf(typeid(*c)), hook, c->Name());
            }
        }
    }
}

template <typename ColliderT, typename BodyT, typename Info>
class ContactTracker {
public:
    using Side = ContactSide<ColliderT, BodyT>;

    struct Event {
        Side a, b;
        Info info;  // as seen from a
        bool trigger = false;
        bool enter = false;
    };

    void BeginStep() { found_.clear(); }

    /// Room for this many pairs in every list a step fills, so a step grows none of them.
    void Reserve(size_t pairs) {
        for (auto* v : {&current_, &next_}) v->reserve(pairs);
        for (auto* v : {&events_, &enters_, &batch_}) v->reserve(pairs);
        found_.reserve(pairs);
        // An object's components, listed for each notice: room for a well-stocked object.
        receivers_.reserve(kReceiverRoom);
    }

    /// A touching pair this step; `ra` and `rb` are the world's records, handed back to makeSide
    /// in EndStep for pairs that are new.
    void Report(uint64_t serialA, const void* ra, uint64_t serialB, const void* rb, bool trigger,
                const Info& info) {
        if (serialA == serialB) return;
        if (serialA < serialB) {
            found_.push_back({serialA, serialB, ra, rb, info, trigger});
        } else {
            found_.push_back({serialB, serialA, rb, ra, info.Flipped(), trigger});
        }
    }

    /// Compares this step's pairs with the last step's: exits first, then enters, each in pair
    /// order. A continuing pair keeps the sides it had when it began.
    template <typename MakeSide>
    void EndStep(MakeSide&& makeSide) {
        std::sort(found_.begin(), found_.end(), [](const Found& x, const Found& y) { return Less(x, y); });
        found_.erase(std::unique(found_.begin(), found_.end(),
                                 [](const Found& x, const Found& y) { return x.a == y.a && x.b == y.b; }),
                     found_.end());
        next_.clear();
        size_t i = 0, j = 0;
        while (i < current_.size() || j < found_.size()) {
            if (j == found_.size() || (i < current_.size() && Less(current_[i], found_[j]))) {
                events_.push_back(Exit(current_[i++]));
            } else if (i == current_.size() || Less(found_[j], current_[i])) {
                const Found& f = found_[j++];
                next_.push_back({f.a, f.b, makeSide(f.ra), makeSide(f.rb), f.trigger});
                enters_.push_back({next_.back().sa, next_.back().sb, f.info, f.trigger, true});
            } else {
                next_.push_back(std::move(current_[i++]));
                ++j;
            }
        }
        for (Event& e : enters_) events_.push_back(std::move(e));
        enters_.clear();
        current_.swap(next_);
    }

    /// The collider left the world: its contacts end now and their exits go out with the next batch.
    void Remove(uint64_t serial) {
        for (const Pair& p : current_)
            if (p.a == serial || p.b == serial) events_.push_back(Exit(p));
        std::erase_if(current_, [serial](const Pair& p) { return p.a == serial || p.b == serial; });
    }

    /// Sends the buffered notices to both sides of each event. Notices may queue more (a collider
    /// disabled by a notice has its exits sent in this same call). `Notices` names the hooks of a
    /// dimension: kHooks (trigger enter, exit, collision enter, exit), Trigger(component, enter,
    /// other collider), MakeCollision(other side, info, enter) and Solid(component, enter, collision).
    template <typename Notices>
    void Send() {
        if (sending_) return;  // a notice that steps the world again leaves the rest to this loop
        sending_ = true;
        while (!events_.empty()) {
            batch_.clear();
            batch_.swap(events_);
            for (const Event& e : batch_) {
                if (e.trigger) {
                    const char* hook = Notices::kHooks[e.enter ? 0 : 1];
                    SendToSide(e.a, receivers_, hook,
                               [&](Component* c) { Notices::Trigger(c, e.enter, e.b.collider.Get()); });
                    SendToSide(e.b, receivers_, hook,
                               [&](Component* c) { Notices::Trigger(c, e.enter, e.a.collider.Get()); });
                } else {
                    const char* hook = Notices::kHooks[e.enter ? 2 : 3];
                    const auto toA = Notices::MakeCollision(e.b, e.info, e.enter);
                    const auto toB = Notices::MakeCollision(e.a, e.info.Flipped(), e.enter);
                    SendToSide(e.a, receivers_, hook, [&](Component* c) { Notices::Solid(c, e.enter, toA); });
                    SendToSide(e.b, receivers_, hook, [&](Component* c) { Notices::Solid(c, e.enter, toB); });
                }
            }
        }
        batch_.clear();
        sending_ = false;
    }

    size_t ContactCount() const { return current_.size(); }

private:
    struct Found {
        uint64_t a, b;
        const void *ra, *rb;
        Info info;
        bool trigger;
    };
    struct Pair {
        uint64_t a, b;
        Side sa, sb;
        bool trigger;
    };
    template <typename X, typename Y>
    static bool Less(const X& x, const Y& y) {
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    }
    static Event Exit(const Pair& p) { return {p.sa, p.sb, Info{}, p.trigger, false}; }

    std::vector<Found> found_;
    std::vector<Pair> current_, next_;
    std::vector<Event> events_, enters_, batch_;
    static constexpr size_t kReceiverRoom = 32;
    std::vector<Ref<Component>> receivers_;
    bool sending_ = false;
};

}  // namespace kl
