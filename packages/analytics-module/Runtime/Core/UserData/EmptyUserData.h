#pragma once
#include "engine/serial/JsonSerializer.h"
#include "packages/analytics-module/Runtime/Core/UserData/AUserData.h"

namespace TModules::Analytics {

/// The record of trackers that keep no user data: always valid, adds nothing.
class EmptyUserData : public AUserData {
public:
    void InitializeUserData() override {}
    bool IsValid() const override { return true; }
    bool Populate(engine::ValueDictionary&) const override { return true; }
    std::string ToJson() const override { return engine::Json::ToJson(*this); }

    template <class V>
    void Fields(V& v) {
        AUserData::Fields(v);
    }
};

}  // namespace TModules::Analytics
