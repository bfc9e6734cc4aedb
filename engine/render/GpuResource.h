#pragma once
// The renderer's copy of a CPU-side resource (a mesh's buffers, a texture's GL name). Owned by
// the resource it mirrors; a renderer makes it on first use and replaces it when the resource
// changes or belongs to another renderer.
#include <cstdint>

namespace engine {

class GpuResource {
public:
    virtual ~GpuResource() = default;
    /// Which renderer made it (GlRenderer ids are unique per process run).
    virtual uint64_t ownerId() const = 0;
    /// The resource version it was made from.
    virtual uint64_t version() const = 0;
};

}  // namespace engine
