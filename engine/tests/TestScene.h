#pragma once
// A headless engine with a manual clock and one empty scene loaded.
#include "engine/app/Engine.h"

#include <gtest/gtest.h>

namespace enginetest {

struct SceneFixture : ::testing::Test {
    engine::Engine eng;
    engine::Scene* scene = nullptr;

    void SetUp() override {
        eng.scenes().Register("Test", [](engine::Scene&) {});
        eng.scenes().LoadSceneNow("Test");
        scene = eng.scenes().active();
    }
};

}  // namespace enginetest
