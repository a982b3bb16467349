// Prefab instances: overrides, nested prefabs, and references that stay inside each instance.

#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "TestTypes.h"
#include "platform/assets/SceneBuilder.h"

namespace kl::test {
namespace {

// Writes three layers of content: a kart, a train made of two karts, and a level that places the
// train. The test then checks which layer wins for each value.
class PrefabTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        // A kart whose root points at its own body: every instance must point at its own.
        Write("prefabs/kart.json", R"({"format": 1, "objects": [
          { "name": "Kart", "tag": "g_cart",
            "components": [ { "type": "Everything", "fields": { "count": 1, "target": "#body", "object": "Kart/Body" } } ],
            "children": [ { "id": "body", "name": "Body", "components": [ { "type": "Target", "fields": { "hits": 1 } } ] } ] } ]})");
        // A train of two karts: a nested prefab with overrides of its own.
        Write("prefabs/train.json", R"({"format": 1, "objects": [
          { "name": "Train", "children": [
            { "prefab": "prefabs/kart.json", "id": "front", "name": "Front",
              "components": [ { "type": "Everything", "fields": { "count": 2 } } ] },
            { "prefab": "prefabs/kart.json", "name": "Back", "transform": { "position": [0, 0, -2] },
              "overrides": [ { "target": "Kart/Body", "components": [ { "type": "Target", "fields": { "hits": 3 } } ] } ] } ] } ]})");
        // Overrides find their target by authored names, so "Train/Front" is the nested kart as
        // train.json names it. This layer sets the tag, points outside at an object of the level,
        // and adds a Target the kart root does not have. Extra's reference starts from an id and
        // goes on by names below it.
        Write("scenes/level.json", R"({"format": 1, "objects": [
          { "id": "lead", "name": "Lead" },
          { "prefab": "prefabs/train.json", "id": "train",
            "overrides": [ { "target": "Train/Front", "tag": "front_cart",
                             "components": [ { "type": "Everything", "fields": { "outside": "#lead" } },
                                            { "type": "Target", "fields": { "label": "added" } } ] } ],
            "children": [ { "name": "Extra", "components": [ { "type": "Everything", "fields": { "object": "#train/Back/Body" } } ] } ] } ]})");
    }
    Engine engine;
};

TEST_F(PrefabTest, OverridesAndNestedPrefabsBuildTheRightTree) {
    Diagnostics diag;
    // Reads and merges the documents without touching a scene; BuildScene then makes the objects.
    // Both report into the same diagnostics.
    auto tree = PrepareDocument("scenes/level.json", diag);
    ASSERT_TRUE(tree) << diag.Summary();
    Scene* scene = engine.Scenes().CreateScene("level");
    ASSERT_TRUE(BuildScene(*tree, *scene, diag)) << diag.Summary();

    Transform* train = GameObject::Find("Train")->GetTransform();
    GameObject* front = train->Find("Front")->GetGameObject();
    GameObject* back = train->Find("Back")->GetGameObject();
    auto* frontKart = front->GetComponent<Everything>();
    auto* backKart = back->GetComponent<Everything>();

    // Set to 2 by train.json. The level also overrides this component but gives only "outside", so
    // the fields it leaves out keep their earlier values.
    EXPECT_EQ(frontKart->count, 2) << "instance override";
    EXPECT_EQ(backKart->count, 1) << "prefab value";
    EXPECT_EQ(front->tag, "front_cart") << "override from the outer document reaches the nested instance";
    EXPECT_EQ(back->tag, "g_cart");
    EXPECT_EQ(back->GetTransform()->LocalPosition(), Vector3(0, 0, -2));
    // The override sits in train.json and reaches Body by "Kart/Body", even though this instance
    // is named Back.
    EXPECT_EQ(back->GetTransform()->Find("Body")->GetGameObject()->GetComponent<Target>()->hits, 3);
    // The front kart keeps the prefab's 1, so an override on one instance does not leak into its
    // sibling.
    EXPECT_EQ(front->GetTransform()->Find("Body")->GetGameObject()->GetComponent<Target>()->hits, 1);
    ASSERT_TRUE(front->GetComponent<Target>()) << "an override may add a component";
    EXPECT_EQ(front->GetComponent<Target>()->label, "added");

    // Each instance's references resolve inside that instance; the outer ones in the outer document.
    EXPECT_EQ(frontKart->target.Get(),
              front->GetTransform()->Find("Body")->GetGameObject()->GetComponent<Target>());
    // The kart file says "#body" once, and each of the two instances must turn it into its own
    // Body.
    EXPECT_EQ(backKart->target.Get(),
              back->GetTransform()->Find("Body")->GetGameObject()->GetComponent<Target>());
    // The path "Kart/Body" still resolves after the instance root was renamed to Back.
    EXPECT_EQ(backKart->object.Get(), back->GetTransform()->Find("Body")->GetGameObject())
        << "path by authored names";
    // "#lead" is written in the level, so it is looked up there and not inside the kart it is
    // applied to.
    EXPECT_EQ(frontKart->outside.Get(), GameObject::Find("Lead")->GetTransform());
    auto* extra = train->Find("Extra")->GetGameObject()->GetComponent<Everything>();
    // Starts at the train instance by its id in the level, then goes down through two names into a
    // nested prefab.
    EXPECT_EQ(extra->object.Get(), back->GetTransform()->Find("Body")->GetGameObject());
}

}  // namespace
}  // namespace kl::test
