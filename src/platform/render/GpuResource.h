#pragma once
/// A slot where the graphics backend keeps what it made for a mesh, texture or render target.
/// Headless runs never fill it; the backend's object frees itself with the owner.

#include <cstdint>
#include <memory>

namespace kl {

class GpuResource {
public:
    virtual ~GpuResource() = default;
};

struct GpuSlot {
    std::shared_ptr<GpuResource> resource;
    uint64_t uploadedVersion = 0;
};

}  // namespace kl
