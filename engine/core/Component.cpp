#include "engine/core/Component.h"

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace engine {

Transform& Component::transform() const { return m_gameObject->transform; }
Engine& Component::engine() const { return m_gameObject->scene().engine(); }

bool Component::isActiveAndEnabled() const { return m_enabled && m_gameObject && m_gameObject->activeInHierarchy(); }

void Component::SetEnabled(bool on) {
    if (m_enabled == on) return;
    m_enabled = on;
    if (!m_gameObject || !m_gameObject->activeInHierarchy()) return;
    Engine& e = engine();
    if (on) {
        if (!m_awoken) {
            m_awoken = true;
            Engine::Guard(*this, "Awake", [&] { Awake(); });
        }
        m_onEnabledCalled = true;
        Engine::Guard(*this, "OnEnable", [&] { OnEnable(); });
        if (!m_started) e.QueueStart(*this);
    } else if (m_onEnabledCalled) {
        m_onEnabledCalled = false;
        Engine::Guard(*this, "OnDisable", [&] { OnDisable(); });
    }
}

}  // namespace engine
