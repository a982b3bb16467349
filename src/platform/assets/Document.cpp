/*
 * Turns scene and prefab JSON into one flat list of node descriptions, expanding prefab instances
 * in place. PrepareDocument runs a Preparer, which walks the objects recursively: an object with a
 * "prefab" key has that file's root built as an ordinary node, then the instance's own keys and
 * overrides laid over it. Field values are not converted; they stay as pointers into parsed
 * documents that the tree keeps alive, each with the scope its references resolve in. Nodes and
 * scopes are passed around by index, since both lists grow during the walk. Errors are collected
 * while the walk goes on, and one is enough for no tree to be returned.
 */
#include "platform/assets/Document.h"

#include <algorithm>

#include "platform/assets/ContentPath.h"

namespace kl {

namespace {
// Checked on the raw text of a file, before the parser sees it; the three limits below are checked
// during the walk.
constexpr int kMaxJsonDepth = 256;
// Counted along the finished tree, through prefab instances: the root is at depth 0, so 65 levels
// fit.
constexpr int kMaxTreeDepth = 64;
// Compared with the stack of open files, which includes the main document: the scene plus 16
// prefabs inside one another pass, a seventeenth prefab is refused.
constexpr int kMaxPrefabDepth = 16;
// Counts the expanded tree, not what is written in the files. Prefabs that each hold ten instances
// of the next grow tenfold per level, so six such levels from tiny files would already pass this
// limit.
constexpr size_t kMaxNodes = 500000;

// The deepest nesting of lists and objects, outside strings: a quick pass before parsing, so deep
// input is refused without recursing into it.
int NestingDepth(std::string_view text) {
    // Brackets inside strings do not count: {"a":[1,"[["]} gives 2. Mismatched brackets are not
    // reported here; malformed text is left to the parser.
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}
}  // namespace

// The depth test must come before the parse to be of use. On failure a message is added under the
// file's name and false returned, so callers need not report it again.
bool ParseJson(std::string_view text, const std::string& file, Json& out, Diagnostics& diag) {
    if (NestingDepth(text) > kMaxJsonDepth) {
        diag.Add(file, "", "JSON is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        return false;
    }
    try {
        out = Json::parse(text);
        return true;
    } catch (const Json::exception& e) {
        std::string message = e.what();
        if (auto p = message.find("] "); p != std::string::npos) message = message.substr(p + 2);
        diag.Add(file, "", "malformed JSON: " + message);
    }
    return false;
}

// Each failure adds one message and returns null: unreadable text, malformed JSON, a top that is
// not an object, and a missing or different format.
std::shared_ptr<const Json> LoadDocument(const std::string& contentPath, Diagnostics& diag) {
    std::string text, error;
    if (!Content::ReadText(contentPath, text, error)) {
        diag.Add(contentPath, "", error);
        return nullptr;
    }
    auto doc = std::make_shared<Json>();
    if (!ParseJson(text, contentPath, *doc, diag)) return nullptr;
    if (!doc->is_object()) {
        diag.Add(contentPath, "", "expected a JSON object at the top, got " + KindOf(*doc));
        return nullptr;
    }
    auto it = doc->find("format");
    if (it == doc->end()) {
        diag.Add(contentPath, "", "missing \"format\": " + std::to_string(kContentFormat));
        return nullptr;
    }
    // The type is tested first, so "1" and 1.0 are refused just as 2 is, and the conversion runs
    // on integers only.
    if (!it->is_number_integer() || it->get<int64_t>() != kContentFormat) {
        diag.Add(contentPath, "/format",
                 "unsupported format " + it->dump() + " (this build reads format " +
                     std::to_string(kContentFormat) + ")");
        return nullptr;
    }
    return doc;
}

// Resolves against the names and ids a scope's own document uses. A bare "#id" may give a
// component; a reference with a path gives an object, with component -1. The scope must be a valid
// index, and its roots must be filled in before a path is looked up.
bool PreparedTree::Find(int scope, std::string_view ref, DocumentScope::Target& out,
                        std::string& error) const {
    const DocumentScope& s = scopes[size_t(scope)];
    std::string_view rest = ref;
    int node = -1;
    // Matches authoredName rather than name, so an object renamed by an outer instance or override
    // is still found by the name its own document gave it. The first child with the name is taken.
    auto child = [&](int parent, std::string_view name) {
        for (int c : nodes[size_t(parent)].children)
            if (nodes[size_t(c)].authoredName == name) return c;
        return -1;
    };
    if (!ref.empty() && ref[0] == '#') {
        // For "#kart/Body" the slash is at 5, so the id is the 4 characters "kart" and "Body" is
        // left to walk. Without a slash the id runs to the end.
        const size_t slash = ref.find('/');
        const std::string id(
            ref.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
        auto it = s.ids.find(id);
        if (it == s.ids.end()) {
            error = "no object or component with id '" + id + "' in " + s.file;
            return false;
        }
        if (slash == std::string_view::npos) {
            out = it->second;
            return true;
        }
        // Components have no children to walk into, so "#id/Child" needs the id of an object.
        if (it->second.component >= 0) {
            error = "'#" + id + "' is a component; a path can only follow an object";
            return false;
        }
        node = it->second.node;
        rest = ref.substr(slash + 1);
    } else {
        const size_t slash = ref.find('/');
        const std::string_view first = ref.substr(0, slash);
        // Root names come from the scope's own copy, not from the nodes, because an instance may
        // have renamed the prefab's root since.
        for (size_t r = 0; r < s.roots.size(); ++r)
            if (s.rootNames[r] == first) node = s.roots[r];
        if (node < 0) {
            error = "no object '" + std::string(ref) + "' in " + s.file +
                    " (a path starts at a top-level object)";
            return false;
        }
        rest = slash == std::string_view::npos ? std::string_view() : ref.substr(slash + 1);
    }
    // Walks one name per turn: "Body/Wheel" goes to the child Body, then to its child Wheel. An
    // empty rest ends the walk at once, so "Kart" alone gives the root itself.
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        const int next = child(node, part);
        if (next < 0) {
            error = "no object '" + std::string(part) + "' under '" + nodes[size_t(node)].authoredName +
                    "' (in '" + std::string(ref) + "')";
            return false;
        }
        node = next;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    out = {node, -1};
    return true;
}

namespace {

// One use per tree: holds what is needed while a document and the prefabs it reaches are expanded,
// and writes the result straight into the tree it was given.
class Preparer {
public:
    Preparer(PreparedTree& tree, Diagnostics& diag) : tree_(tree), diag_(diag) {}

    // Scope 0 is pushed before the walk because objects register their ids in it as they are met.
    // A bad object does not stop its siblings; success is judged at the end by whether the error
    // count has grown.
    bool Run(const std::string& file) {
        auto doc = Load(file);
        if (!doc) return false;
        tree_.scopes.push_back({file, {}, {}});
        const size_t before = diag_.Errors().size();
        auto objects = doc->find("objects");
        for (const auto& [key, value] : doc->items())
            if (key != "format" && key != "objects")
                diag_.Add(file, "/" + key,
                          "unknown key '" + key + "' (a scene or prefab has \"format\" and \"objects\")");
        if (objects == doc->end() || !objects->is_array()) {
            diag_.Add(file, "/objects", "expected a list of objects");
            return false;
        }
        // The document itself opens the stack, so a prefab that leads back to it is reported as a
        // cycle.
        stack_.push_back(file);
        for (size_t i = 0; i < objects->size(); ++i) {
            const int n = Node((*objects)[i], -1, 0, file, "/objects/" + std::to_string(i), 0);
            // A refused object gives -1 and is left out, so the roots hold valid indices.
            if (n >= 0) tree_.roots.push_back(n);
        }
        // Filled after the walk, when the roots' final authored names are known. Overrides look up
        // paths during the walk, but in the scopes of prefabs, not in this one.
        tree_.scopes[0].roots = tree_.roots;
        for (int r : tree_.roots) tree_.scopes[0].rootNames.push_back(tree_.nodes[size_t(r)].authoredName);
        return diag_.Errors().size() == before;
    }

    // Must be called before Run, whose Load then finds the document in the cache and does not read
    // the file. LoadDocument is bypassed too, so its format check is up to whoever read the
    // document.
    void Seed(const std::string& file, std::shared_ptr<const Json> doc) {
        tree_.documents.push_back(doc);
        cache_[file] = std::move(doc);
    }

private:
    std::shared_ptr<const Json> Load(const std::string& file) {
        auto it = cache_.find(file);
        if (it != cache_.end()) return it->second;
        auto doc = LoadDocument(file, diag_);
        // A failure is cached as null as well, so a broken prefab used ten times is read and
        // reported in detail once.
        cache_[file] = doc;
        // Field sources point into this JSON, so the tree must own it; the cache goes away with
        // the Preparer.
        if (doc) tree_.documents.push_back(doc);
        return doc;
    }

    void Error(const std::string& file, const std::string& path, std::string message) {
        diag_.Add(file, path, std::move(message));
    }

    // Leaves the output as it was on failure, so a name or tag of the wrong type keeps its earlier
    // value.
    bool ReadString(const Json& j, std::string& out, const std::string& file, const std::string& path) {
        if (j.is_string()) {
            out = j.get<std::string>();
            return true;
        }
        Error(file, path, "expected a string, got " + KindOf(j));
        return false;
    }

    // name, tag, layer, active, transform and components: shared by objects, instances and overrides.
    void Apply(NodeSpec& node, int nodeIndex, const std::string& key, const Json& value, int scope,
               const std::string& file, const std::string& path, bool merge) {
        if (key == "name") {
            ReadString(value, node.name, file, path);
        } else if (key == "tag") {
            ReadString(value, node.tag, file, path);
        } else if (key == "layer") {
            // The integer test comes first, and the range is tested in 64 bits before narrowing,
            // so a huge number cannot wrap into 0..31.
            if (value.is_number_integer() && value.get<int64_t>() >= 0 && value.get<int64_t>() < 32)
                node.layer = value.get<int>();
            else
                Error(file, path, "expected a layer number 0..31, got " + value.dump());
        } else if (key == "active") {
            if (value.is_boolean())
                node.active = value.get<bool>();
            else
                Error(file, path, "expected true or false, got " + KindOf(value));
        } else if (key == "transform") {
            if (!value.is_object()) {
                Error(file, path, "expected an object {position, rotation, scale}, got " + KindOf(value));
                return;
            }
            // Names are checked here so that a typo is reported with its place; the values stay
            // unread JSON. This relies on Transform being registered. An unknown name is skipped
            // and the rest of the fields are kept.
            const TypeInfo* t = TypeRegistry::Instance().Find(std::type_index(typeid(Transform)));
            for (const auto& [k, v] : value.items()) {
                if (!t->FindField(k)) {
                    Error(file, path + "/" + k,
                          "unknown field '" + k + "' of the transform (position, rotation, scale)");
                    continue;
                }
                SetField(node.transform, k, {&v, scope, path + "/" + k});
            }
        } else if (key == "components") {
            if (!value.is_array()) {
                Error(file, path, "expected a list of components, got " + KindOf(value));
                return;
            }
            for (size_t i = 0; i < value.size(); ++i)
                AddComponentSpec(nodeIndex, value[i], scope, file, path + "/" + std::to_string(i), merge);
        }
    }

    // Keeps one entry per name, the last one set winning. If a prefab gives mass 3 and the
    // instance gives mass 5, the entry stays in its place but now points at the 5, with the
    // instance's scope and path.
    static void SetField(std::vector<std::pair<std::string, FieldSource>>& fields, const std::string& name,
                         FieldSource s) {
        for (auto& [n, existing] : fields)
            if (n == name) {
                existing = std::move(s);
                return;
            }
        fields.emplace_back(name, std::move(s));
    }

    // With merge set, as for instances and overrides, the entry adjusts a component the node
    // already has, or adds one when none matches. Without it, an object's own list adds a
    // component per entry, so two of the same type are allowed.
    void AddComponentSpec(int nodeIndex, const Json& j, int scope, const std::string& file,
                          const std::string& path, bool merge) {
        if (!j.is_object()) {
            Error(file, path, "expected a component {\"type\": …}, got " + KindOf(j));
            return;
        }
        std::string typeName, id;
        int index = 0;
        const Json* fields = nullptr;
        std::optional<bool> enabled;
        // Collects failures rather than returning at the first, so that one pass reports each bad
        // key; nothing is changed on the node until the whole entry has passed.
        bool ok = true;
        for (const auto& [key, value] : j.items()) {
            const std::string p = path + "/" + key;
            if (key == "type")
                ok &= ReadString(value, typeName, file, p);
            else if (key == "id")
                ok &= ReadString(value, id, file, p);
            else if (key == "fields") {
                if (value.is_object())
                    fields = &value;
                else {
                    Error(file, p, "expected an object of fields, got " + KindOf(value));
                    ok = false;
                }
            } else if (key == "enabled") {
                if (value.is_boolean())
                    enabled = value.get<bool>();
                else {
                    Error(file, p, "expected true or false, got " + KindOf(value));
                    ok = false;
                }
            } else if (key == "index" && merge) {
                // Tells apart components of the same type on one node. An object's own list has
                // nothing to pick from, so there the key counts as unknown.
                if (value.is_number_integer() && value.get<int64_t>() >= 0 && value.get<int64_t>() < 1000)
                    index = value.get<int>();
                else {
                    Error(file, p, "expected a component index 0 or more, got " + value.dump());
                    ok = false;
                }
            } else {
                Error(file, p,
                      "unknown key '" + key + "' of a component (type, id, enabled, fields" +
                          std::string(merge ? ", index" : "") + ")");
                ok = false;
            }
        }
        if (!ok) return;
        if (typeName.empty()) {
            Error(file, path, "a component needs a \"type\"");
            return;
        }
        const TypeInfo* type = TypeRegistry::Instance().Find(typeName);
        if (typeName == "Transform") {
            Error(file, path + "/type", "the Transform is set through the object's \"transform\" key");
            return;
        }
        if (!type || type->kind != TypeInfo::Kind::Component) {
            Error(file, path + "/type", "unknown component type '" + typeName + "'");
            return;
        }
        // Refused here, while the file and path are at hand, since a type without a create
        // function could not be built from the tree.
        if (!type->create) {
            Error(file, path + "/type", typeName + " cannot be made from content (no default constructor)");
            return;
        }
        // Writing "enabled" at all is the error, even as true: the type has no such switch.
        if (enabled && !type->isBehaviour) {
            Error(file, path + "/enabled", typeName + " cannot be disabled");
            return;
        }
        NodeSpec& node = tree_.nodes[size_t(nodeIndex)];
        ComponentSpec* target = nullptr;
        int componentIndex = -1;
        if (merge) {
            int seen = 0;
            for (size_t c = 0; c < node.components.size(); ++c)
                if (node.components[c].type == type && seen++ == index) {
                    target = &node.components[c];
                    componentIndex = int(c);
                }
        }
        if (!target) {
            node.components.push_back({type, {}, {}});
            target = &node.components.back();
            componentIndex = int(node.components.size() - 1);
        }
        // Set only when written, so an override that leaves it out keeps the prefab's value.
        if (enabled) target->enabled = enabled;
        // The id goes into the scope of the document that wrote it, so an instance can give a
        // prefab's component an id of its own beside the one the prefab uses.
        if (!id.empty()) AddId(scope, id, {nodeIndex, componentIndex}, file, path + "/id");
        if (!fields) return;
        for (const auto& [key, value] : fields->items()) {
            const std::string p = path + "/fields/" + key;
            if (!type->FindField(key)) {
                // Lists the type's fields in the message, so the author sees the right spelling.
                // The other fields of the component are still taken.
                std::string known;
                for (const auto& f : type->fields) known += (known.empty() ? "" : ", ") + f.name;
                Error(file, p,
                      "unknown field '" + key + "' of " + typeName +
                          (known.empty() ? " (it has none)" : " (fields: " + known + ")"));
                continue;
            }
            SetField(target->fields, key, {&value, scope, p});
        }
    }

    // Ids are unique per scope, so two instances of one prefab can hold the same ids. A slash is
    // refused because Find ends the id at the first one. For a duplicate the first target stays.
    void AddId(int scope, const std::string& id, DocumentScope::Target target, const std::string& file,
               const std::string& path) {
        if (id.empty() || id.find('/') != std::string::npos) {
            Error(file, path, "an id must be non-empty and contain no '/'");
            return;
        }
        if (!tree_.scopes[size_t(scope)].ids.emplace(id, target).second)
            Error(file, path, "duplicate id '" + id + "'");
    }

    // Appending after the parent keeps parents before children in the list. It returns an index
    // because the append may move the nodes, which would leave earlier references dangling.
    int NewNode(int parent) {
        tree_.nodes.emplace_back();
        const int index = int(tree_.nodes.size() - 1);
        tree_.nodes.back().parent = parent;
        if (parent >= 0) tree_.nodes[size_t(parent)].children.push_back(index);
        return index;
    }

    // Builds one object and what is below it, and returns its index, or -1 when it was refused.
    // Keys with errors do not refuse the object; they are reported and the node is kept.
    int Node(const Json& j, int parent, int scope, const std::string& file, const std::string& path,
             int depth) {
        if (!j.is_object()) {
            Error(file, path, "expected an object, got " + KindOf(j));
            return -1;
        }
        if (depth > kMaxTreeDepth) {
            Error(file, path, "objects are nested deeper than " + std::to_string(kMaxTreeDepth) + " levels");
            return -1;
        }
        if (tree_.nodes.size() >= kMaxNodes) {
            // Reported once for the whole run; otherwise each remaining object would add the same
            // message.
            if (!tooMany_) Error(file, path, "more than " + std::to_string(kMaxNodes) + " objects");
            tooMany_ = true;
            return -1;
        }
        // The depth is handed on unchanged, as the prefab's root takes this object's place in the
        // tree. Chains of prefabs whose roots are instances are bounded by the cycle and prefab
        // depth checks instead.
        if (j.contains("prefab")) return Instance(j, parent, scope, file, path, depth);
        const int index = NewNode(parent);
        const Json* children = nullptr;
        for (const auto& [key, value] : j.items()) {
            const std::string p = path + "/" + key;
            if (key == "id") {
                std::string id;
                if (ReadString(value, id, file, p)) AddId(scope, id, {index, -1}, file, p);
            } else if (key == "children") {
                if (value.is_array())
                    children = &value;
                else
                    Error(file, p, "expected a list of objects, got " + KindOf(value));
            } else if (key == "name" || key == "tag" || key == "layer" || key == "active" ||
                       key == "transform" || key == "components") {
                // The node is looked up afresh for each key. Apply adds no nodes, so the reference
                // it gets stays valid while it runs.
                Apply(tree_.nodes[size_t(index)], index, key, value, scope, file, p, false);
            } else {
                Error(file, p,
                      "unknown key '" + key +
                          "' of an object (id, name, tag, layer, active, transform, components, children, "
                          "prefab)");
            }
        }
        // Fixed once the keys are read, so later renames from outside change name but not this.
        tree_.nodes[size_t(index)].authoredName = tree_.nodes[size_t(index)].name;
        // Children wait until the object's own keys are done, wherever "children" stands in the
        // JSON. An id used by both the object and a descendant in the same document is therefore
        // reported at the descendant.
        if (children)
            for (size_t i = 0; i < children->size(); ++i)
                Node((*children)[i], index, scope, file, path + "/children/" + std::to_string(i), depth + 1);
        return index;
    }

    // Expands a prefab under the given parent and returns its root, which doubles as the instance:
    // no extra node stands between them. Prefab content is read in a new scope, the instance's
    // keys in the caller's.
    int Instance(const Json& j, int parent, int scope, const std::string& file, const std::string& path,
                 int depth) {
        std::string prefab;
        if (!ReadString(j["prefab"], prefab, file, path + "/prefab")) return -1;
        std::string error;
        if (!Content::CheckPath(prefab, error)) {
            Error(file, path + "/prefab", error);
            return -1;
        }
        // Looks at the files being expanded now, not at those used before, so the same prefab may
        // appear many times side by side. The message shows the way round, such as a -> b -> a.
        if (std::find(stack_.begin(), stack_.end(), prefab) != stack_.end()) {
            std::string chain;
            for (const auto& s : stack_) chain += s + " -> ";
            Error(file, path + "/prefab", "prefab cycle: " + chain + prefab);
            return -1;
        }
        if (int(stack_.size()) > kMaxPrefabDepth) {
            Error(file, path + "/prefab",
                  "prefabs are nested deeper than " + std::to_string(kMaxPrefabDepth) + " levels");
            return -1;
        }
        // Separates a first failure, which has just added its own messages, from a cached one that
        // added none; each gets a message at this instance that fits.
        const size_t before = diag_.Errors().size();
        auto doc = Load(prefab);
        if (!doc) {
            if (diag_.Errors().size() == before)
                Error(file, path + "/prefab", "prefab '" + prefab + "' could not be read (see above)");
            else
                diag_.Add(file, path + "/prefab", "in prefab '" + prefab + "'");
            return -1;
        }
        auto objects = doc->find("objects");
        if (objects == doc->end() || !objects->is_array() || objects->size() != 1) {
            Error(prefab, "/objects", "a prefab has exactly one top-level object");
            return -1;
        }
        // Kept as an index: nested prefabs push further scopes during the walk below, which can
        // move the list.
        const int prefabScope = int(tree_.scopes.size());
        tree_.scopes.push_back({prefab, {}, {}});
        stack_.push_back(prefab);
        const int root = Node((*objects)[0], parent, prefabScope, prefab, "/objects/0", depth);
        stack_.pop_back();
        if (root < 0) return -1;
        // Taken before the instance's keys are applied. If the prefab calls its root "Kart" and
        // the instance renames it "Player", paths in the prefab's scope still start with "Kart",
        // while the outer document uses "Player".
        tree_.scopes[size_t(prefabScope)].roots = {root};
        tree_.scopes[size_t(prefabScope)].rootNames = {tree_.nodes[size_t(root)].authoredName};

        const Json* children = nullptr;
        const Json* overrides = nullptr;
        for (const auto& [key, value] : j.items()) {
            const std::string p = path + "/" + key;
            if (key == "prefab") continue;
            if (key == "id") {
                std::string id;
                if (ReadString(value, id, file, p)) AddId(scope, id, {root, -1}, file, p);
            } else if (key == "children") {
                if (value.is_array())
                    children = &value;
                else
                    Error(file, p, "expected a list of objects, got " + KindOf(value));
            } else if (key == "overrides") {
                if (value.is_array())
                    overrides = &value;
                else
                    Error(file, p, "expected a list of overrides, got " + KindOf(value));
            } else if (key == "name" || key == "tag" || key == "layer" || key == "active" ||
                       key == "transform" || key == "components") {
                Apply(tree_.nodes[size_t(root)], root, key, value, scope, file, p, true);
            } else {
                Error(file, p,
                      "unknown key '" + key +
                          "' of a prefab instance (prefab, id, name, tag, layer, active, transform, "
                          "components, overrides, children)");
            }
        }
        // The outer document knows the instance by the name it gives it.
        tree_.nodes[size_t(root)].authoredName = tree_.nodes[size_t(root)].name;
        // Runs after the instance's own keys, so an override of the root wins over them where both
        // set a field, and before the added children, which an override here cannot reach.
        if (overrides)
            for (size_t i = 0; i < overrides->size(); ++i)
                Override((*overrides)[i], root, prefabScope, scope, file,
                         path + "/overrides/" + std::to_string(i));
        if (children)
            for (size_t i = 0; i < children->size(); ++i)
                Node((*children)[i], root, scope, file, path + "/children/" + std::to_string(i), depth + 1);
        return root;
    }

    // {"target": "Kart/Body", "tag": …, "components": [{"type": "X", "fields": {…}}]}: the target is
    // found in the prefab; the values are the instance's, so their references resolve in its document.
    void Override(const Json& j, int root, int prefabScope, int scope, const std::string& file,
                  const std::string& path) {
        if (!j.is_object()) {
            Error(file, path, "expected an override {\"target\": …}, got " + KindOf(j));
            return;
        }
        // A missing or empty target means the prefab's root.
        int node = root;
        if (auto t = j.find("target"); t != j.end()) {
            std::string target, error;
            if (!ReadString(*t, target, file, path + "/target")) return;
            if (!target.empty()) {
                DocumentScope::Target found;
                // Searched in the prefab's scope, so its ids and original names apply, whatever
                // the instance has renamed.
                if (!tree_.Find(prefabScope, target, found, error)) {
                    Error(file, path + "/target", error);
                    return;
                }
                if (found.component >= 0) {
                    Error(file, path + "/target", "an override targets an object, not a component");
                    return;
                }
                node = found.node;
            }
        }
        for (const auto& [key, value] : j.items()) {
            const std::string p = path + "/" + key;
            if (key == "target") continue;
            if (key == "name" || key == "tag" || key == "layer" || key == "active" || key == "transform" ||
                key == "components")
                Apply(tree_.nodes[size_t(node)], node, key, value, scope, file, p, true);
            else
                Error(file, p,
                      "unknown key '" + key +
                          "' of an override (target, name, tag, layer, active, transform, components)");
        }
    }

    PreparedTree& tree_;
    Diagnostics& diag_;
    // Parsed files by content path, shared by the instances of a prefab; null marks one that
    // failed.
    std::unordered_map<std::string, std::shared_ptr<const Json>> cache_;
    // Files being expanded, outermost first; pushed and popped around the walk of a prefab.
    std::vector<std::string> stack_;
    bool tooMany_ = false;
};

}  // namespace

// Returns null if the walk met an error, even when most of the tree was built; the reasons are in
// diag. The tree is complete on its own afterwards, as it shares ownership of the documents its
// fields point into.
std::shared_ptr<PreparedTree> PrepareDocument(const std::string& contentPath, Diagnostics& diag,
                                              std::shared_ptr<const Json> document) {
    auto tree = std::make_shared<PreparedTree>();
    tree->file = contentPath;
    Preparer preparer(*tree, diag);
    if (document) preparer.Seed(contentPath, std::move(document));
    if (!preparer.Run(contentPath)) return nullptr;
    return tree;
}

}  // namespace kl
