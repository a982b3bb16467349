#pragma once
// The game-flow components as content knows them. The registrations sit in FlowTypes.cpp, which a
// program links in by calling this once (a static library drops object files nothing refers to).

namespace kl {
void RegisterFlowTypes();
}
