#pragma once
// The component lifecycle of the loaded scenes: which components tick, which wait for their first
// Start, and which objects wait for the frame-end destroy. The SceneManager owns one for all its
// scenes (objects move between scenes, and components tick in the order they were added); a scene
// reaches it through Scene::lifecycle().
#include "engine/core/Object.h"

#include <exception>
#include <vector>

namespace engine {

class Component;
class GameObject;

class Lifecycle {
public:
    Lifecycle();
    Lifecycle(const Lifecycle&) = delete;
    Lifecycle& operator=(const Lifecycle&) = delete;

    /// Puts the component on the Update / LateUpdate lists when it overrides them.
    void RegisterComponent(Component& c);
    void UnregisterComponent(Component& c);
    /// Start runs before the component's first Update (RunStarts).
    void QueueStart(Component& c);
    /// Queues the object (with its subtree) or component for the frame-end flush; twice is harmless.
    void QueueDestroy(Object& o);
    /// Destroys now: OnDisable and OnDestroy down the subtree, then the memory (the frame-end flush
    /// and scene unloads use this).
    void DestroyImmediate(Object& o);
    /// Destroys everything queued, including what OnDestroy queues meanwhile.
    void FlushDestroys();

    /// Start for the components queued since the last call; starts that add components run theirs
    /// in the same call (up to 8 rounds).
    void RunStarts();
    /// Update / LateUpdate for every started, enabled component on an active object.
    void RunUpdates();
    void RunLateUpdates();

    /// Runs a lifecycle call, logging (not propagating) what it throws.
    template <class F>
    static void Guard(Component& c, const char* what, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            LogComponentFailure(c, what, e.what());
        }
    }
    static void LogComponentFailure(Component& c, const char* what, const char* message);

private:
    template <class Call, class Index>
    static void RunList(std::vector<Component*>& list, Call call, Index index);
    void CallOnDestroy(GameObject& g);

    std::vector<Component*> m_updates;
    std::vector<Component*> m_lateUpdates;
    std::vector<ObjectHandle> m_pendingStart;
    std::vector<ObjectHandle> m_pendingStartSwap;
    std::vector<ObjectHandle> m_destroyQueue;
};

}  // namespace engine
