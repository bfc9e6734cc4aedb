#include "packages/ExtendedButtons/Assets/Scripts/Listeners/IButtonsListener.h"

namespace ExtendedButtons {

// Defined here so the interface's vtable lives in one translation unit.
IButtonsListener::~IButtonsListener() = default;

}  // namespace ExtendedButtons
