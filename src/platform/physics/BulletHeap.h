#pragma once
/// Bullet's heap: its blocks come from per-size free lists, so the broadphase's tree nodes, moved
/// between its trees as colliders start and stop moving, stop reaching malloc once the lists have
/// grown to their peak. Installed before Bullet allocates anything; sanitizer builds keep the heap
/// so that misuse is still caught.

namespace kl {

/// Makes sure the lists are in use (idempotent; also done at start-up).
void InstallBulletHeap();

}  // namespace kl
