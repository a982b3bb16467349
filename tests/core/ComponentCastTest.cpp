// ComponentAs keeps dynamic_cast's answer per component type: over every registered type (more
// than its table holds, so the overflow path is asked too) it must answer exactly as the cast does,
// on the first call and on the kept one.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/assets/TypeRegistry.h"
#include "platform/core/ComponentCast.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Graphic.h"

using namespace kl;

namespace {

template <typename T>
void ExpectSameAsCast(const std::vector<Component*>& components) {
    for (int pass = 0; pass < 2; ++pass)
        for (Component* c : components)
            EXPECT_EQ(ComponentAs<T>(c), dynamic_cast<T*>(c)) << TypeNameOf(typeid(*c)) << ", pass " << pass;
}

}  // namespace

TEST(ComponentCast, AnswersAsDynamicCastForEveryRegisteredType) {
    Engine engine;
    std::vector<std::unique_ptr<Object>> made;
    std::vector<Component*> components;
    for (const TypeInfo* info : TypeRegistry::Instance().All()) {
        if (info->kind != TypeInfo::Kind::Component || !info->create) continue;
        made.push_back(info->create());
        if (auto* c = dynamic_cast<Component*>(made.back().get())) components.push_back(c);
    }
    ASSERT_GT(components.size(), 100u);
    ExpectSameAsCast<Behaviour>(components);
    ExpectSameAsCast<Graphic>(components);
    ExpectSameAsCast<Collider>(components);
    ExpectSameAsCast<Renderer>(components);
    EXPECT_EQ(ComponentAs<Behaviour>(nullptr), nullptr);
}
