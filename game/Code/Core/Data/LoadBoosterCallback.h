#pragma once
// The answer of a booster lookup, handed to its callback.

namespace trayful {

class BoosterData;

struct LoadBoosterCallback {
    bool IsSuccess = false;
    ::trayful::BoosterData* BoosterData = nullptr;  ///< the found booster (owned by the resource database); nullptr on failure
};

}  // namespace trayful
