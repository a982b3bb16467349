/*
 * Turns a prepared tree into live engine objects in two passes, and copies live hierarchies in the
 * same spirit. A build first makes the objects with their components in node order, then reads the
 * authored fields, resolving references through the arrays the first pass filled. Both passes keep
 * their position in one shared state, so a build can pause after any node and resume in a later
 * call. Errors added to the Diagnostics since the build began make it fail, and a failed or
 * dropped build destroys its roots. Copying clones the whole structure first and copies field
 * values afterwards, with a map from originals to copies to redirect inner references.
 */
#include "platform/assets/SceneBuilder.h"

#include "platform/assets/ContentPath.h"
#include "platform/core/ComponentCast.h"
#include "platform/core/Engine.h"

namespace kl {

namespace {

// A fresh instance of a component type: its kind is checked where content names it, and a
// registered type of a component is one.
Component* MakeComponent(const TypeInfo& type) {
    // Ownership leaves the unique_ptr here, so callers wrap the pointer again at once for
    // AddComponent. `create` must be set, because calling an empty std::function throws; CloneTree
    // tests it first.
    return static_cast<Component*>(type.create().release());
}

// The read context of one build. At must run before each field is read, so that a reference
// resolves in the scope its field was written in. It holds only references, so the tree, both
// arrays and the loader must outlive it.
class BuildContext final : public ReadContext {
public:
    BuildContext(Diagnostics& d, const PreparedTree& tree, const std::vector<GameObject*>& objects,
                 const std::vector<std::vector<Component*>>& components, const AssetLoader& loader)
        : ReadContext(d), tree_(tree), objects_(objects), components_(components), loader_(loader) {}

    void At(const FieldSource& source) {
        // `scope` starts at 0, so for a first field in scope 0 the comparison alone would leave
        // `file` unset; the empty test covers that case.
        if (source.scope != scope || file.empty()) file = tree_.scopes[size_t(source.scope)].file;
        path = source.path;
        scope = source.scope;
    }

    Object* ResolveRef(std::string_view ref, std::string& error) override {
        DocumentScope::Target t;
        if (!tree_.Find(scope, ref, t, error)) return nullptr;
        // A negative component index means the reference names the object itself. Otherwise it
        // indexes the node's components, which Step stores in the order of their specs.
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
    // Looked up once and dereferenced without a test: Transform must be registered before the
    // first call, as TypeRegistry.cpp does.
    static const TypeInfo* t = TypeRegistry::Instance().Find(std::type_index(typeid(Transform)));
    return *t;
}

}  // namespace

// Everything a build carries from one Step to the next. `ctx` binds to the members declared above
// it, so it must stay below them, and the State must stay at one address, which the unique_ptr in
// TreeBuild ensures.
struct TreeBuild::State {
    State(const PreparedTree& t, Diagnostics& d, AssetLoader l)
        : tree(t),
          diag(d),
          loader(std::move(l)),
          objects(t.nodes.size()),
          components(t.nodes.size()),
          ctx(d, t, objects, components, loader),
          errorsBefore(d.Errors().size()) {}
    const PreparedTree& tree;
    Diagnostics& diag;
    AssetLoader loader;
    std::vector<GameObject*> objects;
    std::vector<std::vector<Component*>> components;
    BuildContext ctx;
    // The Diagnostics may already hold errors from elsewhere, so only growth counts: 3 errors at
    // the start and 3 at the end is a success.
    size_t errorsBefore;
    size_t created = 0;  // nodes made
    size_t filled = 0;   // nodes whose fields are set
    std::vector<Ref<GameObject>> roots;
};

// State binds to *tree_, so `tree_` must be declared before `state_` in the class; members are
// initialised in that order.
TreeBuild::TreeBuild(std::shared_ptr<const PreparedTree> tree, Diagnostics& diag, AssetLoader loadAsset)
    : tree_(std::move(tree)), state_(std::make_unique<State>(*tree_, diag, std::move(loadAsset))) {}

TreeBuild::~TreeBuild() {
    Discard();
}

// Destroys the roots the build still owns. After TakeRoots the list is empty, so the destructor
// then leaves the handed-over objects alone.
void TreeBuild::Discard() {
    if (!state_) return;
    for (const auto& root : state_->roots) DestroyImmediate(root);
    state_->roots.clear();
}

// Each node counts twice, once made and once filled: with 10 nodes, 10 made and 5 filled give 15 /
// 20 = 0.75. An empty tree counts as done.
float TreeBuild::Progress() const {
    const size_t total = 2 * tree_->nodes.size();
    return total ? float(state_->created + state_->filled) / float(total) : 1.0f;
}

// One unit of budget pays for one node in one pass, however many components it has. With 3 nodes
// and a budget of 4, the first call makes 3 objects, fills 1 and returns false; a second call with
// at least 2 finishes.
bool TreeBuild::Step(size_t budget) {
    State& s = *state_;
    Scene* dormant = Engine::Current().Scenes().DormantScene();
    for (; s.created < s.objects.size() && budget > 0; ++s.created, --budget) {
        const NodeSpec& node = s.tree.nodes[s.created];
        // The parent is taken from the objects already made, so a parent must come before its
        // children in the node list. A negative index marks a root.
        GameObject* go = node.parent < 0
                             ? GameObject::Create(node.name, dormant)
                             : GameObject::Create(node.name, s.objects[size_t(node.parent)]->GetTransform());
        s.objects[s.created] = go;
        if (node.parent < 0) s.roots.emplace_back(go);
        go->tag = node.tag;
        go->layer = node.layer;
        if (!node.active) go->SetActive(false);
        for (const ComponentSpec& spec : node.components) {
            Component* component = MakeComponent(*spec.type);
            go->AddComponent(std::unique_ptr<Component>(component));
            // An absent `enabled` leaves the component's own default in place.
            if (spec.enabled && !*spec.enabled)
                if (auto* b = ComponentAs<Behaviour>(component)) b->SetEnabled(false);
            s.components[s.created].push_back(component);
        }
    }
    // Fields are read once every object exists, so references can point anywhere in the tree.
    for (; s.created == s.objects.size() && s.filled < s.objects.size() && budget > 0; ++s.filled, --budget) {
        const NodeSpec& node = s.tree.nodes[s.filled];
        for (const auto& [name, source] : node.transform) {
            s.ctx.At(source);
            // FindField's result is used unchecked, so the prepared tree may only carry field
            // names that the type registered.
            TransformType().FindField(name)->read(s.objects[s.filled]->GetTransform(), *source.value, s.ctx);
        }
        for (size_t c = 0; c < node.components.size(); ++c) {
            const ComponentSpec& spec = node.components[c];
            // Field readers expect a pointer to the concrete type. toOwner gets it with a
            // dynamic_cast, since a Component* may hold a different address when the type has
            // several bases.
            void* owner = spec.type->toOwner(s.components[s.filled][c]);
            for (const auto& [name, source] : spec.fields) {
                s.ctx.At(source);
                spec.type->FindField(name)->read(owner, *source.value, s.ctx);
            }
        }
    }
    const bool finished = s.filled == s.objects.size();
    // Errors are only looked at once every node is filled, so one build reports the faults of all
    // fields and not just the first. The return value means finished; Succeeded tells the outcome.
    if (finished && s.diag.Errors().size() != s.errorsBefore) Discard();
    return finished;
}

// The error count is compared at the time of the call, so errors added to the same Diagnostics
// after the last Step count too.
bool TreeBuild::Succeeded() const {
    return state_->filled == state_->objects.size() && state_->diag.Errors().size() == state_->errorsBefore;
}

// The swap empties the build's own list, which hands over the duty to destroy the objects. A
// second call, or one on an unfinished or failed build, returns an empty list.
std::vector<Ref<GameObject>> TreeBuild::TakeRoots() {
    std::vector<Ref<GameObject>> roots;
    if (Succeeded()) roots.swap(state_->roots);
    return roots;
}

// Works from the component pointers and not the roots, so it may follow TakeRoots as long as the
// objects are still alive.
void TreeBuild::PrepareAhead() {
    if (!Succeeded()) return;
    State& s = *state_;
    for (size_t n = 0; n < s.tree.nodes.size(); ++n) {
        const NodeSpec& node = s.tree.nodes[n];
        for (size_t c = 0; c < node.components.size(); ++c) {
            if (!node.components[c].type->prepareAhead) continue;
            Component* component = s.components[n][c];
            // The try sits inside the loop so that one component's exception does not keep the
            // others from starting.
            try {
                node.components[c].type->prepareAhead(component);
            } catch (const std::exception& e) {
                // Nothing is lost: the component does the work itself when it wakes.
                Log::Error("PrepareAhead of {} on '{}' failed: {}", node.components[c].type->name, node.name,
                           e.what());
            }
        }
    }
}

bool BuildTree(const PreparedTree& tree, Diagnostics& diag, std::vector<GameObject*>& roots,
               const AssetLoader& loadAsset) {
    // The tree outlives the build here: borrow it.
    TreeBuild build(std::shared_ptr<const PreparedTree>(&tree, [](const PreparedTree*) {}), diag, loadAsset);
    // A budget this large runs both passes to the end in one call.
    build.Step(SIZE_MAX);
    const bool ok = build.Succeeded();
    roots.clear();
    for (const auto& r : build.TakeRoots()) roots.push_back(r.Get());
    return ok;
}

// The roots move only after the whole tree was built without error, so a failed build puts nothing
// into `scene`.
bool BuildScene(const PreparedTree& tree, Scene& scene, Diagnostics& diag, const AssetLoader& loadAsset) {
    std::vector<GameObject*> roots;
    if (!BuildTree(tree, diag, roots, loadAsset)) return false;
    for (GameObject* root : roots) Engine::Current().Scenes().MoveGameObjectToScene(root, &scene);
    return true;
}

namespace {

// A component and its copy, noted while cloning so that the fields can be copied once the whole
// hierarchy exists.
struct CopyPair {
    const Component* from;
    Component* to;
    const TypeInfo* type;
};

// Clones one object and then its children, depth first, without field values. Whatever is pending
// destruction is left out, and a null parent puts the copy into the dormant scene.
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
        // The new object already has its Transform, so that one is mapped and paired instead of
        // being created.
        if (const Transform* t = ComponentAs<const Transform>(c.get())) {
            ctx.Map(t, go->GetTransform());
            pairs.push_back({t, go->GetTransform(), &TransformType()});
            continue;
        }
        const TypeInfo* type = registry.Of(*c);
        if (!type || !type->create) {
            const Component& unknown = *c;  // typeid of a plain reference: no call inside it
            Log::Warning("Instantiate: {} on '{}' is not a registered type and is not copied",
                         TypeNameOf(typeid(unknown)), original->name);
            continue;
        }
        Component* copy = MakeComponent(*type);
        go->AddComponent(std::unique_ptr<Component>(copy));
        if (const Behaviour* b = ComponentAs<const Behaviour>(c.get()); b && !b->IsEnabled())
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
    // With a caller's map the pairs outlive this call; the component overload needs them to find
    // the copied component.
    CopyContext& ctx = map ? *map : local;
    std::vector<CopyPair> pairs;
    GameObject* copy = CloneTree(original, nullptr, ctx, pairs);
    // Fields are copied once every copy exists, so references inside the hierarchy can be remapped.
    for (const CopyPair& p : pairs)
        CopyFields(p.type->fields, p.type->toOwner(const_cast<Component*>(p.from)), p.type->toOwner(p.to),
                   ctx);
    Transform* t = copy->GetTransform();
    const Transform* o = original->GetTransform();
    // The copied fields already hold the original's local placement, so reparenting without
    // adjustment is enough.
    if (parent && !worldPositionStays) {
        t->SetParent(parent, false);
        return copy;
    }
    // The copy is still a root, so its local values are its world values. An original at local x 1
    // under an unrotated, unscaled parent at x 10 gives 11 here, which SetParent(parent, true)
    // then keeps.
    t->SetLocalPositionAndRotation(o->Position(), o->Rotation());
    t->SetLocalScale(o->LossyScale());
    if (parent) {
        t->SetParent(parent, true);
    } else {
        SceneManager& scenes = Engine::Current().Scenes();
        Scene* scene = scenes.GetActiveScene();
        // Without an active scene one is made, as the copy would otherwise stay asleep in the
        // dormant scene.
        if (!scene) scene = scenes.CreateScene("Untitled");
        scenes.MoveGameObjectToScene(copy, scene);
    }
    return copy;
}

}  // namespace kl
