#pragma once
// Identity of every destroyable thing (objects, components) and the weak handle that refers to it.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace engine {

/// Slot index plus generation; a destroyed object's handle never resolves again.
struct ObjectHandle {
    uint32_t index = 0;
    uint32_t generation = 0;
    bool operator==(const ObjectHandle&) const = default;
    bool IsNull() const { return generation == 0; }
};

struct ObjectHandleHash {
    size_t operator()(const ObjectHandle& h) const noexcept {
        return std::hash<uint64_t>()((uint64_t(h.generation) << 32) | h.index);
    }
};

/// Thrown when an empty Ref is dereferenced; ends only the operation that tried.
class MissingReference : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Object {
public:
    Object();
    /// A copy is a new object: new identity, same name.
    Object(const Object& other);
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    ObjectHandle Handle() const { return m_handle; }
    /// Unique within the process run; never reused.
    uint64_t InstanceId() const { return m_instanceId; }

    std::string name;

private:
    friend class ObjectRegistry;
    ObjectHandle m_handle;
    uint64_t m_instanceId;
};

/// Process-wide table from handles to live objects. Main thread only.
class ObjectRegistry {
public:
    static Object* Resolve(ObjectHandle h);
    /// Makes the handle read empty from now on (the object is being destroyed).
    static void Retire(Object& o);
    static size_t LiveCount();
};

/// Weak, generation-checked reference. Reads empty once its target is destroyed; `->` and `*`
/// on an empty Ref throw MissingReference.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : m_handle(p ? static_cast<const Object*>(p)->Handle() : ObjectHandle{}) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : m_handle(other.Handle()) {}

    T* Get() const {
        Object* o = ObjectRegistry::Resolve(m_handle);
        if (!o) return nullptr;
        if constexpr (std::is_polymorphic_v<T>) return dynamic_cast<T*>(o);
        else return static_cast<T*>(o);
    }
    T* operator->() const { return Require(); }
    T& operator*() const { return *Require(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsEmpty() const { return Get() == nullptr; }
    /// The target as U when it is one, else nullptr.
    template <class U>
    U* As() const { return dynamic_cast<U*>(Get()); }

    ObjectHandle Handle() const { return m_handle; }
    /// Replaces the target without type checks; used by cloning to point into the clone.
    void RebindUnchecked(ObjectHandle h) { m_handle = h; }
    bool operator==(const Ref& o) const { return m_handle == o.m_handle; }
    bool operator==(std::nullptr_t) const { return IsEmpty(); }

private:
    T* Require() const {
        T* p = Get();
        if (!p) throw MissingReference(std::string("missing reference: the ") + TypeHint() + " was destroyed or never set");
        return p;
    }
    static const char* TypeHint() { return "object"; }
    ObjectHandle m_handle;
};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};

}  // namespace engine
