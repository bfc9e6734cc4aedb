#pragma once
// Colour legibility: relative luminance and contrast ratio of sRGB colours (WCAG 2 formulas),
// and straight-alpha blending of one colour over another.
#include "engine/core/Math.h"

#include <algorithm>
#include <cmath>

namespace engine {

/// Relative luminance of an sRGB colour (alpha ignored), 0 (black) to 1 (white).
inline float RelativeLuminance(const Vec4& c) {
    auto linear = [](float v) {
        v = std::clamp(v, 0.f, 1.f);
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * linear(c.x) + 0.7152f * linear(c.y) + 0.0722f * linear(c.z);
}

/// Contrast ratio of two opaque colours, 1 (none) to 21 (black on white); order does not matter.
inline float ContrastRatio(const Vec4& a, const Vec4& b) {
    const float la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

/// `over` drawn with its alpha on top of the opaque `under`.
inline Vec4 BlendOver(const Vec4& under, const Vec4& over) {
    const float a = std::clamp(over.w, 0.f, 1.f);
    return {under.x + (over.x - under.x) * a, under.y + (over.y - under.y) * a, under.z + (over.z - under.z) * a, 1};
}

}  // namespace engine
