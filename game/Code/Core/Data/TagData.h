#pragma once
// A tag that groups item kinds. Tags are told apart by record identity, never by their text.
#include "Core/Data/BaseData.h"

#include <string>

namespace trayful {

class TagData : public BaseData {
public:
    std::string tag;  ///< display text; two tags with the same text are still two tags

    template <class V>
    void Fields(V& v) {
        BaseData::Fields(v);
        v("tag", tag);
    }
};

}  // namespace trayful
