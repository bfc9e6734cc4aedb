/*
 * Runs tweens that move objects, feed setters or wait, and sequences that play other tweens on one
 * timeline. Tweens live in reusable slots, and handles name them by index and generation, so a
 * handle to an ended tween finds nothing. Update steps the top-level tweens through Step and
 * Apply, and queues completions until the walk is over; a sequence steps its own children. A
 * setter can add tweens and so move the slot storage, which is why Data pointers are looked up
 * again after each Apply that is followed by further use.
 */
#include "engine/tween/TweenManager.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

#include <algorithm>

namespace engine {

// Frame steps summed in float fall a hair short of round durations; this much counts as done.
constexpr float kTimeEpsilon = 1e-5f;

// ---- handle -----------------------------------------------------------------------------------

TweenHandle& TweenHandle::SetEase(Ease ease) {
    // A handle whose tween has ended, or that has no manager, ignores the call, and chaining still
    // works. The other setters follow the same rule.
    if (m_manager)
        if (auto* d = m_manager->Find(m_index, m_generation)) d->ease = ease;
    return *this;
}
TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
    if (m_manager)
        if (auto* d = m_manager->Find(m_index, m_generation)) d->onComplete = std::move(fn);
    return *this;
}
TweenHandle& TweenHandle::SetDelay(float seconds) {
    if (m_manager)
        if (auto* d = m_manager->Find(m_index, m_generation)) d->delay = std::max(0.f, seconds);
    return *this;
}
TweenHandle& TweenHandle::SetUnscaled(bool unscaled) {
    if (m_manager)
        if (auto* d = m_manager->Find(m_index, m_generation)) d->unscaled = unscaled;
    return *this;
}
bool TweenHandle::IsActive() const { return m_manager && m_manager->Find(m_index, m_generation) != nullptr; }
float TweenHandle::Duration() const {
    if (!m_manager) return 0;
    auto* d = m_manager->Find(m_index, m_generation);
    // A sequence keeps its length in sequenceEnd, as its own duration stays 0. The tween's own
    // delay is not included, and an ended tween reports 0.
    return d ? (d->kind == TweenManager::Kind::Sequence ? d->sequenceEnd : d->duration) : 0;
}
// Ends the tween at once. With complete set, it is first brought to its final value and its
// callbacks run inside this call, not through the queue that Update uses. Without it, values stay
// where they are and no callback fires.
void TweenHandle::Kill(bool complete) {
    if (!m_manager) return;
    TweenManager::Data* d = m_manager->Find(m_index, m_generation);
    if (!d) return;
    if (complete) {
        if (d->kind == TweenManager::Kind::Sequence) {
            // Bring every child to its end, firing the completions in timeline order.
            auto children = d->children;
            // Copied child list in hand, each child is killed through a fresh handle; its callback
            // may end this sequence too, so the sequence is looked up again afterwards.
            for (auto& c : children) TweenHandle(m_manager, c.index, c.generation).Kill(true);
            d = m_manager->Find(m_index, m_generation);
            if (!d) return;
            auto callbacks = std::move(d->callbacks);
            // Starting at nextCallback skips the callbacks that Step has already queued.
            for (size_t i = d->nextCallback; i < callbacks.size(); ++i)
                if (callbacks[i].second) callbacks[i].second();
        } else {
            if (!d->started && d->kind != TweenManager::Kind::Value) {
                d->started = true;
                m_manager->Apply(*d, 0);  // captures the start value
                d = m_manager->Find(m_index, m_generation);
                if (!d) return;
            }
            // False means the target or owner is gone; the tween then ends without its completion.
            if (!m_manager->Apply(*d, d->duration)) {
                m_manager->Free(m_index);
                return;
            }
        }
        d = m_manager->Find(m_index, m_generation);
        if (!d) return;
        // The callback is taken out and the slot freed before it runs, so it sees this tween as
        // inactive and may start new ones, even in the same slot.
        auto fn = std::move(d->onComplete);
        m_manager->Free(m_index);
        if (fn) fn();
    } else {
        if (d->kind == TweenManager::Kind::Sequence) {
            auto children = d->children;
            for (auto& c : children) TweenHandle(m_manager, c.index, c.generation).Kill(false);
        }
        m_manager->Free(m_index);
    }
}

// ---- sequence ---------------------------------------------------------------------------------

TweenSequence& TweenSequence::Append(TweenHandle t) {
    TweenManager* m = m_handle.m_manager;
    auto* s = m->Find(m_handle.m_index, m_handle.m_generation);
    auto* c = m->Find(t.m_index, t.m_generation);
    // A tween can belong to one sequence only, and one already marked as started is refused.
    // Refusal leaves the timeline unchanged.
    if (!s || !c || c->inSequence || c->started) return *this;
    c->inSequence = true;
    // The child's delay becomes part of its start time. With the end at 1, a delay of 0.5 and a
    // duration of 2, it starts at 1.5 and the new end is 3.5.
    float start = s->sequenceEnd + c->delay;
    s->children.push_back({start, t.m_index, t.m_generation});
    // This is the end before the delay, so a later Join lines up with the slot's beginning, at 1
    // in that example, and applies only its own delay.
    s->lastStart = s->sequenceEnd;
    s->sequenceEnd = start + c->duration;
    return *this;
}
TweenSequence& TweenSequence::Join(TweenHandle t) {
    TweenManager* m = m_handle.m_manager;
    auto* s = m->Find(m_handle.m_index, m_handle.m_generation);
    auto* c = m->Find(t.m_index, t.m_generation);
    if (!s || !c || c->inSequence || c->started) return *this;
    c->inSequence = true;
    float start = s->lastStart + c->delay;
    s->children.push_back({start, t.m_index, t.m_generation});
    // A shorter joined tween must not pull the end back; one running from 1 to 2 leaves an end of
    // 3.5 as it is.
    s->sequenceEnd = std::max(s->sequenceEnd, start + c->duration);
    return *this;
}
TweenSequence& TweenSequence::AppendInterval(float seconds) {
    auto* s = m_handle.m_manager->Find(m_handle.m_index, m_handle.m_generation);
    if (s) {
        // A tween joined after this starts together with the pause.
        s->lastStart = s->sequenceEnd;
        s->sequenceEnd += std::max(0.f, seconds);
    }
    return *this;
}
TweenSequence& TweenSequence::AppendCallback(std::function<void()> fn) {
    auto* s = m_handle.m_manager->Find(m_handle.m_index, m_handle.m_generation);
    // The end never moves backwards while a sequence is built, so callbacks are stored in time
    // order and Step can walk them with a single index.
    if (s) s->callbacks.emplace_back(s->sequenceEnd, std::move(fn));
    return *this;
}
TweenSequence& TweenSequence::OnComplete(std::function<void()> fn) {
    m_handle.OnComplete(std::move(fn));
    return *this;
}
TweenSequence& TweenSequence::SetUnscaled(bool unscaled) {
    // The children follow the sequence's clock, so this flag decides for them and their own is not
    // consulted.
    m_handle.SetUnscaled(unscaled);
    return *this;
}

// ---- manager ----------------------------------------------------------------------------------

TweenManager::TweenManager() {
    m_data.reserve(256);
    m_order.reserve(256);
}
TweenManager::~TweenManager() = default;

// The pointer points into m_data and is good only until a tween is created, since growth may move
// the storage.
TweenManager::Data* TweenManager::Find(uint32_t index, uint32_t generation) {
    if (index >= m_data.size()) return nullptr;
    Data& d = m_data[index];
    return (d.alive && d.generation == generation) ? &d : nullptr;
}

TweenHandle TweenManager::Create(Kind kind, float duration) {
    uint32_t index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        index = static_cast<uint32_t>(m_data.size());
        m_data.emplace_back();
    }
    Data& d = m_data[index];
    uint32_t gen = d.generation;
    // Resetting the slot clears what the previous tween left, but the generation is carried over;
    // losing it could let old handles match the new tween.
    d = Data{};
    d.generation = gen;
    d.alive = true;
    d.kind = kind;
    d.duration = std::max(0.f, duration);
    // Update visits tweens in the order they were created, whichever slot they got.
    m_order.emplace_back(index, gen);
    ++m_active;
    return TweenHandle(this, index, gen);
}

TweenHandle TweenManager::Move(GameObject& target, const Vec3& to, float duration) {
    TweenHandle h = Create(Kind::Move, duration);
    m_data[h.m_index].target = target.Handle();
    m_data[h.m_index].to3 = to;
    return h;
}
TweenHandle TweenManager::MoveLocal(GameObject& target, const Vec3& to, float duration) {
    TweenHandle h = Create(Kind::MoveLocal, duration);
    m_data[h.m_index].target = target.Handle();
    m_data[h.m_index].to3 = to;
    return h;
}
TweenHandle TweenManager::Rotate(GameObject& target, const Vec3& euler, float duration) {
    TweenHandle h = Create(Kind::Rotate, duration);
    m_data[h.m_index].target = target.Handle();
    // The angles are converted once here, so Apply blends between two rotations rather than
    // between angles.
    m_data[h.m_index].toQ = QuatFromEuler(euler);
    return h;
}
TweenHandle TweenManager::LocalScale(GameObject& target, const Vec3& to, float duration) {
    TweenHandle h = Create(Kind::Scale, duration);
    m_data[h.m_index].target = target.Handle();
    m_data[h.m_index].to3 = to;
    return h;
}
TweenHandle TweenManager::Value(float from, float to, float duration, std::function<void(float)> setter,
                                ObjectHandle owner) {
    TweenHandle h = Create(Kind::Value, duration);
    Data& d = m_data[h.m_index];
    d.fromF = from;
    d.toF = to;
    d.setter = std::move(setter);
    d.target = owner;
    // Remembers whether there was an owner at all: without one the tween runs regardless, and with
    // one it ends once the owner no longer resolves.
    d.hasOwner = !owner.IsNull();
    return h;
}
TweenHandle TweenManager::DelayedCall(float seconds, std::function<void()> fn, bool unscaled) {
    TweenHandle h = Create(Kind::Call, seconds);
    // The function is stored as the completion, as a call has nothing to animate; the wait is
    // simply its duration.
    m_data[h.m_index].onComplete = std::move(fn);
    m_data[h.m_index].unscaled = unscaled;
    m_data[h.m_index].ease = Ease::Linear;
    return h;
}
TweenSequence TweenManager::Sequence() { return TweenSequence(Create(Kind::Sequence, 0)); }

// Writes the value for time t and returns false when there is nothing left to write to. It neither
// advances time nor ends the tween; the callers do both.
bool TweenManager::Apply(Data& d, float t) {
    switch (d.kind) {
        case Kind::Call:
        case Kind::Sequence: return true;
        case Kind::Value: {
            if (d.hasOwner && !ObjectRegistry::Resolve(d.target)) return false;
            // A zero duration goes straight to the end value and avoids dividing by zero.
            float k = d.duration > 0 ? Evaluate(d.ease, t / d.duration) : 1.f;
            float v = d.fromF + (d.toF - d.fromF) * k;
            auto setter = d.setter;  // the setter may create tweens and move m_data
            if (setter) setter(v);
            return true;
        }
        default: break;
    }
    auto* go = dynamic_cast<GameObject*>(ObjectRegistry::Resolve(d.target));
    if (!go) return false;
    Transform& tr = go->transform;
    // The start is read at the first application, not at creation, so a delayed tween sets out
    // from where the object is by then.
    if (!d.started) {
        d.started = true;
        switch (d.kind) {
            case Kind::Move: d.from3 = tr.position(); break;
            case Kind::MoveLocal: d.from3 = tr.localPosition; break;
            case Kind::Rotate: d.fromQ = tr.rotation(); break;
            case Kind::Scale: d.from3 = tr.localScale; break;
            default: break;
        }
    }
    float k = d.duration > 0 ? Evaluate(d.ease, t / d.duration) : 1.f;
    switch (d.kind) {
        case Kind::Move: tr.SetPosition(d.from3 + (d.to3 - d.from3) * k); break;
        case Kind::MoveLocal: tr.localPosition = d.from3 + (d.to3 - d.from3) * k; break;
        case Kind::Rotate: tr.SetRotation(SlerpShort(d.fromQ, d.toQ, k)); break;
        case Kind::Scale: tr.localScale = d.from3 + (d.to3 - d.from3) * k; break;
        default: break;
    }
    return true;
}

void TweenManager::Free(uint32_t index) {
    Data& d = m_data[index];
    if (!d.alive) return;
    d.alive = false;
    // Raising the generation makes every existing handle to the slot stale; 0 is skipped when the
    // counter wraps.
    if (++d.generation == 0) d.generation = 1;
    // Dropping the callbacks here releases whatever they captured, rather than holding it until
    // the slot is reused.
    d.setter = nullptr;
    d.onComplete = nullptr;
    d.children.clear();
    d.callbacks.clear();
    m_free.push_back(index);
    --m_active;
}

void TweenManager::Finish(uint32_t index, bool fire) {
    Data& d = m_data[index];
    // The completion is queued, not called, because it could create or kill tweens while Update is
    // still walking. It must be moved out before Free clears it.
    if (fire && d.onComplete) m_completions.push_back(std::move(d.onComplete));
    Free(index);
}

// Advances one top-level tween and returns true once it is over, so that Update drops it from the
// order.
bool TweenManager::Step(uint32_t index, float dt, float udt) {
    Data* d = &m_data[index];
    float step = d->unscaled ? udt : dt;
    if (d->delay > 0) {
        d->delay -= step;
        if (d->delay > 0) return false;
        // Time left over from the delay counts towards the tween: with a delay of 0.1 and a step
        // of 0.25, elapsed becomes 0.15, so timing does not depend on the frame rate.
        step = -d->delay;
        d->delay = 0;
    }
    d->elapsed += step;
    uint32_t gen = d->generation;
    if (d->kind == Kind::Sequence) {
        float now = d->elapsed;
        auto children = d->children;  // a child's setter may grow m_data
        for (auto& c : children) {
            Data* cd = Find(c.index, c.generation);
            // Finished or killed children no longer resolve and are passed over, as are those
            // whose start is still ahead.
            if (!cd || now < c.start) continue;
            // Close to the end the exact duration is used, so the child lands on its final value.
            // One long frame can start and finish a child in the same pass.
            float local = now - c.start + kTimeEpsilon >= cd->duration ? cd->duration : now - c.start;
            if (!Apply(*cd, local)) {
                Free(c.index);
                continue;
            }
            cd = Find(c.index, c.generation);
            if (cd && now - c.start + kTimeEpsilon >= cd->duration) Finish(c.index, true);
        }
        d = Find(index, gen);
        if (!d) return true;
        // Several callbacks may fall due in one step. They are queued after the completions of
        // children that ended in this step and before the sequence's own completion.
        while (d->nextCallback < d->callbacks.size() && d->callbacks[d->nextCallback].first <= now + kTimeEpsilon) {
            m_completions.push_back(std::move(d->callbacks[d->nextCallback].second));
            ++d->nextCallback;
        }
        if (now + kTimeEpsilon >= d->sequenceEnd) {
            Finish(index, true);
            return true;
        }
        return false;
    }
    float t = d->elapsed + kTimeEpsilon >= d->duration ? d->duration : d->elapsed;
    if (!Apply(*d, t)) {
        Free(index);  // target gone: end silently
        return true;
    }
    // The setter may have killed this very tween or moved the storage, so the old pointer cannot
    // be used.
    d = Find(index, gen);
    if (!d) return true;
    if (d->elapsed + kTimeEpsilon >= d->duration) {
        Finish(index, true);
        return true;
    }
    return false;
}

void TweenManager::Update(float dt, float udt) {
    m_updating = true;
    size_t n = m_order.size();
    size_t write = 0;
    for (size_t i = 0; i < n; ++i) {
        auto [index, gen] = m_order[i];
        Data* d = Find(index, gen);
        // Entries that are not copied forward drop out of the order: ended tweens, slots since
        // reused under a new generation, and children, which their sequence steps instead.
        if (!d || d->inSequence) continue;
        if (!Step(index, dt, udt)) m_order[write++] = m_order[i];
    }
    // Tweens created during the walk (by setters) were appended past n; keep them.
    for (size_t i = n; i < m_order.size(); ++i) m_order[write++] = m_order[i];
    m_order.resize(write);
    m_updating = false;
    if (!m_completions.empty()) {
        // The queue is emptied into a local list first, as a callback may itself add to the order
        // or end tweens. By now the order has been compacted, so such changes cannot disturb the
        // walk.
        auto fire = std::move(m_completions);
        m_completions.clear();
        for (auto& fn : fire) {
            // Each callback has its own try block, so one that throws a standard exception is
            // logged and the rest still run.
            try {
                if (fn) fn();
            } catch (const std::exception& e) {
                Log::Exception(std::string("tween completion failed: ") + e.what());
            }
        }
    }
}

// Ends the top-level tweens acting on this object and returns how many. Children are left to their
// sequence, and Value tweens are left running even when this object owns them.
int TweenManager::KillTweensOf(const GameObject& target, bool complete) {
    int n = 0;
    ObjectHandle h = target.Handle();
    for (uint32_t i = 0; i < m_data.size(); ++i) {
        Data& d = m_data[i];
        if (d.alive && !d.inSequence && d.target == h && d.kind != Kind::Value) {
            // Completing may run callbacks that create tweens, so the loop reads the size and the
            // slot afresh on each pass.
            TweenHandle(this, i, d.generation).Kill(complete);
            ++n;
        }
    }
    return n;
}

void TweenManager::KillAll() {
    // Tweens end where they stand, without their completions. Freeing each slot, rather than
    // clearing the storage, keeps the generations, so old handles still read as inactive.
    for (uint32_t i = 0; i < m_data.size(); ++i)
        if (m_data[i].alive) Free(i);
    m_order.clear();
}

}  // namespace engine
