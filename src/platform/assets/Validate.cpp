/*
 * Checks content by running it through the engine's own readers and collecting what they report.
 * Paths are first turned into a sorted list of content files; each is then checked according to
 * its ending and, for JSON, its contents. All checks share one Diagnostics, whose repeated
 * messages are dropped at the end.
 */
#include "platform/assets/Validate.h"

#include <algorithm>
#include <set>
#include <string>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/ContentPath.h"
#include "platform/assets/Gltf.h"
#include "platform/sdk/Audio.h"

namespace kl {

namespace {

void CheckSound(const std::string& path, Diagnostics& diag) {
    std::string bytes, error;
    if (!Content::ReadText(path, bytes, error) || !ReadWav(bytes, error)) diag.Add(path, "", error);
}

// A model is checked as the renderer would read it: buffers, accessors, indices and sizes.
void CheckModel(const std::string& path, Diagnostics& diag) {
    std::string error;
    if (ReadGltfMesh(path, error)) return;
    // The reader's message begins with the path, which the diagnostic carries separately:
    // "models/a.gltf: no triangles" is stored as "no triangles".
    const std::string prefix = path + ": ";
    diag.Add(path, "", error.starts_with(prefix) ? error.substr(prefix.size()) : error);
}

void CheckFile(const std::string& path, Diagnostics& diag) {
    if (path.ends_with(".wav")) {
        CheckSound(path, diag);
        return;
    }
    if (path.ends_with(".gltf") || path.ends_with(".glb")) {
        CheckModel(path, diag);
        return;
    }
    if (path == "build.json") {
        JsonSceneProvider provider;
        provider.Load(diag);
        return;
    }
    // `diag` already holds the errors of earlier files, so only an increase counts against this
    // one.
    const size_t before = diag.Errors().size();
    auto document = LoadDocument(path, diag);
    if (!document) return;
    AssetSystem& assets = AssetSystem::Current();
    // A document without "objects" describes an asset and not a tree, so loading it is the whole
    // check.
    if (!document->contains("objects")) {
        assets.LoadNow(path, diag);
        return;
    }
    auto tree = PrepareDocument(path, diag, document);
    if (!tree || diag.Errors().size() != before) return;
    std::vector<GameObject*> roots;
    AssetLoader loader = [&](std::string_view p, std::string& error) {
        return assets.LoadNow(std::string(p), error);
    };
    // A failed build has already destroyed its objects; only a successful one needs clearing away.
    if (BuildTree(*tree, diag, roots, loader))
        for (GameObject* root : roots) DestroyImmediate(root);
}

bool IsCheckedContent(const std::filesystem::path& file) {
    const auto ext = file.extension();
    return ext == ".json" || ext == ".wav" || ext == ".gltf" || ext == ".glb";
}

}  // namespace

Diagnostics ValidateContent(const std::vector<std::filesystem::path>& paths, size_t* fileCount) {
    namespace fs = std::filesystem;
    Diagnostics diag;
    std::vector<std::string> files;
    for (const fs::path& p : paths) {
        std::error_code ec;
        // Files outside the content root have no content path to be checked under, so they are
        // reported instead of listed.
        auto add = [&](const fs::path& file) {
            const std::string rel = Content::RelativePath(file);
            if (rel.empty())
                diag.Add(file.string(), "", "is outside the content root " + Content::Root().string());
            else
                files.push_back(rel);
        };
        if (fs::is_directory(p, ec)) {
            // The error_code overloads do not throw for file system errors; an error ends the walk
            // of this folder.
            for (fs::recursive_directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec) && IsCheckedContent(it->path())) add(it->path());
        } else if (fs::is_regular_file(p, ec)) {
            // A file named directly skips the filter on endings. One with an unknown ending is
            // read as a document by CheckFile.
            add(p);
        } else {
            diag.Add(p.string(), "", "no such file or folder");
        }
    }
    std::sort(files.begin(), files.end());
    // unique only drops neighbours, so it needs the sort. A file named both directly and through
    // its folder is checked and counted once.
    files.erase(std::unique(files.begin(), files.end()), files.end());
    for (const std::string& file : files) {
        // An exception becomes an error of that file, and the remaining files are still checked.
        try {
            CheckFile(file, diag);
        } catch (const std::exception& e) {
            diag.Add(file, "", std::string("could not be checked: ") + e.what());
        }
    }
    if (fileCount) *fileCount = files.size();
    // A fault in a prefab shows again in every document that places it: say it once.
    Diagnostics unique;
    // The set only remembers what was seen; the errors keep the order in which they were found.
    std::set<std::string> seen;
    for (const ContentError& e : diag.Errors())
        if (seen.insert(e.ToString()).second) unique.Add(e.file, e.path, e.message);
    return unique;
}

}  // namespace kl
