#include "engine/physics/CoreDistance.h"

#include "engine/physics/HullShape.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>

#include <initializer_list>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace engine {

constexpr btScalar kTouching = btScalar(1e-3);

bool ConvexCore::From(const btConvexShape* shape, ConvexCore& core) {
    if (shape->getShapeType() == CUSTOM_CONVEX_SHAPE_TYPE) {
        if (typeid(*shape) != typeid(HullShape)) return false;
        core.hull = static_cast<const HullShape*>(shape);
        return true;
    }
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        core.hull = nullptr;
        core.half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithoutMargin();
        return true;
    }
    return false;
}

int ConvexCore::SupportIndex(const btVector3& d) const {
    if (hull) return hull->FarthestPoint(d * hull->getLocalScaling());
    return (d.x() >= 0 ? 1 : 0) | (d.y() >= 0 ? 2 : 0) | (d.z() >= 0 ? 4 : 0);
}

btVector3 ConvexCore::Point(int i) const {
    if (hull) return hull->getUnscaledPoints()[i] * hull->getLocalScaling();
    return btVector3(i & 1 ? half.x() : -half.x(), i & 2 ? half.y() : -half.y(), i & 4 ? half.z() : -half.z());
}

namespace {

// A vertex of the Minkowski difference A - B, with the points of A and B that make it.
struct Vertex {
    btVector3 w, a, b;
    btScalar l;  // weight in the closest point
    int ia, ib;  // which points of A and B
};

// B in A's frame, and the vertices of A - B there.
struct PairFrame {
    const ConvexCore& a;
    const ConvexCore& b;
    btMatrix3x3 rot;  // B's axes in A's frame
    btVector3 shift;  // B's origin in A's frame

    PairFrame(const ConvexCore& a, const btTransform& ta, const ConvexCore& b, const btTransform& tb)
        : a(a), b(b), rot(ta.getBasis().transposeTimes(tb.getBasis())), shift((tb.getOrigin() - ta.getOrigin()) * ta.getBasis()) {}

    Vertex At(int ia, int ib) const {
        Vertex p;
        p.ia = ia;
        p.ib = ib;
        p.a = a.Point(ia);
        p.b = rot * b.Point(ib) + shift;
        p.w = p.a - p.b;
        p.l = 0;
        return p;
    }
    /// The vertex of A - B farthest along dir.
    Vertex Toward(const btVector3& dir) const { return At(a.SupportIndex(dir), b.SupportIndex(-dir * rot)); }
};

// The part of a simplex that carries its point nearest the origin: which vertices, their weights
// and the point.
struct Pick {
    int n = 0;
    int idx[3] = {};
    btScalar l[3] = {};
    btVector3 v{0, 0, 0};
};

Pick One(const Vertex* s, int i) {
    Pick p;
    p.n = 1;
    p.idx[0] = i;
    p.l[0] = 1;
    p.v = s[i].w;
    return p;
}

Pick Two(const Vertex* s, int i, int j, btScalar t) {
    Pick p;
    p.n = 2;
    p.idx[0] = i;
    p.idx[1] = j;
    p.l[0] = 1 - t;
    p.l[1] = t;
    p.v = s[i].w * (1 - t) + s[j].w * t;
    return p;
}

// A vertex of A - B read in double precision. Float loses the Voronoi region of a long, thin
// triangle near the origin (a wide box face against a small item): its weights then describe a
// point that is not the nearest, and GJK stops on it.
struct Precise {
    double x, y, z;
    Precise(const btVector3& v) : x(v.x()), y(v.y()), z(v.z()) {}
    Precise(double x, double y, double z) : x(x), y(y), z(z) {}
    Precise operator-(const Precise& o) const { return {x - o.x, y - o.y, z - o.z}; }
    double dot(const Precise& o) const { return x * o.x + y * o.y + z * o.z; }
};

// Closest points of a segment and a triangle to the origin, with V = btVector3 (float) or Precise.
template <class V>
Pick SegmentIn(const Vertex* s, int i0, int i1) {
    const V a(s[i0].w), ab = V(s[i1].w) - a;
    const auto len2 = ab.dot(ab);
    const auto t = len2 > 0 ? -a.dot(ab) / len2 : 0;
    if (t <= 0) return One(s, i0);
    if (t >= 1) return One(s, i1);
    return Two(s, i0, i1, btScalar(t));
}

// By its Voronoi regions.
template <class V>
Pick TriangleIn(const Vertex* s, int i0, int i1, int i2) {
    using R = decltype(std::declval<V>().dot(std::declval<V>()));
    constexpr bool single = std::is_same_v<V, btVector3>;
    const V a(s[i0].w), b(s[i1].w), c(s[i2].w);
    const V ab = b - a, ac = c - a;
    const R d1 = -ab.dot(a), d2 = -ac.dot(a);
    if (d1 <= 0 && d2 <= 0) return One(s, i0);
    const R d3 = -ab.dot(b), d4 = -ac.dot(b);
    if (d3 >= 0 && d4 <= d3) return One(s, i1);
    const R vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return Two(s, i0, i1, btScalar(d1 / (d1 - d3)));
    const R d5 = -ab.dot(c), d6 = -ac.dot(c);
    if (d6 >= 0 && d5 <= d6) return One(s, i2);
    const R vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return Two(s, i0, i2, btScalar(d2 / (d2 - d6)));
    const R va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return Two(s, i1, i2, btScalar((d4 - d3) / ((d4 - d3) + (d5 - d6))));
    const R sum = va + vb + vc;
    if (!(sum > R(single ? 1e-20 : 1e-30))) {
        // A sliver: the nearest of its edges.
        Pick best = SegmentIn<V>(s, i0, i1);
        for (Pick p : {SegmentIn<V>(s, i0, i2), SegmentIn<V>(s, i1, i2)})
            if (p.v.length2() < best.v.length2()) best = p;
        return best;
    }
    Pick p;
    p.n = 3;
    p.idx[0] = i0;
    p.idx[1] = i1;
    p.idx[2] = i2;
    p.l[1] = btScalar(vb / sum);
    p.l[2] = btScalar(vc / sum);
    p.l[0] = 1 - p.l[1] - p.l[2];
    const btVector3 &wa = s[i0].w, &wb = s[i1].w, &wc = s[i2].w;
    p.v = wa + (wb - wa) * p.l[1] + (wc - wa) * p.l[2];
    return p;
}

Pick Segment(const Vertex* s, int i0, int i1, bool precise) {
    return precise ? SegmentIn<Precise>(s, i0, i1) : SegmentIn<btVector3>(s, i0, i1);
}
Pick Triangle(const Vertex* s, int i0, int i1, int i2, bool precise) {
    return precise ? TriangleIn<Precise>(s, i0, i1, i2) : TriangleIn<btVector3>(s, i0, i1, i2);
}

// The closest point to the origin of the simplex s[0..n), which shrinks to the vertices that
// carry it; their weights are set. Returns false when the origin lies inside a tetrahedron.
bool Reduce(Vertex* s, int& n, btVector3& v, bool precise = false) {
    Pick pick;
    if (n == 1) {
        pick = One(s, 0);
    } else if (n == 2) {
        pick = Segment(s, 0, 1, precise);
    } else if (n == 3) {
        pick = Triangle(s, 0, 1, 2, precise);
    } else {
        // Tetrahedron: the nearest of the faces the origin lies outside of.
        const int faces[4][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 3, 2, 0}};
        bool outside = false;
        btScalar bestD = BT_LARGE_FLOAT;
        for (auto& f : faces) {
            const btVector3 &a = s[f[0]].w, &b = s[f[1]].w, &c = s[f[2]].w, &d = s[f[3]].w;
            btVector3 normal = (b - a).cross(c - a);
            btScalar sideO = -a.dot(normal), sideD = (d - a).dot(normal);
            // A flat tetrahedron (d nearly in the face's plane) counts every face as facing the
            // origin.
            bool flat = btFabs(sideD) <= btScalar(1e-4) * normal.length() * (d - a).length();
            if (sideO * sideD > 0 && !flat) continue;
            outside = true;
            Pick p = Triangle(s, f[0], f[1], f[2], precise);
            btScalar dist = p.v.length2();
            if (dist < bestD) {
                bestD = dist;
                pick = p;
            }
        }
        if (!outside) return false;
    }
    Vertex kept[3];
    for (int i = 0; i < pick.n; ++i) {
        kept[i] = s[pick.idx[i]];
        kept[i].l = pick.l[i];
    }
    for (int i = 0; i < pick.n; ++i) s[i] = kept[i];
    n = pick.n;
    v = pick.v;
    return true;
}

}  // namespace

void CoreDistance(const ConvexCore& a, const btTransform& ta, const ConvexCore& b, const btTransform& tb, const btVector3& guess,
        btScalar reach, CoreSimplex& warm, CoreDistanceResult& out) {
    // Everything in A's frame.
    const PairFrame frame(a, ta, b, tb);
    out.enclosing.n = 0;
    auto done = [&](CoreDistanceResult::Kind kind, const Vertex* s, int n) {
        out.kind = kind;
        warm.n = uint8_t(kind == CoreDistanceResult::Overlap ? 0 : n);
        for (int i = 0; i < warm.n; ++i) {
            warm.a[i] = uint16_t(s[i].ia);
            warm.b[i] = uint16_t(s[i].ib);
        }
    };

    constexpr int kMaxIterations = 32;
    // Done when no point of A - B lies nearer along v by more than this part of |v|^2 (some
    // 5 parts in a million of the distance, what float can tell apart).
    constexpr btScalar kRelativeError2 = btScalar(1e-5);
    // A simplex vertex found again lies nearer along v than v itself by more than this part of
    // |v|^2 (1% of the distance) only when the simplex's nearest point was found wrong; float
    // rounding leaves a few parts in a thousand.
    constexpr btScalar kWrongRegion2 = btScalar(2e-2);
    const btScalar reach2 = reach * reach;
    Vertex s[4];
    int n = 0;
    btVector3 v = guess.length2() > btScalar(1e-12) ? guess : btVector3(1, 0, 0);
    btScalar vv = BT_LARGE_FLOAT;
    if (warm.n > 0 && warm.n <= 4) {
        for (int i = 0; i < warm.n; ++i) s[i] = frame.At(warm.a[i], warm.b[i]);
        n = warm.n;
        btVector3 start;
        if (Reduce(s, n, start) && start.length2() > btScalar(1e-12)) {
            v = start;
            vv = start.length2();
        } else {
            n = 0;
        }
    }
    // Set once float has lost the nearest point of the simplex: from then on it is found in double.
    bool precise = false;
    for (int iter = 0; iter < kMaxIterations; ++iter) {
        Vertex p = frame.Toward(-v);  // the vertex nearest the origin along v
        btScalar vw = v.dot(p.w);
        // Every point of A - B lies at least v.w / |v| from the origin.
        btScalar v2 = v.length2();
        if (vw > 0 && vw * vw > v2 * reach2) {
            out.distance = vw / btSqrt(v2);
            out.axis = v;
            return done(CoreDistanceResult::Beyond, s, n);
        }
        if (n > 0) {
            if (vv - vw <= vv * kRelativeError2) break;  // no nearer point along v
            bool seen = false;
            for (int i = 0; i < n; ++i) seen |= s[i].ia == p.ia && s[i].ib == p.ib;
            if (seen) {
                // The support point is one the simplex has: v is its nearest point, unless float
                // picked the wrong region of a long, thin triangle and that vertex lies clearly
                // nearer along v. Then find the point again in double and go on from there (once;
                // within a millimetre the answer is an overlap anyway).
                if (precise || vv < kTouching * kTouching || vv - vw <= vv * kWrongRegion2) break;
                precise = true;
                btVector3 again;
                if (!Reduce(s, n, again, true) || again.length2() < btScalar(1e-12)) return done(CoreDistanceResult::Overlap, s, 0);
                v = again;
                vv = again.length2();
                continue;
            }
        }
        Vertex before[4];
        const int beforeN = n;
        for (int i = 0; i < n; ++i) before[i] = s[i];
        s[n++] = p;
        btVector3 next;
        if (!Reduce(s, n, next, precise)) {
            // The tetrahedron holds the origin: where a penetration query starts.
            for (int i = 0; i < 4; ++i) {
                out.enclosing.a[i] = uint16_t(s[i].ia);
                out.enclosing.b[i] = uint16_t(s[i].ib);
            }
            out.enclosing.n = 4;
            return done(CoreDistanceResult::Overlap, s, 0);
        }
        btScalar nn = next.length2();
        if (nn < btScalar(1e-12)) return done(CoreDistanceResult::Overlap, s, 0);
        if (nn >= vv) {
            // No nearer point within float's reach: keep the simplex that was nearest.
            for (int i = 0; i < beforeN; ++i) s[i] = before[i];
            n = beforeN;
            break;
        }
        v = next;
        vv = nn;
    }
    btVector3 pa(0, 0, 0), pb(0, 0, 0);
    for (int i = 0; i < n; ++i) {
        pa += s[i].a * s[i].l;
        pb += s[i].b * s[i].l;
    }
    btVector3 d = pa - pb;
    btScalar dist = d.length();
    // Within a millimetre float GJK cannot tell the direction well; EPA on the rounded shapes can.
    if (dist < kTouching) return done(CoreDistanceResult::Overlap, s, 0);
    out.distance = dist;
    out.axis = d;
    out.normal = ta.getBasis() * (d / dist);
    out.pointA = ta(pa);
    out.pointB = ta(pb);
    done(CoreDistanceResult::Apart, s, n);
}

namespace {

struct Face {
    int v[3];
    btVector3 n;  // unit, outwards
    btScalar d;   // distance of its plane from the origin
    bool live;
};

}  // namespace

bool CorePenetration(const ConvexCore& a, const btTransform& ta, const ConvexCore& b, const btTransform& tb, const CoreSimplex& enclosing,
        CorePenetrationResult& out) {
    if (enclosing.n != 4) return false;
    constexpr int kMaxVertices = 64, kMaxFaces = 128, kMaxHole = 48;
    // Done when the support along the nearest face's normal lies within this of its plane (a
    // tenth of a millimetre, as Bullet's float EPA).
    constexpr btScalar kAccuracy = btScalar(1e-4);
    // A face with a smaller cross product (twice its area) has no direction float can trust.
    constexpr btScalar kSliver = btScalar(1e-9);
    const PairFrame frame(a, ta, b, tb);
    Vertex vs[kMaxVertices];
    Face fs[kMaxFaces];
    int nv = 0, nf = 0;
    for (int i = 0; i < 4; ++i) vs[nv++] = frame.At(enclosing.a[i], enclosing.b[i]);
    // Faces wound so their normals point away from the fourth vertex.
    if ((vs[1].w - vs[0].w).cross(vs[2].w - vs[0].w).dot(vs[3].w - vs[0].w) > 0) std::swap(vs[1], vs[2]);

    auto addFace = [&](int i, int j, int k) {
        if (nf == kMaxFaces) {
            int kept = 0;
            for (int f = 0; f < nf; ++f)
                if (fs[f].live) fs[kept++] = fs[f];
            nf = kept;
            if (nf == kMaxFaces) return false;
        }
        btVector3 n = (vs[j].w - vs[i].w).cross(vs[k].w - vs[i].w);
        btScalar len = n.length();
        if (!(len > kSliver)) return false;
        n /= len;
        btScalar d = n.dot(vs[i].w);
        if (d < -kAccuracy) return false;  // the origin outside: float went astray
        fs[nf++] = Face{{i, j, k}, n, btMax(d, btScalar(0)), true};
        return true;
    };
    if (!addFace(0, 1, 2) || !addFace(0, 3, 1) || !addFace(0, 2, 3) || !addFace(1, 3, 2)) return false;

    int best = -1;
    for (;;) {
        best = -1;
        btScalar bestD = BT_LARGE_FLOAT;
        for (int f = 0; f < nf; ++f)
            if (fs[f].live && fs[f].d < bestD) {
                bestD = fs[f].d;
                best = f;
            }
        if (best < 0) return false;
        const btVector3 n = fs[best].n;
        Vertex p = frame.Toward(n);
        bool known = false;
        for (int i = 0; i < nv; ++i) known |= vs[i].ia == p.ia && vs[i].ib == p.ib;
        if (n.dot(p.w) - bestD <= kAccuracy) break;
        // A vertex it has already, yet beyond the face: float has bent the polytope.
        if (known || nv == kMaxVertices) return false;
        const int ip = nv;
        vs[nv++] = p;
        // The faces p sees go; the edges only one of them has ring the hole, and each edge with
        // p makes a new face.
        int hole[kMaxHole][2];
        int nh = 0;
        for (int f = 0; f < nf; ++f) {
            if (!fs[f].live || fs[f].n.dot(p.w - vs[fs[f].v[0]].w) <= 0) continue;
            fs[f].live = false;
            for (int e = 0; e < 3; ++e) {
                int from = fs[f].v[e], to = fs[f].v[(e + 1) % 3];
                int twin = -1;
                for (int h = 0; h < nh; ++h)
                    if (hole[h][0] == to && hole[h][1] == from) twin = h;
                if (twin >= 0) {
                    hole[twin][0] = hole[nh - 1][0];
                    hole[twin][1] = hole[nh - 1][1];
                    --nh;
                } else {
                    if (nh == kMaxHole) return false;
                    hole[nh][0] = from;
                    hole[nh][1] = to;
                    ++nh;
                }
            }
        }
        if (nh < 3) return false;
        for (int h = 0; h < nh; ++h)
            if (!addFace(hole[h][0], hole[h][1], ip)) return false;
    }

    // The origin's projection on the nearest face, in the face's barycentric weights, gives the
    // points of A and B.
    const Face& f = fs[best];
    const Vertex &p0 = vs[f.v[0]], &p1 = vs[f.v[1]], &p2 = vs[f.v[2]];
    const btVector3 v = f.n * f.d;
    btScalar l0 = f.n.dot((p1.w - v).cross(p2.w - v));
    btScalar l1 = f.n.dot((p2.w - v).cross(p0.w - v));
    btScalar l2 = f.n.dot((p0.w - v).cross(p1.w - v));
    btScalar sum = l0 + l1 + l2;
    if (!(sum > kSliver)) return false;
    const btVector3 pa = (p0.a * l0 + p1.a * l1 + p2.a * l2) / sum;
    const btVector3 pb = (p0.b * l0 + p1.b * l1 + p2.b * l2) / sum;
    out.depth = f.d;
    out.normal = ta.getBasis() * -f.n;
    out.pointA = ta(pa);
    out.pointB = ta(pb);
    return true;
}

}  // namespace engine
