#pragma once
// Stateless easing curves: f(0) = 0, f(1) = 1 for every curve.
#include <string_view>

namespace engine {

enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

/// Progress in [0, 1] mapped through the curve; t is clamped to [0, 1].
float Evaluate(Ease ease, float t);
std::string_view EaseName(Ease ease);

}  // namespace engine
