/*
 * Checks the registry that lets code find whichever enabled component implements an interface,
 * without knowing its class. Components name their interfaces in DeclareImplementations; enabling
 * one makes it the current answer, and disabling or destroying it hands the answer back to an
 * earlier one or to nobody. Provider::instance is a second way in, by concrete type, and differs
 * in keeping a switched-off component until it is destroyed.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"

using namespace kl;

namespace {

class IRoadLike {
public:
    virtual ~IRoadLike() = default;
    virtual int Segments() const = 0;
};
class IOther {
public:
    virtual ~IOther() = default;
    virtual int Value() const = 0;
};

// Two interfaces on one component, with the interface bases not first in the layout, so a wrong
// pointer adjustment would show.
class Provider final : public Behaviour, public IOther, public IRoadLike {
public:
    static inline Published<Provider> instance;
    int segments = 0;
    int Segments() const override { return segments; }
    // Ten times the other interface's number, so a call that lands on the wrong base shows up as 1
    // instead of 10.
    int Value() const override { return segments * 10; }
    void DeclareImplementations(Implementations& out) override { out.Add<Provider, IRoadLike, IOther>(this); }
    // What the provider's own OnEnable sees: it is registered already.
    void OnEnable() override { foundSelfOnEnable = Implementers::Find<IRoadLike>() == this; }
    bool foundSelfOnEnable = false;
};

Provider* MakeProvider(const char* name, int segments) {
    // OnEnable has already run when AddComponent returns, so `segments` is still 0 while the
    // component is being registered.
    auto* p = GameObject::Create(name)->AddComponent<Provider>();
    p->segments = segments;
    return p;
}

}  // namespace

TEST(Implementers, FilledOnEnableEmptiedOnDisableLatestWins) {
    Engine engine;
    EXPECT_EQ(Implementers::Find<IRoadLike>(), nullptr);
    Provider* a = MakeProvider("a", 1);
    EXPECT_TRUE(a->foundSelfOnEnable);
    EXPECT_EQ(Implementers::Find<IRoadLike>()->Segments(), 1);
    EXPECT_EQ(Implementers::Find<IOther>()->Value(), 10);

    Provider* b = MakeProvider("b", 2);
    // The cast moves the pointer to the IRoadLike part of the object, which is the address the
    // registry must hand out.
    EXPECT_EQ(Implementers::Find<IRoadLike>(), static_cast<IRoadLike*>(b)) << "the most recently enabled";
    EXPECT_EQ(Provider::instance.Get(), b);

    b->SetEnabled(false);
    EXPECT_EQ(Provider::instance.Get(), a) << "disabled: the earlier one answers again";
    b->SetEnabled(true);
    EXPECT_EQ(Provider::instance.Get(), b) << "re-enabled: latest again";

    a->GetGameObject()->SetActive(false);
    b->GetGameObject()->SetActive(false);
    EXPECT_EQ(Implementers::Find<IOther>(), nullptr) << "nobody implements it while switched off";
    EXPECT_EQ(Provider::instance.Get(), b) << "but the face keeps the last one while it exists";
    Destroy(b->GetGameObject());
    EXPECT_FALSE(Provider::instance) << "asked to go: null at once, before the end of the frame";
    // Access through an empty handle throws; it does not follow a null pointer.
    EXPECT_THROW((void)Provider::instance->Segments(), MissingReferenceError);

    a->GetGameObject()->SetActive(true);
    int seen = 0;
    Implementers::ForEach<IRoadLike>([&](IRoadLike* r) { seen += r->Segments(); });
    // The sum is 1 and not 3: b is inactive and asked to go, so ForEach visits a alone.
    EXPECT_EQ(seen, 1);
}

// A second copy that destroys itself in Awake, as the one-per-game managers do.
class SelfRemovingCopy final : public Behaviour, public IRoadLike {
public:
    // A number no other provider here uses, so finding this copy by mistake could not pass for the
    // first one's 1.
    int Segments() const override { return 99; }
    void DeclareImplementations(Implementations& out) override { out.Add<IRoadLike>(this); }
    void Awake() override {
        if (Implementers::Find<IRoadLike>()) Destroy(GetGameObject());
    }
};

TEST(Implementers, ACopyOnItsWayOutIsNeverFound) {
    Engine engine;
    MakeProvider("first", 1);
    GameObject::Create("copy")->AddComponent<SelfRemovingCopy>();  // enabled, but asked to go
    // Asked before the frame has run, while the copy still awaits its deferred destruction. Being
    // the latest enabled must not make it the answer.
    EXPECT_EQ(Implementers::Find<IRoadLike>()->Segments(), 1);
    engine.Frame();
    EXPECT_EQ(Implementers::Find<IRoadLike>()->Segments(), 1);
}

TEST(Implementers, DestroyedImplementersAreGoneAtOnceAndAcrossEngines) {
    {
        Engine engine;
        Provider* p = MakeProvider("p", 3);
        DestroyImmediate(p->GetGameObject());
        EXPECT_EQ(Implementers::Find<IRoadLike>(), nullptr);
        MakeProvider("q", 4);
        EXPECT_EQ(Provider::instance->Segments(), 4);
    }
    // The engine went out of scope with q still alive, so the static `instance` must not keep
    // pointing into it.
    EXPECT_EQ(Provider::instance.Get(), nullptr) << "no engine, nothing found";
    Engine next;
    EXPECT_EQ(Implementers::Find<IRoadLike>(), nullptr) << "a new engine starts empty";
}
