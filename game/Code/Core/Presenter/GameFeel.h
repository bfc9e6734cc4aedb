#pragma once
// The player-visible and audible answers to the gameplay's moments: a pop and a tap sound for a
// pick, a burst in the kind's colour, a pop sound, a pulse of the objective's icon and a combo
// text for a match, a red ticking clock in the last ten seconds, a chime or a fall at the end.
// It listens to the gameplay signals and watches the controller; it changes no gameplay state.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <cstdint>
#include <string>
#include <set>
#include <vector>

namespace engine {
class Camera;
class FeedbackPlayer;
class GameObject;
class Image;
class ParticleEffect;
class Text;
}  // namespace engine

namespace trayful {

class GameplayController;
class RelaxedClock;

class GameFeel : public engine::Component {
    ENGINE_COMPONENT(GameFeel)
public:
    engine::Ref<GameplayController> controller;
    engine::Ref<engine::Camera> camera;              ///< turns the gathering point into screen pixels
    engine::Ref<engine::ParticleEffect> matchBurst;  ///< screen-space burst, tinted per match
    engine::Ref<engine::Text> comboText;             ///< shown briefly for quick successive matches
    engine::Ref<engine::Text> timerText;             ///< the clock the player reads, always m:ss
    engine::Ref<RelaxedClock> relaxed;               ///< while it holds the clock, an infinity sign shows
    engine::Ref<engine::Image> timerBackground;
    engine::Ref<engine::FeedbackPlayer> timerPulse;  ///< played on each second of the last ten
    engine::Ref<engine::GameObject> frost;           ///< while active the frost's colours hold the clock
    std::vector<engine::Ref<engine::ParticleEffect>> confetti;  ///< played when the level is won
    float comboWindow = 3.0f;                        ///< seconds between matches that still chain
    engine::Vec4 warningBackground{0.80f, 0.13f, 0.13f, 1};
    engine::Vec4 warningText{1, 1, 1, 1};

    /// The clock's text: whole seconds left, rounded up, as m:ss (180 -> "3:00", 52.3 -> "0:53",
    /// 5 -> "0:05"); nothing left (or less than nothing) is "0:00".
    static std::string ClockText(float secondsLeft);
    /// "" for a single match, "Great!" for the second in a row, "Combo xN" from the third on.
    static std::string ComboText(int chain);
    /// Matches chained so far (0 before the first).
    int chain() const { return m_chain; }
    /// True once the clock shows its warning colours.
    bool warning() const { return m_warning; }

    void Start() override;
    void Update() override;
    /// The clock's text, after the controller's frame.
    void LateUpdate() override;

private:
    void OnSelection();
    void OnMatch();
    void OnTimer();
    void ShowCombo(const std::string& text);
    void Pop(engine::GameObject& target, float amount, float seconds);

    // Kept between frames so that the per-frame walk allocates nothing.
    std::vector<uint64_t> m_inTray;  // items seen in the tray on the last frame
    std::vector<uint64_t> m_flying;  // of those, the ones still on their way in
    std::vector<uint64_t> m_seen;    // this frame's tray, built in place
    int m_clockShown = -1;           // the whole seconds the clock shows (-2: the relaxed sign)
    std::set<uint64_t> m_gone;       // matched items already answered
    bool m_warning = false;
    int m_lastTickSecond = -1;
    int m_chain = 0;
    double m_lastMatchAt = -1e9;
    bool m_endAnswered = false;
    int m_comboSerial = 0;
};

}  // namespace trayful
