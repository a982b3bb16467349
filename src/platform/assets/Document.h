#pragma once
/// Scene and prefab documents, read and prepared: JSON parsed, prefab instances expanded with
/// their overrides, ids and component types checked. Preparing touches no engine object, so it
/// runs on the loader's worker thread; building the objects (SceneBuilder.h) is main-thread work.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/assets/TypeRegistry.h"

namespace kl {

inline constexpr int kContentFormat = 1;

/// Parses JSON text, refusing nesting deeper than the loader walks. Errors name the file.
bool ParseJson(std::string_view text, const std::string& file, Json& out, Diagnostics& diag);
/// Reads and parses a content file and checks its `"format"`.
std::shared_ptr<const Json> LoadDocument(const std::string& contentPath, Diagnostics& diag);

/// Where an authored value was written: its JSON, the document scope its references resolve in,
/// and its place for messages.
struct FieldSource {
    const Json* value = nullptr;
    int scope = 0;  // also names the file: the scope's document
    std::string path;
};

struct ComponentSpec {
    const TypeInfo* type = nullptr;
    std::optional<bool> enabled;
    std::vector<std::pair<std::string, FieldSource>> fields;
};

struct NodeSpec {
    int parent = -1;
    std::vector<int> children;
    std::string name = "GameObject";
    std::string authoredName;  // the name in its own document: paths resolve by it
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    std::vector<std::pair<std::string, FieldSource>> transform;
    std::vector<ComponentSpec> components;
};

/// One document's namespace: the scene itself, or one prefab instance.
struct DocumentScope {
    std::string file;
    std::vector<int> roots;
    std::vector<std::string> rootNames;  // as this document names them (an instance may rename)
    struct Target {
        int node = -1;
        int component = -1;  // -1: the object itself
    };
    std::unordered_map<std::string, Target> ids;
};

struct PreparedTree {
    std::string file;
    std::vector<std::shared_ptr<const Json>> documents;  // what the FieldSources point into
    std::vector<NodeSpec> nodes;                         // parents before children
    std::vector<DocumentScope> scopes;                   // scope 0: the document itself
    std::vector<int> roots;

    /// "#id", "#id/Child/Path" or "Root/Child/Path" in a scope; false with the reason.
    bool Find(int scope, std::string_view ref, DocumentScope::Target& out, std::string& error) const;
};

/// Prepares a scene (any number of roots) or a prefab (exactly one root) document.
/// `document`, when given, is the file already read and parsed.
std::shared_ptr<PreparedTree> PrepareDocument(const std::string& contentPath, Diagnostics& diag,
                                              std::shared_ptr<const Json> document = nullptr);

}  // namespace kl
