/*
 * Gives the pure virtual destructor the body that derived destructors need.
 */
#include "Core/Data/BoosterBehaviour.h"

namespace trayful {

BoosterBehaviour::~BoosterBehaviour() = default;

void BoosterBehaviour::Play() {}

}  // namespace trayful
