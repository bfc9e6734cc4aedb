/*
 * Runs component callbacks from the update lists and from the queues of pending starts and
 * destroys. The update lists hold raw pointers and each component remembers its slot, so removal
 * empties the slot and RunList closes the gaps later. The queues hold handles instead, which stop
 * resolving once their object is gone. Callbacks go through Guard, so a std::exception from one
 * component is logged and the rest still run.
 */
#include "engine/core/Lifecycle.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

#include <algorithm>
#include <memory>
#include <string>

namespace engine {

Lifecycle::Lifecycle() {
    m_updates.reserve(256);
    m_lateUpdates.reserve(64);
    m_pendingStart.reserve(256);
    m_pendingStartSwap.reserve(256);
}

void Lifecycle::LogComponentFailure(Component& c, const char* what, const char* message) {
    std::string objectName = c.m_gameObject ? c.m_gameObject->name : std::string("?");
    Log::Exception(std::string(c.TypeName()) + "." + what + " on '" + objectName + "': " + message);
}

void Lifecycle::RegisterComponent(Component& c) {
    // A negative index means not listed, so registering a component twice does not make it tick
    // twice.
    if (c.OverridesUpdate() && c.m_updateIndex < 0) {
        c.m_updateIndex = static_cast<int>(m_updates.size());
        m_updates.push_back(&c);
    }
    if (c.OverridesLateUpdate() && c.m_lateUpdateIndex < 0) {
        c.m_lateUpdateIndex = static_cast<int>(m_lateUpdates.size());
        m_lateUpdates.push_back(&c);
    }
}

void Lifecycle::UnregisterComponent(Component& c) {
    // The slot is emptied, not erased, so a RunList walk in progress and the indexes of other
    // components stay valid.
    if (c.m_updateIndex >= 0) m_updates[static_cast<size_t>(c.m_updateIndex)] = nullptr;
    if (c.m_lateUpdateIndex >= 0) m_lateUpdates[static_cast<size_t>(c.m_lateUpdateIndex)] = nullptr;
    c.m_updateIndex = c.m_lateUpdateIndex = -1;
}

void Lifecycle::QueueStart(Component& c) { m_pendingStart.push_back(c.Handle()); }

void Lifecycle::QueueDestroy(Object& o) {
    if (auto* g = dynamic_cast<GameObject*>(&o)) {
        if (g->m_destroyRequested) return;
        g->m_destroyRequested = true;
    }
    // Components carry no request flag; a second entry for one simply fails to resolve in
    // FlushDestroys.
    m_destroyQueue.push_back(o.Handle());
}

void Lifecycle::CallOnDestroy(GameObject& g) {
    for (size_t i = 0; i < g.childCount(); ++i) CallOnDestroy(*g.GetChild(i));
    for (auto& c : g.components()) {
        if (c->IsAwoken()) Guard(*c, "OnDestroy", [&] { c->OnDestroy(); });
        // Done even for components that never woke, because Attach registers them on inactive
        // objects too.
        UnregisterComponent(*c);
    }
}

void Lifecycle::DestroyImmediate(Object& o) {
    if (auto* g = dynamic_cast<GameObject*>(&o)) {
        // OnDisable runs through the whole active subtree before the first OnDestroy, while all
        // its objects still exist.
        if (g->activeInHierarchy()) g->PropagateActivation(false);
        CallOnDestroy(*g);
        std::unique_ptr<GameObject> owned = g->DetachChild(g);
        owned.reset();
        return;
    }
    if (auto* c = dynamic_cast<Component*>(&o)) {
        GameObject& g = c->gameObject();
        if (c->m_onEnabledCalled) {
            c->m_onEnabledCalled = false;
            Guard(*c, "OnDisable", [&] { c->OnDisable(); });
        }
        if (c->m_awoken) Guard(*c, "OnDestroy", [&] { c->OnDestroy(); });
        UnregisterComponent(*c);
        auto& list = g.m_components;
        auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
        if (it != list.end()) list.erase(it);
    }
}

void Lifecycle::FlushDestroys() {
    while (!m_destroyQueue.empty()) {
        std::vector<ObjectHandle> batch;
        // OnDestroy may queue more objects; they go into the emptied queue and are handled in the
        // next pass, leaving this batch untouched.
        batch.swap(m_destroyQueue);
        for (ObjectHandle h : batch)
            if (Object* o = ObjectRegistry::Resolve(h)) DestroyImmediate(*o);
    }
}

void Lifecycle::RunStarts() {
    // Start may add components (and so more starts): run until none are new.
    for (int round = 0; round < 8 && !m_pendingStart.empty(); ++round) {
        // Starts queued from here on go into the other vector, so the loop below is not disturbed.
        // What remains after the eighth round waits for the next call.
        m_pendingStartSwap.swap(m_pendingStart);
        for (ObjectHandle h : m_pendingStartSwap) {
            auto* c = dynamic_cast<Component*>(ObjectRegistry::Resolve(h));
            if (!c || c->m_started) continue;
            if (!c->isActiveAndEnabled()) continue;  // queued again when it is enabled
            c->m_started = true;
            Guard(*c, "Start", [&] { c->Start(); });
        }
        m_pendingStartSwap.clear();
    }
}

template <class Call, class Index>
void Lifecycle::RunList(std::vector<Component*>& list, Call call, Index index) {
    // Components registered during the walk land past n and wait for the next run. Access is by
    // index because such an addition may reallocate the list.
    size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (c && c->m_started && c->m_enabled && c->gameObject().activeInHierarchy()) call(*c);
    }
    // Compact the slots emptied by destroyed components.
    size_t w = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i]) continue;
        // Writes the new slot back into the component: with A, null, C, the entry C moves from
        // slot 2 to slot 1 and its stored index follows.
        index(*list[i]) = static_cast<int>(w);
        list[w++] = list[i];
    }
    list.resize(w);
}

void Lifecycle::RunUpdates() {
    RunList(m_updates, [](Component& c) { Guard(c, "Update", [&] { c.Update(); }); },
            [](Component& c) -> int& { return c.m_updateIndex; });
}

void Lifecycle::RunLateUpdates() {
    RunList(m_lateUpdates, [](Component& c) { Guard(c, "LateUpdate", [&] { c.LateUpdate(); }); },
            [](Component& c) -> int& { return c.m_lateUpdateIndex; });
}

}  // namespace engine
