#pragma once
// One effect a FeedbackPlayer plays: a target, a duration and an initial delay.
#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/tween/TweenManager.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Engine;

/// How one Play call runs: the engine whose tweens drive it, the player's object (the target
/// when a feedback names none), the time it follows and where the effect happens.
struct FeedbackPlayback {
    Engine* engine = nullptr;
    Ref<GameObject> owner;
    bool unscaled = false;
    std::optional<Vec3> position;  ///< see FeedbackPlayer::Play(position)
};

/// Base of the feedbacks. Each starts initialDelay seconds after Play and runs for duration
/// seconds; playing it again while it runs restarts it from the target's rest state, so
/// repeated plays never drift. Stop ends it and puts the target back at rest.
class Feedback {
public:
    Feedback() = default;
    /// Copies the settings; what is running stays with the original.
    Feedback(const Feedback& o)
        : label(o.label), active(o.active), target(o.target), duration(o.duration), initialDelay(o.initialDelay) {}
    Feedback& operator=(const Feedback&) = delete;
    virtual ~Feedback() = default;

    std::string label;
    bool active = true;        ///< inactive feedbacks are skipped by Play
    Ref<GameObject> target;    ///< empty: the player's own object
    float duration = 0.2f;     ///< seconds
    float initialDelay = 0;    ///< seconds between Play and the start

    /// Starts now, or after initialDelay.
    void Play(const FeedbackPlayback& playback);
    /// Cancels a pending start and ends what runs, restoring the target.
    void Stop();
    /// True while a start is pending or the effect runs.
    bool IsPlaying() const;

    virtual std::unique_ptr<Feedback> Clone() const = 0;
    /// Points references into a cloned subtree at the clone's objects.
    virtual void RemapReferences(const CloneMap& map);
    virtual std::string_view TypeName() const = 0;

protected:
    /// Starts the effect on the target (the delay has passed).
    virtual void OnPlay(const FeedbackPlayback& playback, GameObject& target) = 0;
    /// Ends the running effect and restores the target.
    virtual void OnStop() {}
    /// True while the effect runs (default: while m_tween is active).
    virtual bool Running() const { return m_tween.IsActive(); }

    template <class T>
    static void RemapRef(Ref<T>& r, const CloneMap& map) {
        ObjectHandle h = map.Find(r.Handle());
        if (!h.IsNull()) r.RebindUnchecked(h);
    }

    TweenHandle m_tween;

private:
    void Start(const FeedbackPlayback& playback);
    TweenHandle m_delay;
};

}  // namespace engine

/// Put inside every concrete feedback class body (opens a public section).
#define ENGINE_FEEDBACK(Cls)                                                                      \
public:                                                                                          \
    std::unique_ptr<::engine::Feedback> Clone() const override { return std::make_unique<Cls>(*this); } \
    std::string_view TypeName() const override { return #Cls; }
