#pragma once
// Fewer points for a convex collider: a render mesh carries far more vertices (split for normals
// and uvs) than its hull needs, and every contact query walks them all.
#include "engine/core/Math.h"

#include <vector>

namespace engine {

/// The extreme points of `points` along a fixed set of well-spread directions (about
/// `directions` of them), duplicates removed: at most that many points whose hull hugs the
/// original hull. Small inputs come back deduplicated only.
std::vector<Vec3> ReduceConvexPoints(const std::vector<Vec3>& points, int directions = 42);

}  // namespace engine
