#pragma once
// Base of every catalogue record.
#include "engine/resources/Asset.h"

#include <string>

namespace trayful {

/// A catalogue record: a data asset owned by the resource database that loaded it and read-only
/// for the whole run. Derived records list BaseData's fields first.
class BaseData : public engine::Asset {
public:
    std::string id;        ///< free identifier; nothing reads it
    std::string dataName;  ///< key in the record's catalogue; an item kind's template carries it as its name

    template <class V>
    void Fields(V& v) {
        v("id", id);
        v("dataName", dataName);
    }
};

}  // namespace trayful
