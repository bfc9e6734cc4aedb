// The engine's own physics parts against Bullet's stock ones (PhysicsParts): the same scene,
// stepped with a part put back to Bullet's, must move as with the engine's part, bounces
// included, and a pair the narrow phase passes over as still apart must touch on the same step.
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace engine;

namespace {

// A box with its corners cut off, as the game's crates are.
std::vector<Vec3> Crate(Vec3 half) {
    std::vector<Vec3> pts;
    for (int i = 0; i < 8; ++i) {
        Vec3 s(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
        for (int axis = 0; axis < 3; ++axis) {
            Vec3 p = s * half;
            p[axis] *= 0.7f;
            pts.push_back(p);
        }
    }
    return pts;
}

struct Parts {
    const char* name;
    PhysicsParts parts;
};

PhysicsParts Stock() {
    PhysicsParts p;
    p.narrowPhase = p.hulls = p.islands = false;
    return p;
}

// The engine's parts, and each one alone put back to Bullet's (stock Bullet throughout is the
// reference they are held to).
std::vector<Parts> EngineChoices() {
    std::vector<Parts> out{{"engine", PhysicsParts{}}};
    auto with = [&](const char* name, bool PhysicsParts::* part) {
        PhysicsParts p;
        p.*part = false;
        out.push_back({name, p});
    };
    with("stock narrow phase", &PhysicsParts::narrowPhase);
    with("stock hulls", &PhysicsParts::hulls);
    with("stock islands", &PhysicsParts::islands);
    return out;
}

// An engine with one empty scene; a test makes one for each run it compares.
struct PartsScene {
    Engine eng;
    Scene* scene = nullptr;
    PartsScene() {
        eng.scenes().Register("Test", [](Scene&) {});
        eng.scenes().LoadSceneNow("Test");
        scene = eng.scenes().active();
        Physics::Install(eng);
    }
    PhysicsWorld& World() { return scene->System<PhysicsWorld>(); }
    void Use(const PhysicsParts& parts) {
        PhysicsSettings s = World().settings();
        s.parts = parts;
        World().SetSettings(s);
    }
    GameObject* Box(const std::string& name, Vec3 pos, Vec3 size) {
        GameObject* go = scene->CreateGameObject(name);
        go->transform.localPosition = pos;
        go->AddComponent<BoxCollider>()->size = size;
        return go;
    }
    Rigidbody* Hull(const std::string& name, Vec3 pos, const std::vector<Vec3>& points) {
        GameObject* go = scene->CreateGameObject(name);
        go->transform.localPosition = pos;
        go->AddComponent<MeshCollider>()->SetConvexPoints(points);
        Rigidbody* body = go->AddComponent<Rigidbody>();
        body->angularDrag = 0;
        return body;
    }
};

// A diamond standing on its tip, which lies right below its middle: it lands on that one point
// and bounces straight up, without a turn.
constexpr float kTip = 0.15f;
const std::vector<Vec3> kDiamond = {{0.12f, 0, 0}, {-0.12f, 0, 0}, {0, kTip, 0}, {0, -kTip, 0}, {0, 0, 0.1f}, {0, 0, -0.1f}};

// Heights of the diamond's tip above a floor it is dropped onto, one a step.
std::vector<float> DropHeights(PartsScene& s, const PhysicsParts& parts, float bounciness, float drop, int steps) {
    s.Box("floor", Vec3(0, -0.1f, 0), Vec3(2, 0.2f, 2))->GetComponent<BoxCollider>()->bounciness = 1;
    Rigidbody* diamond = s.Hull("diamond", Vec3(0, kTip + drop, 0), kDiamond);
    diamond->transform().localRotation = QuatFromEuler(Vec3(0, 20, 0));
    diamond->gameObject().GetComponent<MeshCollider>()->bounciness = bounciness;
    s.Use(parts);
    std::vector<float> heights;
    for (int i = 0; i < steps; ++i) {
        s.World().Step(0.02);
        heights.push_back(diamond->transform().position().y - kTip);
    }
    return heights;
}

// The highest point after each of the first `count` bounces (a bounce: the step after which the
// crate rises again).
std::vector<float> ReboundPeaks(const std::vector<float>& h, size_t count, std::vector<size_t>* bounceSteps) {
    std::vector<float> peaks;
    size_t i = 1;
    while (peaks.size() < count) {
        while (i + 1 < h.size() && !(h[i] <= h[i - 1] && h[i + 1] > h[i])) ++i;  // down to a bounce
        if (i + 1 >= h.size()) break;
        if (bounceSteps) bounceSteps->push_back(i);
        float peak = h[i];
        while (i + 1 < h.size() && h[i + 1] >= h[i]) peak = h[++i];  // up to the top
        peaks.push_back(peak);
    }
    return peaks;
}

}  // namespace

TEST(PhysicsPartsTest, BouncesAsStockBulletPastTheFirstBounce) {
    // Dropped from 0.8 m, an item rebounds to about e² of it, then e² of that: the bounciness must
    // reach the contacts, and every part must bounce it as Bullet's own does.
    constexpr float kDrop = 0.8f;
    constexpr int kSteps = 150;
    for (float e : {0.f, 0.5f, 0.8f}) {
        std::vector<float> reference;
        std::vector<size_t> referenceBounces;
        {
            PartsScene stock;
            reference = ReboundPeaks(DropHeights(stock, Stock(), e, kDrop, kSteps), 2, &referenceBounces);
        }
        if (e == 0) {
            // No rebound worth the name: at most the contact's slop.
            for (float peak : reference) EXPECT_LT(peak, 0.01f) << "bounciness 0";
        } else {
            ASSERT_EQ(reference.size(), 2u) << "bounciness " << e;
            EXPECT_NEAR(reference[0], e * e * kDrop, 0.2f * e * e * kDrop) << "bounciness " << e;
            EXPECT_NEAR(reference[1], e * e * reference[0], 0.25f * e * e * reference[0]) << "bounciness " << e;
        }
        for (const Parts& choice : EngineChoices()) {
            PartsScene scene;
            std::vector<size_t> bounces;
            std::vector<float> peaks = ReboundPeaks(DropHeights(scene, choice.parts, e, kDrop, kSteps), 2, &bounces);
            if (e == 0) {
                for (float peak : peaks) EXPECT_LT(peak, 0.01f) << choice.name;
                continue;
            }
            ASSERT_EQ(peaks.size(), reference.size()) << choice.name << ", bounciness " << e;
            for (size_t k = 0; k < peaks.size(); ++k) {
                EXPECT_NEAR(peaks[k], reference[k], 0.01f + 0.03f * reference[k]) << choice.name << ", bounciness " << e << ", bounce " << k;
                EXPECT_NEAR(double(bounces[k]), double(referenceBounces[k]), 1.0) << choice.name << ", bounciness " << e << ", bounce " << k;
            }
        }
    }
}

TEST(PhysicsPartsTest, SwitchingPartsKeepsTheBodiesWhereAndHowFastTheyAre) {
    PartsScene s;
    s.Box("floor", Vec3(0, -0.1f, 0), Vec3(2, 0.2f, 2));
    Rigidbody* crate = s.Hull("crate", Vec3(0, 1, 0), Crate(Vec3(0.15f, 0.1f, 0.12f)));
    s.eng.StepSeconds(0.2, 0.02);
    const Vec3 pos = crate->transform().position();
    const Vec3 vel = crate->velocity();
    ASSERT_LT(vel.y, -1.f);
    s.Use(Stock());
    EXPECT_EQ(crate->transform().position(), pos);
    EXPECT_NEAR(glm::length(crate->velocity() - vel), 0, 1e-5f);
    // It falls on and lands on the floor in the new world.
    s.eng.StepSeconds(2, 0.02);
    EXPECT_NEAR(crate->transform().position().y, 0.1f, 0.01f);
    s.Use(PhysicsParts{});
    s.eng.StepSeconds(0.5, 0.02);
    EXPECT_NEAR(crate->transform().position().y, 0.1f, 0.01f);
}

namespace {

// The first step (from 1) at which a manifold between the plank and the block holds a contact;
// 0 when none does within `steps`.
int FirstContactStep(PartsScene& s, const PhysicsParts& parts, bool spinnerFirst, float spin, int steps) {
    // A plank 1 m long spins about the vertical through its middle, without gravity; its end
    // sweeps into a block that stands beside it, well apart at first.
    const std::vector<Vec3> plank = Crate(Vec3(0.5f, 0.05f, 0.05f));
    Rigidbody* spinner = nullptr;
    GameObject* block = nullptr;
    auto makeSpinner = [&] {
        spinner = s.Hull("plank", Vec3(0, 0, 0), plank);
        spinner->useGravity = false;
        spinner->SetAngularVelocity(Vec3(0, spin, 0));
    };
    auto makeBlock = [&] {
        block = s.Box("block", Vec3(0.02f, 0, 0.5f), Vec3(0.1f));
        Rigidbody* body = block->AddComponent<Rigidbody>();
        body->useGravity = false;
    };
    if (spinnerFirst) {
        makeSpinner();
        makeBlock();
    } else {
        makeBlock();
        makeSpinner();
    }
    s.Use(parts);
    btDispatcher* d = nullptr;
    for (int step = 1; step <= steps; ++step) {
        s.World().Step(0.02);
        d = s.World().bulletWorld().getDispatcher();
        for (int i = 0; i < d->getNumManifolds(); ++i)
            if (d->getManifoldByIndexInternal(i)->getNumContacts() > 0) return step;
    }
    return 0;
}

}  // namespace

TEST(PhysicsPartsTest, ASpinningPlankTouchesOnTheSameStepAsWithBulletsNarrowPhase) {
    // The pair starts apart, so the narrow phase passes over it while the plank cannot yet have
    // reached the block; only the turn brings them together (the plank's middle stays put). A
    // bound that misses how far a turn carries the plank's points lets the contact come late or
    // never. The plank is either shape of the pair, and it turns slowly and fast.
    struct Case {
        bool spinnerFirst;
        float spin;  // rad/s
    };
    for (Case c : {Case{true, 2}, Case{false, 2}, Case{true, 9}, Case{false, 9}, Case{false, -5}}) {
        PhysicsParts stockNarrow;
        stockNarrow.narrowPhase = false;
        int expected = 0, got = 0;
        {
            PartsScene s;
            expected = FirstContactStep(s, stockNarrow, c.spinnerFirst, c.spin, 200);
        }
        {
            PartsScene s;
            got = FirstContactStep(s, PhysicsParts{}, c.spinnerFirst, c.spin, 200);
        }
        const std::string which = std::string(c.spinnerFirst ? "plank first" : "block first") + ", spin " + std::to_string(c.spin);
        // Not at once (the pair starts apart) and well within the first turn.
        EXPECT_GT(expected, 3) << which;
        EXPECT_LT(expected, int(3.2f / std::fabs(c.spin) / 0.02f)) << which;
        EXPECT_EQ(got, expected) << which;
    }
}
