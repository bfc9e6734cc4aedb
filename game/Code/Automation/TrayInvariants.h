#pragma once
// The tray's bookkeeping rules, checked from outside after any frame: every item is in exactly
// one place, slots and counts agree, objectives stay in range, and a level never strands the
// player with an empty heap and open objectives.
#include "engine/core/Object.h"

#include <map>
#include <string>
#include <vector>

namespace trayful {

class GameplayController;

class TrayInvariants {
public:
    /// Checks the controller's state now; returns one line per broken rule (empty when sound).
    /// Remembers each objective's quantity the first time it sees the level.
    std::vector<std::string> Check(const GameplayController& gc);

private:
    engine::ObjectHandle m_level;                  // the controller the quantities belong to
    std::map<std::string, int> m_quantity;         // objective quantities at the level's start
};

}  // namespace trayful
