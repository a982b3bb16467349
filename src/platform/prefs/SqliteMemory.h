#pragma once
/// SQLite's memory, served from per-thread free lists of small blocks.
///
/// The system library is built without its lookaside memory, so every run of a prepared
/// statement allocates its cursors and records afresh: a preference write in play allocated four
/// or five blocks. With these lists a block freed by one run serves the next, so a steady write
/// allocates nothing. Blocks above 1 KiB, and everything in sanitizer builds, go to the heap.

namespace kl::sqlite_memory {

/// Hands SQLite its allocator; call before any database is opened (later calls do nothing, and
/// if SQLite is already running it keeps its own). True when the lists are in use.
bool Install();

}  // namespace kl::sqlite_memory
