#pragma once
/// File helpers for the player's data: whole-file reads, crash-safe replacement, and keeping a
/// damaged file aside instead of deleting it.

#include <optional>
#include <string>

namespace kl::files {

/// The whole content, or none with `error` set (a missing file sets `missing`).
std::optional<std::string> ReadWhole(const std::string& path, std::string& error, bool* missing = nullptr);

/// Replaces the file so that a crash at any moment leaves either the old or the new content:
/// writes a temporary file beside it (a fresh unpredictable name, created exclusively without
/// following links, user-only permissions), syncs it, renames it over the old one and syncs the
/// directory. On failure the old file is untouched.
bool WriteAtomically(const std::string& path, const std::string& content, std::string& error);

/// Creates an empty file with user-only permissions unless something of that name exists (which
/// is left as it is, even a link). False with `error` only when it could not be created.
bool CreatePrivate(const std::string& path, std::string& error);

/// The first free name of the series `path`.damaged-YYYYMMDD-HHMMSS[-N].
std::string AsideName(const std::string& path);

/// Renames the file to its aside name; returns that name, or none with `error` set.
std::optional<std::string> MoveAside(const std::string& path, std::string& error);

bool Exists(const std::string& path);

}  // namespace kl::files
