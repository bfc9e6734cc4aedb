#pragma once
// Thrown by catalogue lookups on bad catalogue data (an empty or unloadable entry, a repeated
// key) and by item and tag lookups that find neither the name nor "Default". The message is one
// line naming the catalogue and the entry.
#include <stdexcept>

namespace trayful {

class CatalogueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace trayful
