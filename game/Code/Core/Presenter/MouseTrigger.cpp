#include "Core/Presenter/MouseTrigger.h"

// MouseTrigger is a marker: everything it needs is in its header.
