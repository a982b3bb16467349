#pragma once
// Content names of the engine's own components (cameras, lights, mesh renderers, UI, colliders).
// Registered in EngineTypes.cpp; a program links them in by calling this once.

namespace kl {
void RegisterEngineTypes();
}
