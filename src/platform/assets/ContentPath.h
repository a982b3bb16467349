#pragma once
/// Where content lives and how content paths from data are checked. A content path is relative to
/// the content root, uses '/', and may not leave the root: no "..", no absolute paths.

#include <filesystem>
#include <string>
#include <string_view>

namespace kl::Content {

/// The content root: set from `--content DIR`, else the first `content/` folder found next to the
/// executable (or a parent of it), next to the source tree, or in the working directory.
void SetRoot(std::filesystem::path root);
std::filesystem::path Root();
std::filesystem::path DefaultRoot();

/// True when `path` is a safe content path; else false with the reason.
bool CheckPath(std::string_view path, std::string& error);
/// The file of a (checked) content path under the root, or empty with the reason when the path is
/// unsafe or leads outside the root through a link.
std::filesystem::path Resolve(std::string_view path, std::string& error);
bool Exists(std::string_view path);
/// The content path of a file under the root ("scenes/a.json"), or "" when it is outside.
std::string RelativePath(const std::filesystem::path& file);

/// Reads a content file whole (at most 64 MiB).
bool ReadText(std::string_view path, std::string& out, std::string& error);

}  // namespace kl::Content
