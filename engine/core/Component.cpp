/*
 * Links a component to its object's transform and engine, and turns it on or off. SetEnabled uses
 * the same m_awoken, m_onEnabledCalled and m_started flags as GameObject's activation walk, so
 * either path can pick up where the other left off.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/Lifecycle.h"
#include "engine/core/Scene.h"

namespace engine {

Transform& Component::transform() const { return m_gameObject->transform; }
Engine& Component::engine() const { return m_gameObject->scene().engine(); }

bool Component::isActiveAndEnabled() const { return m_enabled && m_gameObject && m_gameObject->activeInHierarchy(); }

void Component::SetEnabled(bool on) {
    if (m_enabled == on) return;
    m_enabled = on;
    // On an inactive object only the flag changes; PropagateActivation reads it once the object
    // becomes active.
    if (!m_gameObject || !m_gameObject->activeInHierarchy()) return;
    Lifecycle& life = m_gameObject->scene().lifecycle();
    if (on) {
        if (!m_awoken) {
            m_awoken = true;
            Lifecycle::Guard(*this, "Awake", [&] { Awake(); });
        }
        // Set before the call, so an OnEnable that disables its own component still gets the
        // matching OnDisable.
        m_onEnabledCalled = true;
        Lifecycle::Guard(*this, "OnEnable", [&] { OnEnable(); });
        if (!m_started) life.QueueStart(*this);
    } else if (m_onEnabledCalled) {
        m_onEnabledCalled = false;
        Lifecycle::Guard(*this, "OnDisable", [&] { OnDisable(); });
    }
}

}  // namespace engine
