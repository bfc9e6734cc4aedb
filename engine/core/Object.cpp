/*
 * Gives each Object a slot in one process-wide table and turns handles back into pointers. A
 * handle pairs a slot index with the slot's generation; retiring an object raises the generation
 * and frees the slot, so old handles resolve to null even after the index is reused. The table is
 * not locked.
 */
#include "engine/core/Object.h"

#include <vector>

namespace engine {

namespace {
struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
};
struct Registry {
    std::vector<Slot> slots{Slot{}};  // slot 0 is never used, so a zero handle is null
    std::vector<uint32_t> freeList;
    size_t live = 0;
    uint64_t nextInstanceId = 1;
};
Registry& Reg() {
    // Built on first use, so objects created during static initialization can register too.
    static Registry r;
    return r;
}
ObjectHandle Register(Object* o) {
    Registry& r = Reg();
    uint32_t index;
    if (!r.freeList.empty()) {
        index = r.freeList.back();
        r.freeList.pop_back();
    } else {
        index = static_cast<uint32_t>(r.slots.size());
        r.slots.push_back(Slot{});
    }
    r.slots[index].object = o;
    ++r.live;
    return {index, r.slots[index].generation};
}
}  // namespace

Object::Object() : m_handle(Register(this)), m_instanceId(Reg().nextInstanceId++) {}
// A copy takes only the name; it gets its own handle and instance id.
Object::Object(const Object& other) : name(other.name), m_handle(Register(this)), m_instanceId(Reg().nextInstanceId++) {}
Object::~Object() { ObjectRegistry::Retire(*this); }

Object* ObjectRegistry::Resolve(ObjectHandle h) {
    Registry& r = Reg();
    if (h.index == 0 || h.index >= r.slots.size()) return nullptr;
    const Slot& s = r.slots[h.index];
    return s.generation == h.generation ? s.object : nullptr;
}

void ObjectRegistry::Retire(Object& o) {
    Registry& r = Reg();
    ObjectHandle h = o.m_handle;
    if (h.index == 0 || h.index >= r.slots.size()) return;
    Slot& s = r.slots[h.index];
    if (s.generation != h.generation) return;
    s.object = nullptr;
    // Skips 0 when the counter wraps, so a handle with generation 0 matches no slot.
    if (++s.generation == 0) s.generation = 1;
    r.freeList.push_back(h.index);
    --r.live;
}

size_t ObjectRegistry::LiveCount() { return Reg().live; }

}  // namespace engine
