#pragma once
/// Content validation: every document read, prepared and built (then thrown away), every problem
/// reported as `file:json/path: message`. The app's `validate` command runs it.

#include <filesystem>
#include <vector>

#include "platform/assets/Fields.h"

namespace kl {

/// Checks every .json file under the given files or folders (all inside the content root) with
/// the running engine, every .wav file as a playable sound and every .gltf/.glb file as a model. `fileCount`
/// receives the number of files checked.
Diagnostics ValidateContent(const std::vector<std::filesystem::path>& paths, size_t* fileCount = nullptr);

}  // namespace kl
