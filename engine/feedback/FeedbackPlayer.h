#pragma once
// A component holding a list of feedbacks and playing them together.
#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/feedback/Feedback.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace engine {

/// Owns its feedbacks; cloning the player clones them, with targets inside the cloned subtree
/// pointed at the clone's objects. Destroying the player stops what it plays.
class FeedbackPlayer : public Component {
    ENGINE_COMPONENT(FeedbackPlayer)
public:
    /// Feedbacks follow unscaled time (they keep running while the game's time is scaled to 0).
    bool unscaledTime = false;

    /// Adds a feedback of type T; the player owns it, the pointer lives as long as the player.
    template <class T, class... Args>
        requires std::is_base_of_v<Feedback, T>
    T* Add(Args&&... args) {
        auto f = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = f.get();
        m_list.items.push_back(std::move(f));
        return raw;
    }
    /// The first feedback of type T (or derived from it), or nullptr.
    template <class T>
    T* GetFeedback() const {
        for (auto& f : m_list.items)
            if (auto* p = dynamic_cast<T*>(f.get())) return p;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetFeedbacks() const {
        std::vector<T*> out;
        for (auto& f : m_list.items)
            if (auto* p = dynamic_cast<T*>(f.get())) out.push_back(p);
        return out;
    }
    size_t count() const { return m_list.items.size(); }
    Feedback* at(size_t i) const { return i < m_list.items.size() ? m_list.items[i].get() : nullptr; }

    /// Plays every active feedback (each after its own initial delay).
    void Play();
    /// Plays them with a position: a particle burst emits there (screen pixels); the others act
    /// on their targets as usual.
    void Play(const Vec3& position);
    /// Stops every feedback, restoring the targets.
    void Stop();
    /// True while any feedback is pending or running.
    bool IsPlaying() const;

    void OnDestroy() override { Stop(); }

    template <class V>
    void Fields(V& v) {
        v("unscaledTime", unscaledTime);
        v("feedbacks", m_list);
    }

private:
    /// The feedbacks, deep-copied with the player; the field visitor that remaps references when
    /// cloning reaches each feedback's own references.
    struct List {
        std::vector<std::unique_ptr<Feedback>> items;
        List() = default;
        List(const List& o) {
            for (auto& f : o.items) items.push_back(f->Clone());
        }
        List& operator=(const List&) = delete;
        template <class V>
        void Fields(V& v) {
            if constexpr (std::is_same_v<V, RemapVisitor>)
                for (auto& f : items) f->RemapReferences(v.map);
        }
    };
    void PlayWith(const FeedbackPlayback& playback);
    List m_list;
};

}  // namespace engine
