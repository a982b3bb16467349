#include "platform/assets/SceneBuilder.h"

#include "platform/assets/ContentPath.h"
#include "platform/core/Engine.h"

namespace kl {

namespace {

class BuildContext final : public ReadContext {
public:
    BuildContext(Diagnostics& d, const PreparedTree& tree, const std::vector<GameObject*>& objects,
                 const std::vector<std::vector<Component*>>& components, const AssetLoader& loader)
        : ReadContext(d), tree_(tree), objects_(objects), components_(components), loader_(loader) {}

    void At(const FieldSource& source) {
        file = source.file;
        path = source.path;
        scope = source.scope;
    }

    Object* ResolveRef(std::string_view ref, std::string& error) override {
        DocumentScope::Target t;
        if (!tree_.Find(scope, ref, t, error)) return nullptr;
        if (t.component >= 0) return components_[size_t(t.node)][size_t(t.component)];
        return objects_[size_t(t.node)];
    }
    Object* LoadAsset(std::string_view contentPath, std::string& error) override {
        if (!loader_) return ReadContext::LoadAsset(contentPath, error);
        return loader_(contentPath, error);
    }

    int scope = 0;

private:
    const PreparedTree& tree_;
    const std::vector<GameObject*>& objects_;
    const std::vector<std::vector<Component*>>& components_;
    const AssetLoader& loader_;
};

const TypeInfo& TransformType() {
    static const TypeInfo* t = TypeRegistry::Instance().Find(std::type_index(typeid(Transform)));
    return *t;
}

}  // namespace

bool BuildTree(const PreparedTree& tree, Diagnostics& diag, std::vector<GameObject*>& roots,
               const AssetLoader& loadAsset) {
    Scene* dormant = Engine::Current().Scenes().DormantScene();
    std::vector<GameObject*> objects(tree.nodes.size());
    std::vector<std::vector<Component*>> components(tree.nodes.size());
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        const NodeSpec& node = tree.nodes[i];
        GameObject* go = node.parent < 0
                             ? GameObject::Create(node.name, dormant)
                             : GameObject::Create(node.name, objects[size_t(node.parent)]->GetTransform());
        objects[i] = go;
        go->tag = node.tag;
        go->layer = node.layer;
        if (!node.active) go->SetActive(false);
        for (const ComponentSpec& spec : node.components) {
            std::unique_ptr<Object> made = spec.type->create();
            auto* component = dynamic_cast<Component*>(made.get());
            made.release();
            go->AddComponent(std::unique_ptr<Component>(component));
            if (spec.enabled && !*spec.enabled)
                if (auto* b = dynamic_cast<Behaviour*>(component)) b->SetEnabled(false);
            components[i].push_back(component);
        }
    }
    const size_t before = diag.Errors().size();
    BuildContext ctx(diag, tree, objects, components, loadAsset);
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        const NodeSpec& node = tree.nodes[i];
        for (const auto& [name, source] : node.transform) {
            ctx.At(source);
            TransformType().FindField(name)->read(objects[i]->GetTransform(), *source.value, ctx);
        }
        for (size_t c = 0; c < node.components.size(); ++c) {
            const ComponentSpec& spec = node.components[c];
            void* owner = spec.type->toOwner(components[i][c]);
            for (const auto& [name, source] : spec.fields) {
                ctx.At(source);
                spec.type->FindField(name)->read(owner, *source.value, ctx);
            }
        }
    }
    roots.clear();
    for (int r : tree.roots) roots.push_back(objects[size_t(r)]);
    if (diag.Errors().size() != before) {
        for (GameObject* root : roots) DestroyImmediate(root);
        roots.clear();
        return false;
    }
    return true;
}

bool BuildScene(const PreparedTree& tree, Scene& scene, Diagnostics& diag, const AssetLoader& loadAsset) {
    std::vector<GameObject*> roots;
    if (!BuildTree(tree, diag, roots, loadAsset)) return false;
    for (GameObject* root : roots) Engine::Current().Scenes().MoveGameObjectToScene(root, &scene);
    return true;
}

namespace {

struct CopyPair {
    const Component* from;
    Component* to;
    const TypeInfo* type;
};

GameObject* CloneTree(const GameObject* original, Transform* parent, CopyContext& ctx,
                      std::vector<CopyPair>& pairs) {
    GameObject* go = parent ? GameObject::Create(original->name, parent)
                            : GameObject::Create(original->name, Engine::Current().Scenes().DormantScene());
    go->tag = original->tag;
    go->layer = original->layer;
    if (!original->ActiveSelf()) go->SetActive(false);
    ctx.Map(original, go);
    const TypeRegistry& registry = TypeRegistry::Instance();
    for (const auto& c : original->Components()) {
        if (c->IsPendingDestroy()) continue;
        if (auto* t = dynamic_cast<const Transform*>(c.get())) {
            ctx.Map(t, go->GetTransform());
            pairs.push_back({t, go->GetTransform(), &TransformType()});
            continue;
        }
        const TypeInfo* type = registry.Of(*c);
        if (!type || !type->create) {
            Log::Warning("Instantiate: {} on '{}' is not a registered type and is not copied",
                         TypeNameOf(typeid(*c)), original->name);
            continue;
        }
        std::unique_ptr<Object> made = type->create();
        auto* copy = dynamic_cast<Component*>(made.get());
        made.release();
        go->AddComponent(std::unique_ptr<Component>(copy));
        if (auto* b = dynamic_cast<const Behaviour*>(c.get()); b && !b->IsEnabled())
            static_cast<Behaviour*>(copy)->SetEnabled(false);
        ctx.Map(c.get(), copy);
        pairs.push_back({c.get(), copy, type});
    }
    for (const auto& child : original->Children())
        if (!child->IsPendingDestroy()) CloneTree(child.get(), go->GetTransform(), ctx, pairs);
    return go;
}

}  // namespace

GameObject* Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays,
                        CopyContext* map) {
    if (!original) {
        Log::Error("Instantiate: the original is null");
        return nullptr;
    }
    CopyContext local;
    CopyContext& ctx = map ? *map : local;
    std::vector<CopyPair> pairs;
    GameObject* copy = CloneTree(original, nullptr, ctx, pairs);
    // Fields are copied once every copy exists, so references inside the hierarchy can be remapped.
    for (const CopyPair& p : pairs)
        CopyFields(p.type->fields, p.type->toOwner(const_cast<Component*>(p.from)), p.type->toOwner(p.to),
                   ctx);
    Transform* t = copy->GetTransform();
    const Transform* o = original->GetTransform();
    if (parent && !worldPositionStays) {
        t->SetParent(parent, false);
        return copy;
    }
    t->SetLocalPositionAndRotation(o->Position(), o->Rotation());
    t->SetLocalScale(o->LossyScale());
    if (parent) {
        t->SetParent(parent, true);
    } else {
        SceneManager& scenes = Engine::Current().Scenes();
        Scene* scene = scenes.GetActiveScene();
        if (!scene) scene = scenes.CreateScene("Untitled");
        scenes.MoveGameObjectToScene(copy, scene);
    }
    return copy;
}

}  // namespace kl
