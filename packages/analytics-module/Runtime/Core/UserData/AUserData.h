#pragma once
// Base of every persisted per-tracker record: facts about the player that travel with every
// analytics event as user properties. A record lives as JSON text in the key-value store under
// its own key; UserDataLoader loads it, validates it and recreates it when it is missing or
// unusable.
//
// A derived record lists its persisted fields after the base's, and gives its persisted form:
//   template <class V> void Fields(V& v) { AUserData::Fields(v); v("score", score); }
//   std::string ToJson() const override { return engine::Json::ToJson(*this); }
#include "engine/serial/ValueDictionary.h"

#include <string>

namespace engine {
class KeyValueStore;
}

namespace TModules::Analytics {

class AUserData {
public:
    virtual ~AUserData() = default;
    AUserData(const AUserData&) = delete;
    AUserData& operator=(const AUserData&) = delete;

    /// The store key the record is saved under; set when the record is created, saved with it.
    std::string playerPrefsKey;

    /// Text form for the log; by default the persisted form.
    virtual std::string ToString() const { return ToJson(); }
    /// Fills a brand-new record.
    virtual void InitializeUserData() = 0;
    /// Whether a loaded record can be used; a failing check logs its own error.
    virtual bool IsValid() const = 0;
    /// Adds this record's entries to `dictionary`, which it only adds to. Returns false (the
    /// dictionary has logged the key) at the first key that is already present; the entries after
    /// it are not added.
    virtual bool Populate(engine::ValueDictionary& dictionary) const = 0;
    /// The persisted form: compact JSON, members in declaration order, base members first.
    virtual std::string ToJson() const = 0;
    /// Called by the loader after a stored record has been read, before it is validated.
    virtual void OnAfterDeserialize() {}

    /// Writes the persisted form under playerPrefsKey into the store the record is bound to. Does
    /// not force the store to disk. Without a bound store it logs an error and writes nothing.
    void Save() const;

    /// The store Save writes to; the loader binds it. Not owned.
    void BindStore(engine::KeyValueStore* store) { m_store = store; }
    engine::KeyValueStore* store() const { return m_store; }

    template <class V>
    void Fields(V& v) {
        v("playerPrefsKey", playerPrefsKey);
    }

protected:
    AUserData() = default;

private:
    engine::KeyValueStore* m_store = nullptr;
};

}  // namespace TModules::Analytics
