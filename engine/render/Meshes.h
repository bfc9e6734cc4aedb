#pragma once
// The primitive meshes, built in code: each fits a 1x1x1 box centred at the origin (its largest
// side is exactly 1), is closed, wound outward and carries normals and uvs.
#include "engine/render/Mesh.h"

#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace engine {

enum class MeshShape {
    Cube, Sphere, Cylinder, Cone, Torus, Capsule, Pyramid, Star, Heart, Gem, Ring, Octahedron,
    Icosahedron, Dodecahedron, HexagonalPrism, TriangularPrism, Crescent, Cross, Diamond, Egg,
    Bean, Teardrop, Bolt, Coin,
};

class Meshes {
public:
    /// Every shape, in declaration order.
    static std::span<const MeshShape> All();
    /// "Cube", "HexagonalPrism", ... (the enumerator's name).
    static std::string_view Name(MeshShape shape);
    /// The shape a name stands for (case-insensitive), or nullopt.
    static std::optional<MeshShape> FromName(std::string_view name);

    /// A new mesh of the shape (callers own it and may change it).
    static std::shared_ptr<Mesh> Create(MeshShape shape);
    /// The process-wide shared mesh of the shape, made on first use (main thread only). Items of
    /// one kind sharing it are what lets the renderer draw them in one instanced call.
    static const std::shared_ptr<Mesh>& Get(MeshShape shape);

    static const std::shared_ptr<Mesh>& Cube() { return Get(MeshShape::Cube); }
    static const std::shared_ptr<Mesh>& Sphere() { return Get(MeshShape::Sphere); }
    /// A 1x1 square in the XY plane facing +Z (one-sided, not closed): backgrounds, decals.
    static const std::shared_ptr<Mesh>& Quad();
};

}  // namespace engine
