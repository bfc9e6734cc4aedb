#pragma once
// The stand-alone twin of a module tracker's record: the same operations, no dependency on the
// analytics libraries, and Save stores nothing.
#include "engine/serial/ValueDictionary.h"

#include <string>

namespace TModules::UserConsent {

class AFakeAnalyticsUserData {
public:
    virtual ~AFakeAnalyticsUserData() = default;

    std::string playerPrefsKey;

    virtual void InitializeUserData() = 0;
    virtual bool IsValid() const = 0;
    virtual bool Populate(engine::ValueDictionary& dictionary) const = 0;
    /// Stores nothing.
    void Save() const {}
};

}  // namespace TModules::UserConsent
