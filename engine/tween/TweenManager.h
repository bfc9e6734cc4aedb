#pragma once
// Tweens of object transforms and plain values, delayed calls and sequences. Advanced once per
// frame by the engine; completions fire after the advance, in creation order. A tween whose
// target was destroyed ends silently (no completion).
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/tween/Easing.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

class GameObject;
class TweenManager;

/// Weak handle to a tween or sequence; every call on a finished or killed tween does nothing.
class TweenHandle {
public:
    TweenHandle() = default;
    TweenHandle& SetEase(Ease ease);
    TweenHandle& OnComplete(std::function<void()> fn);
    /// Waits this many seconds before starting (captures its start value only then).
    TweenHandle& SetDelay(float seconds);
    /// Advances with unscaled time (ignores the time scale).
    TweenHandle& SetUnscaled(bool unscaled = true);
    /// Ends the tween; with complete, jumps to the end value and fires the completion.
    void Kill(bool complete = false);
    bool IsActive() const;
    float Duration() const;
    bool operator==(const TweenHandle&) const = default;

private:
    friend class TweenManager;
    friend class TweenSequence;
    TweenHandle(TweenManager* m, uint32_t i, uint32_t g) : m_manager(m), m_index(i), m_generation(g) {}
    TweenManager* m_manager = nullptr;
    uint32_t m_index = 0;
    uint32_t m_generation = 0;
};

/// Tweens laid on one timeline: Append starts after everything so far, Join starts with the
/// previous item. Items handed to a sequence are driven by it only.
class TweenSequence {
public:
    TweenSequence& Append(TweenHandle t);
    TweenSequence& Join(TweenHandle t);
    TweenSequence& AppendInterval(float seconds);
    TweenSequence& AppendCallback(std::function<void()> fn);
    TweenSequence& OnComplete(std::function<void()> fn);
    TweenSequence& SetUnscaled(bool unscaled = true);
    TweenHandle handle() const { return m_handle; }
    void Kill(bool complete = false) { m_handle.Kill(complete); }

private:
    friend class TweenManager;
    explicit TweenSequence(TweenHandle h) : m_handle(h) {}
    TweenHandle m_handle;
};

class TweenManager {
public:
    TweenManager();
    ~TweenManager();

    /// World position of target to `to` over duration seconds (default ease out-quad).
    TweenHandle Move(GameObject& target, const Vec3& to, float duration);
    TweenHandle MoveLocal(GameObject& target, const Vec3& to, float duration);
    /// World rotation to Euler degrees, the short way round.
    TweenHandle Rotate(GameObject& target, const Vec3& eulerDegrees, float duration);
    TweenHandle LocalScale(GameObject& target, const Vec3& to, float duration);
    /// A float from `from` to `to`, handed to setter each frame. With an owner, ends silently
    /// once the owner is destroyed.
    TweenHandle Value(float from, float to, float duration, std::function<void(float)> setter, ObjectHandle owner = {});
    /// Calls fn after `seconds` of scaled (or unscaled) time.
    TweenHandle DelayedCall(float seconds, std::function<void()> fn, bool unscaled = false);
    TweenSequence Sequence();

    /// Kills every tween on the target; with complete, each jumps to its end and completes.
    int KillTweensOf(const GameObject& target, bool complete = false);
    void KillAll();
    /// Advances every running tween; then fires the completions gathered.
    void Update(float deltaTime, float unscaledDeltaTime);
    size_t ActiveCount() const { return m_active; }

private:
    friend class TweenHandle;
    friend class TweenSequence;
    enum class Kind : uint8_t { Move, MoveLocal, Rotate, Scale, Value, Call, Sequence };
    struct Child {
        float start;
        uint32_t index;
        uint32_t generation;
    };
    struct Data {
        uint32_t generation = 1;
        bool alive = false;
        bool started = false;
        bool unscaled = false;
        bool inSequence = false;
        bool hasOwner = false;
        Kind kind = Kind::Call;
        Ease ease = Ease::OutQuad;
        ObjectHandle target;
        float delay = 0, duration = 0, elapsed = 0;
        Vec3 from3{}, to3{};
        Quat fromQ{1, 0, 0, 0}, toQ{1, 0, 0, 0};
        float fromF = 0, toF = 0;
        std::function<void(float)> setter;
        std::function<void()> onComplete;
        std::vector<Child> children;
        std::vector<std::pair<float, std::function<void()>>> callbacks;
        size_t nextCallback = 0;
        float sequenceEnd = 0, lastStart = 0;
    };
    TweenHandle Create(Kind kind, float duration);
    Data* Find(uint32_t index, uint32_t generation);
    /// Moves a tween to elapsed time t; false when its target is gone.
    bool Apply(Data& d, float t);
    /// Advances one tween by dt; true when it finished this step.
    bool Step(uint32_t index, float dt, float unscaledDt);
    void Finish(uint32_t index, bool fireCompletion);
    void Free(uint32_t index);

    std::vector<Data> m_data;
    std::vector<uint32_t> m_free;
    std::vector<std::pair<uint32_t, uint32_t>> m_order;  // (index, generation) of tweens in creation order
    std::vector<std::function<void()>> m_completions;
    size_t m_active = 0;
    bool m_updating = false;
};

}  // namespace engine
