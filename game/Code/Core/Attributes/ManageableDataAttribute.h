#pragma once
// Marks a class as game data that the authoring tools manage. Carries nothing and changes nothing
// at run time; a class opts in by deriving from it (an empty base costs no space).

namespace trayful {

struct ManageableDataAttribute {};

}  // namespace trayful
