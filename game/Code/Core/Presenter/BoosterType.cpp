/*
 * Turns a click on the button into one play of its booster. Waking hooks up the listener, and each
 * click then passes from the charge check to the sound and on to the booster's own data.
 */
#include "Core/Presenter/BoosterType.h"

#include "Core/Data/BoosterData.h"
#include "Core/Presenter/BoosterCharges.h"
#include "Core/Presenter/GameSounds.h"

#include "engine/audio/AudioMixer.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

namespace trayful {

void BoosterType::Awake() {
    _button = gameObject().GetComponent<engine::Button>();
    engine::Button* button = _button.Get();
    if (!button) {
        engine::Log::Error("booster button '" + gameObject().name + "' has no Button; its booster cannot be clicked");
        return;
    }
    // The listener holds a Ref and looks it up per click, so a click that outlives this component
    // does nothing.
    engine::Ref<BoosterType> self(this);
    button->onClick.AddListener([self] {
        if (BoosterType* me = self.Get()) me->PlayBooster();
    });
}

void BoosterType::PlayBooster() {
    if (!boosterData) {
        engine::Log::Error("booster button '" + gameObject().name + "' has no booster; nothing played");
        return;
    }
    // The charge is settled before anything is heard or played, so a refusal ends here.
    if (BoosterCharges* allowance = charges.Get(); allowance && !allowance->TrySpend(*boosterData)) return;
    if (auto* mixer = engine::AudioMixer::current()) mixer->Play(GameSounds::kBooster);
    boosterData->Play();
}

}  // namespace trayful
