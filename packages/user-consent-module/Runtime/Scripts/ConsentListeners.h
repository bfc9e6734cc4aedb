#pragma once
// A list of listeners without arguments whose changes are atomic: adding or removing builds a new
// list from the current one and installs it with a compare-and-swap, retried on conflict. Invoking
// calls the snapshot it read, so a listener may add or remove listeners (the change counts from the
// next invocation).
#include "packages/user-consent-debug/UserConsentDebug.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace TModules::UserConsent {

class ConsentListeners {
public:
    using Listener = std::function<void()>;
    using ListenerId = uint64_t;

    /// Adds a listener; the id (never 0) removes it again.
    ListenerId Add(Listener listener) {
        const ListenerId id = m_nextId.fetch_add(1);
        std::shared_ptr<const List> seen = m_current.load();
        std::shared_ptr<const List> next;
        do {
            auto copy = std::make_shared<List>(*seen);
            copy->push_back({id, listener});
            next = std::move(copy);
        } while (!m_current.compare_exchange_weak(seen, next));
        return id;
    }

    /// False, and the list unchanged, when no listener has that id.
    bool Remove(ListenerId id) {
        std::shared_ptr<const List> seen = m_current.load();
        std::shared_ptr<const List> next;
        do {
            if (std::none_of(seen->begin(), seen->end(), [id](const Entry& e) { return e.id == id; })) return false;
            auto copy = std::make_shared<List>();
            for (const Entry& e : *seen)
                if (e.id != id) copy->push_back(e);
            next = std::move(copy);
        } while (!m_current.compare_exchange_weak(seen, next));
        return true;
    }

    size_t Count() const { return m_current.load()->size(); }

    /// Calls every listener in the order added. A listener that throws is logged; the others
    /// still run.
    void Invoke() const {
        const std::shared_ptr<const List> snapshot = m_current.load();
        for (const Entry& e : *snapshot) {
            try {
                e.listener();
            } catch (...) {
                USER_CONSENT_DEBUG_LOG_EXCEPTION(std::current_exception());
            }
        }
    }

private:
    struct Entry {
        ListenerId id;
        Listener listener;
    };
    using List = std::vector<Entry>;
    std::atomic<std::shared_ptr<const List>> m_current{std::make_shared<const List>()};
    std::atomic<ListenerId> m_nextId{1};
};

}  // namespace TModules::UserConsent
