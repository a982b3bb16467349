#pragma once
/// Bullet's heap: its blocks come from per-size free lists, so the broadphase's tree nodes, moved
/// between its trees as colliders start and stop moving, stop reaching malloc once the lists have
/// grown to their peak. Installed before Bullet allocates anything; sanitizer builds keep the heap
/// so that misuse is still caught.

namespace kl {

/// Makes sure the lists are in use (idempotent; also done at start-up).
void InstallBulletHeap();
/// Tops the lists up with free blocks for a busy moment of play; the physics world asks for it as
/// a level's colliders join, so play does not reach malloc the first time many bodies touch.
void ReserveBulletBlocks();

}  // namespace kl
