#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ButtonsListener.h"

namespace ExtendedButtons {

// Defined here so the class's vtable lives in one translation unit.
ButtonsListener::~ButtonsListener() = default;

}  // namespace ExtendedButtons
