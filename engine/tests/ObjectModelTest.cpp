/*
 * Drives the object model through a stepped engine and checks component callbacks, weak
 * references, cloning, lookup, parenting, scene reloads and deferred destruction. A typical test
 * builds objects in a scene, advances frames with eng.Step() and compares the state before and
 * after. The lifecycle tests also compare a list of callback names, which Recorder components
 * write through a global pointer to a vector in the fixture. Destroy merely queues, so a test must
 * step the owning engine before it expects an object to be gone.
 */
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "TestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using enginetest::SceneFixture;

namespace {

// AddComponent takes no constructor arguments here and cloning makes further copies, so Recorder
// finds its output through this global. It is null outside a running LifecycleTest.
std::vector<std::string>* g_calls = nullptr;

// Turns each callback into an "id:callback" entry, such as "r:Awake", so the order of the vector
// is the order of the calls.
class Recorder : public Component {
    ENGINE_COMPONENT(Recorder)
public:
    std::string id = "r";
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void Note(const char* what) {
        // Callbacks that arrive after TearDown has cleared the pointer are dropped instead of
        // being written to a vector that may be gone.
        if (g_calls) g_calls->push_back(id + ":" + what);
    }
};

class Idle : public Component {
    ENGINE_COMPONENT(Idle)
};

// Holds the shapes of reference that cloning has to handle: a single object inside the copied
// tree, one outside it, and a list of components.
class Linker : public Component {
    ENGINE_COMPONENT(Linker)
public:
    Ref<GameObject> child;
    Ref<GameObject> outside;
    std::vector<Ref<Linker>> peers;
    // Hands each reference to the visitor as a modifiable member, so one function serves visitors
    // that read and visitors that rewrite. A reference left out here would never reach them.
    template <class V>
    void Fields(V& v) {
        v("child", child);
        v("outside", outside);
        v("peers", peers);
    }
};

class Thrower : public Component {
    ENGINE_COMPONENT(Thrower)
public:
    Ref<GameObject> missing;
    int updates = 0;
    void Update() override {
        // Counted before the throw, so updates tells how often the call was tried, not how often
        // it succeeded.
        ++updates;
        missing->SetActive(false);  // empty Ref: throws MissingReference
    }
};

struct LifecycleTest : SceneFixture {
    std::vector<std::string> calls;
    void SetUp() override {
        SceneFixture::SetUp();
        g_calls = &calls;
    }
    // Runs before the fixture object is destroyed, so the global never outlives the vector it
    // points to.
    void TearDown() override { g_calls = nullptr; }
};

}  // namespace

TEST_F(SceneFixture, DestroyedObjectsRefReadsEmptyAndThrows) {
    GameObject* go = scene->CreateGameObject("A");
    auto* idle = go->AddComponent<Idle>();
    Ref<GameObject> ref(go);
    Ref<Idle> cref(idle);
    ASSERT_TRUE(ref);
    Destroy(go);
    EXPECT_TRUE(ref) << "destroy is deferred to the frame's end";
    eng.Step();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(cref) << "components go with their object";
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_THROW(ref->SetActive(true), MissingReference);
    // A new object in the freed slot must not revive the old handle.
    GameObject* other = scene->CreateGameObject("B");
    EXPECT_FALSE(ref);
    // A fresh handle to the new object works, so the false result above belongs to the old handle
    // and not to the object.
    EXPECT_TRUE(Ref<GameObject>(other));
}

TEST_F(LifecycleTest, OrderStartOnceAndDeferredDestroy) {
    GameObject* go = scene->CreateGameObject("A");
    go->AddComponent<Recorder>();
    // No frame has run yet: Awake and OnEnable happen inside AddComponent when the object is
    // active, while Start waits for the first step.
    EXPECT_EQ(calls, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    eng.Step();
    // The first step adds Start, Update and LateUpdate, the second just Update and LateUpdate,
    // which makes seven entries with the two from creation.
    eng.Step();
    EXPECT_EQ(calls, (std::vector<std::string>{"r:Awake", "r:OnEnable", "r:Start", "r:Update", "r:LateUpdate",
                                               "r:Update", "r:LateUpdate"}));
    calls.clear();
    go->SetActive(false);
    // This step must add nothing, because the object is inactive; the expected list goes straight
    // from OnDisable to OnEnable.
    eng.Step();
    go->SetActive(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"r:OnDisable", "r:OnEnable"})) << "Start runs once only";
    calls.clear();
    Destroy(go);
    Destroy(go);  // twice is harmless
    EXPECT_TRUE(calls.empty());
    eng.Step();
    // The doomed object still gets its full last frame before it is disabled and destroyed, and
    // being queued twice gives a single OnDestroy.
    EXPECT_EQ(calls, (std::vector<std::string>{"r:Update", "r:LateUpdate", "r:OnDisable", "r:OnDestroy"}));
}

TEST_F(LifecycleTest, InactiveObjectAwakesOnFirstActivation) {
    GameObject* go = scene->CreateGameObject("T");
    go->SetActive(false);
    // The object is already inactive when the component arrives, so even Awake is held back, and
    // the step below does not release it.
    go->AddComponent<Recorder>();
    eng.Step();
    EXPECT_TRUE(calls.empty());
    go->SetActive(true);
    eng.Step();
    EXPECT_EQ(calls, (std::vector<std::string>{"r:Awake", "r:OnEnable", "r:Start", "r:Update", "r:LateUpdate"}));
}

TEST_F(LifecycleTest, FailingUpdateEndsOnlyThatCall) {
    CaptureLog log;
    GameObject* go = scene->CreateGameObject("T");
    auto* t = go->AddComponent<Thrower>();
    // Added after Thrower on the same object, so it gets its Update only if the exception is
    // caught around the single call.
    go->AddComponent<Recorder>();
    eng.StepFrames(2);
    // Two frames give two attempts, so a component that throws is not switched off after its first
    // failure.
    EXPECT_EQ(t->updates, 2);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "Thrower.Update on 'T': missing reference"));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "r:Update"), 2) << "the next component still runs";
}

TEST_F(SceneFixture, CloneRemapsReferencesInsideSubtreeAndKeepsOutside) {
    GameObject* outside = scene->CreateGameObject("Outside");
    GameObject* tpl = scene->CreateGameObject("Item");
    GameObject* child = tpl->CreateChild("Child");
    auto* rootLink = tpl->AddComponent<Linker>();
    auto* childLink = child->AddComponent<Linker>();
    rootLink->child = child;
    rootLink->outside = outside;
    // One entry points down the tree and one back at the component itself, so the list covers both
    // directions.
    rootLink->peers = {childLink, rootLink};
    tpl->tag = "Item";
    tpl->SetLayer(6);
    tpl->transform.localScale = Vec3(2);

    GameObject* parent = scene->CreateGameObject("Parent");
    GameObject* clone = Instantiate(*tpl, parent, Vec3(1, 2, 3), QuatFromEuler({0, 90, 0}));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->name, "Item(Clone)");
    EXPECT_EQ(clone->parent(), parent);
    EXPECT_EQ(clone->tag, "Item");
    EXPECT_EQ(clone->layer(), 6);
    EXPECT_EQ(clone->transform.localScale, Vec3(2));
    EXPECT_NEAR(glm::distance(clone->transform.position(), Vec3(1, 2, 3)), 0, 1e-5);
    ASSERT_EQ(clone->childCount(), 1u);
    GameObject* cloneChild = clone->GetChild(0);
    EXPECT_EQ(cloneChild->name, "Child") << "only the root gets the suffix";

    auto* cl = clone->GetComponent<Linker>();
    ASSERT_NE(cl, nullptr);
    EXPECT_NE(cl, rootLink);
    // A reference into the copied tree is turned to the copy, while one that leaves the tree keeps
    // its target, so clone and template share outside.
    EXPECT_EQ(cl->child.Get(), cloneChild);
    EXPECT_EQ(cl->outside.Get(), outside);
    ASSERT_EQ(cl->peers.size(), 2u);
    // The list keeps its length and order: {childLink, rootLink} becomes the child's copy followed
    // by the clone's own component.
    EXPECT_EQ(cl->peers[0].Get(), cloneChild->GetComponent<Linker>());
    EXPECT_EQ(cl->peers[1].Get(), cl);
    EXPECT_EQ(rootLink->child.Get(), child) << "the template is untouched";
}

TEST_F(LifecycleTest, CloneOfInactiveTemplateWakesWhenActivated) {
    GameObject* tpl = scene->CreateGameObject("Widget");
    tpl->AddComponent<Recorder>();
    tpl->SetActive(false);
    // Drops the template's own callbacks, so whatever is recorded from here on comes from the
    // clone.
    calls.clear();
    GameObject* clone = Instantiate(*tpl, nullptr);
    EXPECT_FALSE(clone->activeSelf());
    EXPECT_TRUE(calls.empty());
    clone->SetActive(true);
    // The template was awake before it was switched off, yet the clone still gets its own Awake:
    // that state is not copied.
    EXPECT_EQ(calls, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
}

TEST_F(SceneFixture, FindByTypeAndTag) {
    GameObject* a = scene->CreateGameObject("A");
    GameObject* b = a->CreateChild("B");
    b->tag = "MainCamera";
    b->AddComponent<Idle>();
    // Shares its tag with B but is inactive, so the lookups below show that hidden objects are
    // skipped by type and by tag.
    GameObject* hidden = scene->CreateGameObject("Hidden");
    hidden->AddComponent<Linker>();
    hidden->tag = "MainCamera";
    hidden->SetActive(false);
    EXPECT_EQ(eng.FindObjectOfType<Idle>(), b->GetComponent<Idle>());
    EXPECT_EQ(eng.FindObjectOfType<Linker>(), nullptr);
    // Passing true includes inactive objects in the search.
    EXPECT_EQ(eng.FindObjectOfType<Linker>(true), hidden->GetComponent<Linker>());
    EXPECT_EQ(eng.FindWithTag("MainCamera"), b);
    EXPECT_EQ(eng.FindGameObjectsWithTag("MainCamera").size(), 1u);
    // B is a child of A, so lookup by name reaches below the scene's root objects.
    EXPECT_EQ(eng.Find("B"), b);
}

TEST_F(SceneFixture, ReparentingKeepsWorldPoseAndRefusesCycles) {
    CaptureLog log;
    GameObject* p = scene->CreateGameObject("P");
    p->transform.localPosition = Vec3(10, 0, 0);
    p->transform.localScale = Vec3(2);
    GameObject* c = scene->CreateGameObject("C");
    c->transform.localPosition = Vec3(4, 0, 0);
    ASSERT_TRUE(c->SetParent(p));
    EXPECT_NEAR(glm::distance(c->transform.position(), Vec3(4, 0, 0)), 0, 1e-5);
    // The local position is recomputed to hold the world pose: x 4 under a parent at 10 with scale
    // 2 gives (4 - 10) / 2 = -3.
    EXPECT_NEAR(c->transform.localPosition.x, -3, 1e-5);
    EXPECT_FALSE(p->SetParent(c));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "descendant"));
    // Starts false, so the test also fails if the walk visits no child.
    bool refused = false;
    p->ForEachChild([&](GameObject& child) { refused = !child.SetParent(nullptr); });
    EXPECT_TRUE(refused) << "changing a walked child list is refused";
    EXPECT_TRUE(log.Contains(LogLevel::Error, "defer"));
}

namespace {
class Keeper : public Component {
    ENGINE_COMPONENT(Keeper)
public:
    void Awake() override { DontDestroyOnLoad(&gameObject()); }
};
}  // namespace

TEST(SceneManagerTest, ReloadKeepsObjectsKeptAcrossLoads) {
    Engine eng;
    int builds = 0;
    eng.scenes().Register("Menu", [&](Scene& s) {
        ++builds;
        s.CreateGameObject("Local");
        // Created by the first build alone, so after the reload the handle can be live only if the
        // original object survived.
        if (builds == 1) s.CreateGameObject("Kept")->AddComponent<Keeper>();
    });
    int launches = 0;
    eng.AddLaunchHook([&](Scene& s) {
        ++launches;
        EXPECT_EQ(s.name(), "Menu");
    });
    ASSERT_TRUE(eng.scenes().LoadSceneNow("Menu"));
    Ref<GameObject> local(eng.Find("Local"));
    Ref<GameObject> kept(eng.Find("Kept"));
    ASSERT_TRUE(local && kept);
    // The results are read after the next step, which gives the reload a frame to take effect.
    eng.scenes().ReloadActiveScene();
    eng.Step();
    EXPECT_EQ(builds, 2);
    // The old handle is dead although the name is found again below: the second build made a new
    // "Local".
    EXPECT_FALSE(local);
    EXPECT_TRUE(kept);
    EXPECT_NE(eng.Find("Local"), nullptr);
    EXPECT_EQ(launches, 1) << "the launch hook runs once per launch";
    CaptureLog log;
    EXPECT_FALSE(eng.scenes().LoadScene("Nowhere"));
    EXPECT_TRUE(log.Contains("Nowhere"));
}

TEST_F(SceneFixture, SetAsLastSiblingMovesToTheEnd) {
    GameObject* p = scene->CreateGameObject("P");
    GameObject* a = p->CreateChild("A");
    GameObject* b = p->CreateChild("B");
    GameObject* c = p->CreateChild("C");
    // Moving the first of A, B, C to the end gives B, C, A; indices count from 0, so A reports 2.
    ASSERT_TRUE(a->SetAsLastSibling());
    EXPECT_EQ(p->GetChild(0), b);
    EXPECT_EQ(p->GetChild(1), c);
    EXPECT_EQ(p->GetChild(2), a);
    EXPECT_EQ(a->GetSiblingIndex(), 2);
}

// Destroy goes through the object's own scene, not whichever engine happens to be current: with
// two engines alive, each object dies at its own engine's frame end.
TEST(SceneLifecycleTest, DestroyQueuesWithTheObjectsOwnScene) {
    Engine first;
    first.scenes().Register("Test", [](Scene&) {});
    first.scenes().LoadSceneNow("Test");
    CaptureLog log;  // a second live engine is reported
    Engine second;
    second.scenes().Register("Test", [](Scene&) {});
    second.scenes().LoadSceneNow("Test");
    ASSERT_EQ(SceneManager::TryCurrent(), &second.scenes()) << "the newest engine's scenes are current";

    struct Case {
        Engine* owner;
        Engine* other;
    };
    // With first as owner the current engine is the wrong one, so that case would fail if Destroy
    // queued through it. The second case is the plain one.
    for (Case c : {Case{&first, &second}, Case{&second, &first}}) {
        GameObject* go = c.owner->scenes().active()->CreateGameObject("Doomed");
        Ref<GameObject> object(go);
        Ref<Idle> part(go->CreateChild("Part")->AddComponent<Idle>());
        Ref<GameObject> keeper(c.owner->scenes().active()->CreateGameObject("Keeper"));
        Ref<Idle> lone(keeper->AddComponent<Idle>());
        Destroy(go);
        Destroy(lone.Get());
        c.other->Step();
        EXPECT_TRUE(object && part && lone) << "another engine's frame end leaves them alone";
        c.owner->Step();
        EXPECT_FALSE(object) << "gone at its own engine's frame end";
        EXPECT_FALSE(part) << "with its subtree";
        EXPECT_FALSE(lone) << "a component goes through its object's scene too";
        ASSERT_TRUE(keeper) << "destroying a component leaves its object";
        EXPECT_TRUE(keeper->components().empty());
    }
}

// Preconditions that are programmer mistakes stop a debug build with a message that says the fix.
TEST(DebugAssertionTest, GetChildPastTheEndStopsADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out of this build type (run the debug preset)";
#else
    // This style starts the test program again for the dying statement, so the setup above it runs
    // once more in the child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Engine eng;
    eng.scenes().Register("Test", [](Scene&) {});
    eng.scenes().LoadSceneNow("Test");
    GameObject* parent = eng.scenes().active()->CreateGameObject("Parent");
    parent->CreateChild("Only");
    EXPECT_NE(parent->GetChild(0), nullptr);
    // With one child, index 0 is the last valid one and 1 equals childCount, the first that is out
    // of range.
    EXPECT_DEATH(parent->GetChild(1), "i must be below childCount");
#endif
}
