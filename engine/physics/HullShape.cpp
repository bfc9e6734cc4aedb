/*
 * Finds a hull's farthest point along a direction by taking dot products in four lanes. The
 * constructor copies the unscaled points into three columns once and nothing refreshes them, so
 * the base class's points must stay as constructed. FarthestPoint scans the columns, with SSE2 or
 * plain floats, and merges the lanes into one index, which Support uses to read the base's points.
 */
#include "engine/physics/HullShape.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>

#include <algorithm>
#include <cfloat>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

HullShape::HullShape(const btScalar* points, int count, int stride) : btConvexHullShape(points, count, stride) {
    m_shapeType = CUSTOM_CONVEX_SHAPE_TYPE;
    // Rounds up to a multiple of four: 5 points give (5 + 3) / 4 * 4 = 8 slots, and slots 5 to 7
    // repeat point 4. Zero points give no slots, so count - 1 below is not reached.
    size_t padded = (size_t(count) + 3) / 4 * 4;
    m_x.resize(padded);
    m_y.resize(padded);
    m_z.resize(padded);
    for (size_t i = 0; i < padded; ++i) {
        const btVector3& p = getUnscaledPoints()[int(std::min(i, size_t(count) - 1))];
        m_x[i] = p.x();
        m_y[i] = p.y();
        m_z[i] = p.z();
    }
}

int HullShape::FarthestPoint(const btVector3& d) const {
    const size_t n = m_x.size();
    if (n == 0) return -1;
#if defined(__SSE2__)
    const __m128 dx = _mm_set1_ps(d.x()), dy = _mm_set1_ps(d.y()), dz = _mm_set1_ps(d.z());
    __m128 best = _mm_set1_ps(-FLT_MAX);
    __m128i bestAt = _mm_setzero_si128();
    __m128i at = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i four = _mm_set1_epi32(4);
    for (size_t i = 0; i < n; i += 4) {
        __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&m_x[i]), dx), _mm_mul_ps(_mm_loadu_ps(&m_y[i]), dy)),
                _mm_mul_ps(_mm_loadu_ps(&m_z[i]), dz));
        __m128 more = _mm_cmpgt_ps(dot, best);
        __m128i mask = _mm_castps_si128(more);
        // SSE2 has no blend instruction: and/andnot takes dot where the mask is set and the old
        // best elsewhere.
        best = _mm_or_ps(_mm_and_ps(more, dot), _mm_andnot_ps(more, best));
        bestAt = _mm_or_si128(_mm_and_si128(mask, at), _mm_andnot_si128(mask, bestAt));
        at = _mm_add_epi32(at, four);
    }
    alignas(16) float value[4];
    alignas(16) int index[4];
    _mm_store_ps(value, best);
    _mm_store_si128(reinterpret_cast<__m128i*>(index), bestAt);
#else
    float value[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    int index[4] = {0, 1, 2, 3};
    for (size_t i = 0; i < n; i += 4)
        for (int k = 0; k < 4; ++k) {
            float dot = m_x[i + k] * d.x() + m_y[i + k] * d.y() + m_z[i + k] * d.z();
            if (dot > value[k]) {
                value[k] = dot;
                index[k] = int(i) + k;
            }
        }
#endif
    // Lanes hold the first best of their own points; of equal bests the lowest index wins.
    int winner = index[0];
    float top = value[0];
    for (int k = 1; k < 4; ++k)
        if (value[k] > top || (value[k] == top && index[k] < winner)) {
            top = value[k];
            winner = index[k];
        }
    // A padding copy ties with the last real point and loses to its lower index; the clamp bounds
    // the result in any case.
    return std::min(winner, getNumPoints() - 1);
}

btVector3 HullShape::localGetSupportingVertexWithoutMargin(const btVector3& dir) const { return Support(dir); }

}  // namespace engine
