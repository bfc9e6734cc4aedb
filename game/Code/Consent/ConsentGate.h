#pragma once
// The game's consent gate, placed in the first scene: shows the legal-terms popup until the
// player accepts the terms, then, once per installation, the personalized-ads popup. The game
// remembers that it asked under its own key, so a later launch goes straight through. Done()
// tells the app when the player may play.
//
// When the consent popups cannot be shown (the consent settings are missing from the build) the
// gate logs an error and lets the game go on rather than leave the player on a blank screen;
// nothing is stored, so the next launch asks again.
#include "engine/async/Task.h"
#include "engine/core/Component.h"

#include <string_view>

namespace trayful {

class ConsentGate : public engine::Component {
    ENGINE_COMPONENT(ConsentGate)
public:
    /// 1 once the personalized-ads popup has been answered (any answer, closing it included).
    static constexpr std::string_view kPersonalizedAdsAskedKey = "Trayful_PersonalizedAdsAsked";

    /// True once the personalized-ads popup has been answered on this installation.
    static bool PersonalizedAdsAsked();

    /// True once the legal terms are accepted and the personalized-ads question is settled (or
    /// the popups cannot be shown at all).
    bool Done() const { return m_done; }

    void Start() override;

    /// Shows the personalized-ads popup again (the settings screen's entry) and finishes with its
    /// answer; finishes at once when one is already on screen. Start and forget it with
    /// engine::Detach when nobody waits.
    static engine::Task<> ShowPersonalizedAdsAgain();

private:
    static engine::Task<> Run(engine::Ref<ConsentGate> self);
    bool m_done = false;
};

}  // namespace trayful
