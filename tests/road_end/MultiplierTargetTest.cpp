// Which block the train reaches, the blocks' flags and reach particles, and the row's answer.

#include <gtest/gtest.h>

#include "game/road/Player.h"
#include "game/road_end/MultiplierBlock.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/render/ParticleSystem.h"

namespace kl {
namespace {

AllProgPercentile Table(bool simple, std::vector<float> progress) {
    AllProgPercentile t;
    t.followSimpleCartNumber = simple;
    for (float p : progress) t.data.push_back({{}, p});
    return t;
}

TEST(MultiplierTarget, KartCountsPickTheBlockInBothModes) {
    const struct {
        bool simple;
        int karts, max;
        int index, next;
        bool last;
    } cases[] = {
        // Simple count over five blocks: one block nearer the end per kart short of five.
        {true, 5, 8, 0, -1, true},
        {true, 9, 9, 0, -1, true},  // more karts than blocks still reach the last block
        {true, 3, 8, 2, 1, false},
        {true, 1, 8, 4, 3, false},
        {true, 0, 8, 4, 3, false},  // an empty train stops at the nearest block, not past the list
        // Shares of the level's karts: the first entry the train's share reaches.
        {false, 10, 10, 0, -1, true},
        {false, 7, 10, 1, 0, false},
        {false, 3, 10, 3, 2, false},
        {false, 0, 10, 4, 3, false},
        {false, 2, 0, 4, 3, false},  // no karts placed: only the block that needs none
    };
    for (const auto& c : cases) {
        const AllProgPercentile table = Table(c.simple, {0.9f, 0.6f, 0.4f, 0.3f, 0.0f});
        const ProgTarget t = table.Evaluate(c.karts, c.max);
        SCOPED_TRACE(::testing::Message() << "simple " << c.simple << ", " << c.karts << " of " << c.max);
        EXPECT_EQ(t.index, c.index);
        EXPECT_EQ(t.nextIndex, c.next);
        EXPECT_EQ(t.endPoint, c.last);
    }
    // No share reached at all: the nearest block.
    EXPECT_EQ(Table(false, {0.9f, 0.5f}).Evaluate(1, 10).index, 1);
    EXPECT_EQ(Table(true, {}).Evaluate(3, 3).index, -1);
}

struct BlockWorld {
    Engine engine;
    Player* player = nullptr;
    Collider* playerCollider = nullptr;
    MultiplierBlocks* row = nullptr;
    std::vector<MultiplierBlock*> blocks;

    /// `count` blocks along +z, entry 0 the farthest, each with one flag and one reach particle.
    explicit BlockWorld(int count) {
        GameObject* p = GameObject::Create("Player");
        player = p->AddComponent<Player>();
        playerCollider = p->AddComponent<SphereCollider>();
        GameObject* r = GameObject::Create("Blocks");
        r->SetActive(false);
        row = r->AddComponent<MultiplierBlocks>();
        for (int i = 0; i < count; ++i) {
            GameObject* b = GameObject::Create("Block" + std::to_string(i), r->GetTransform());
            b->GetTransform()->SetPosition({0, 0, 10.0f * float(count - i)});
            GameObject* target = GameObject::Create("Target", b->GetTransform());
            GameObject* fx = GameObject::Create("Reach", b->GetTransform());
            fx->AddComponent<ParticleSystem>();
            GameObject* f = GameObject::Create("Flag", b->GetTransform());
            auto* flag = f->AddComponent<LevelFlag>();
            flag->straight = GameObject::Create("Straight", f->GetTransform())->AddComponent<MeshRenderer>();
            flag->straight->GetTransform()->SetLocalScale(Vector3(0.5f));
            flag->bent = GameObject::Create("Bent", f->GetTransform())->AddComponent<MeshRenderer>();
            GameObject::Create("Wave", f->GetTransform())->AddComponent<ParticleSystem>();
            auto* block = b->AddComponent<MultiplierBlock>();
            block->targetPosition = target->GetTransform();
            block->reachParticleRoot = fx->GetTransform();
            blocks.push_back(block);
            row->progressForMultipliers.data.push_back({block, 0});
        }
        r->SetActive(true);
        engine.Frame();
    }
    LevelFlag* Flag(int i) const { return blocks[size_t(i)]->Flags()[0].Get(); }
    ParticleSystem* Reach(int i) const {
        return blocks[size_t(i)]->reachParticleRoot->GetGameObject()->GetComponent<ParticleSystem>();
    }
};

TEST(MultiplierTarget, TheRowAnswersWithTheBlockItsTargetAndTheNextBlock) {
    BlockWorld w(4);
    const LevelEndTargetData three = w.row->TargetFor(2, 10);
    EXPECT_EQ(three.block.Get(), w.blocks[2]);
    EXPECT_EQ(three.nextBlock.Get(), w.blocks[1]);
    EXPECT_EQ(three.targetPoint.Get(), w.blocks[2]->TargetPosition());
    EXPECT_FALSE(three.isLastPoint);

    const LevelEndTargetData last = w.row->TargetFor(4, 10);
    EXPECT_EQ(last.block.Get(), w.blocks[0]);
    EXPECT_TRUE(last.isLastPoint);
    EXPECT_FALSE(last.nextBlock);

    // An entry whose block is gone leaves no target (the session glides straight on instead).
    DestroyImmediate(w.blocks[0]->GetGameObject());
    EXPECT_FALSE(w.row->TargetFor(4, 10).targetPoint);
}

TEST(MultiplierTarget, OnlyThePlayerRaisesABlocksFlagsOnceUntilTheReset) {
    BlockWorld w(2);
    MultiplierBlock* block = w.blocks[1];
    LevelFlag* flag = w.Flag(1);
    ASSERT_TRUE(flag);
    EXPECT_FALSE(flag->straight->GetGameObject()->ActiveSelf());
    EXPECT_TRUE(flag->bent->GetGameObject()->ActiveSelf());

    Collider* stranger = GameObject::Create("Ball")->AddComponent<SphereCollider>();
    block->OnTriggerEnter(stranger);
    EXPECT_FALSE(block->Done());
    EXPECT_FALSE(flag->Raised());

    block->OnTriggerEnter(w.playerCollider);
    EXPECT_TRUE(flag->Raised());
    EXPECT_TRUE(flag->straight->GetGameObject()->ActiveSelf());
    EXPECT_FALSE(flag->bent->GetGameObject()->ActiveSelf());
    ParticleSystem* wave = flag->GetGameObject()->GetComponentInChildren<ParticleSystem>();
    EXPECT_FALSE(wave->IsPlaying());  // the flag's effects follow a moment later
    w.engine.RunFrames(12);
    EXPECT_TRUE(wave->IsPlaying());
    EXPECT_FALSE(w.Flag(0)->Raised());

    // The pop ends at the flag's own size; entered again, the flag does not pop twice.
    EXPECT_FLOAT_EQ(flag->straight->GetTransform()->LocalScale().x, 0.5f);
    block->OnTriggerEnter(w.playerCollider);
    w.engine.Frame();
    EXPECT_FLOAT_EQ(flag->straight->GetTransform()->LocalScale().x, 0.5f);

    block->PlayReachParticle();
    EXPECT_TRUE(w.Reach(1)->IsPlaying());
    w.row->DoReset();
    EXPECT_FALSE(flag->Raised());
    EXPECT_FALSE(wave->IsPlaying());
    EXPECT_FALSE(w.Reach(1)->IsPlaying());
    EXPECT_TRUE(flag->bent->GetGameObject()->ActiveSelf());
    EXPECT_FLOAT_EQ(flag->straight->GetTransform()->LocalScale().x, 0.5f);
    block->OnTriggerEnter(w.playerCollider);
    EXPECT_TRUE(flag->Raised());
}

}  // namespace
}  // namespace kl
