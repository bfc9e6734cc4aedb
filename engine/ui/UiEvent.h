#pragma once
// A small multicast event for UI callbacks (a button's onClick, a picker's onColorChanged).
#include "engine/log/Log.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

/// Identifies one listener of one event; 0 is never handed out.
using UiListenerId = uint64_t;

/// Listeners run in the order they were added. Adding or removing listeners while the event is
/// being invoked is safe: a listener added meanwhile first runs on the next Invoke, a removed one
/// no longer runs. A listener that throws is logged and the others still run.
/// Copying an event gives an empty one: listeners usually capture the object they were added
/// for, so a cloned button must not call back into the original's owner.
template <class... Args>
class UiEvent {
public:
    UiEvent() = default;
    UiEvent(const UiEvent&) {}
    UiEvent& operator=(const UiEvent&) { return *this; }

    /// Adds a listener; the id removes it again.
    UiListenerId AddListener(std::function<void(Args...)> fn) {
        UiListenerId id = ++m_nextId;
        m_listeners.push_back({id, std::move(fn)});
        return id;
    }
    /// Returns false when no listener has that id.
    bool RemoveListener(UiListenerId id) {
        for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
            if (it->id == id) {
                m_listeners.erase(it);
                return true;
            }
        }
        return false;
    }
    void RemoveAllListeners() { m_listeners.clear(); }
    size_t listenerCount() const { return m_listeners.size(); }

    void Invoke(Args... args) {
        // A snapshot of the ids keeps the walk stable while listeners change the list.
        std::vector<UiListenerId> ids;
        ids.reserve(m_listeners.size());
        for (auto& l : m_listeners) ids.push_back(l.id);
        for (UiListenerId id : ids) {
            std::function<void(Args...)> fn;
            for (auto& l : m_listeners) {
                if (l.id == id) {
                    fn = l.fn;
                    break;
                }
            }
            if (!fn) continue;
            try {
                fn(args...);
            } catch (const std::exception& e) {
                Log::Exception(std::string("UI event listener failed: ") + e.what());
            }
        }
    }

private:
    struct Listener {
        UiListenerId id;
        std::function<void(Args...)> fn;
    };
    std::vector<Listener> m_listeners;
    UiListenerId m_nextId = 0;
};

}  // namespace engine
