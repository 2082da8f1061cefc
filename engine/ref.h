// Weak references to engine objects. A destroyed object reads as null through every Ref that
// still points at it, the way game code expects "is my target gone?" to work. The count is not
// atomic: objects belong to one world, and a world runs on one thread.
#pragma once

#include <cstdint>
#include <utility>

namespace engine {

struct LifeToken {
    int32_t refs = 1;  // the object itself holds one
    bool alive = true;
};

// Base of everything a Ref can point to.
class Object {
public:
    Object() : token_(new LifeToken) {}
    virtual ~Object() {
        token_->alive = false;
        if (--token_->refs == 0) delete token_;
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    LifeToken* lifeToken() const { return token_; }

private:
    LifeToken* token_;
};

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p), token_(p ? static_cast<const Object*>(p)->lifeToken() : nullptr) { Acquire(); }
    Ref(const Ref& o) : ptr_(o.ptr_), token_(o.token_) { Acquire(); }
    Ref(Ref&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)), token_(std::exchange(o.token_, nullptr)) {}
    template <typename U>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}
    Ref& operator=(Ref o) noexcept {
        std::swap(ptr_, o.ptr_);
        std::swap(token_, o.token_);
        return *this;
    }
    // Pointing again at the live object it already points at changes nothing, and leaves the
    // counts alone (a walker re-picks the same target every frame).
    Ref& operator=(T* p) {
        if (p && get() == p) return *this;
        return *this = Ref(p);
    }
    ~Ref() { Release(); }

    T* get() const { return token_ && token_->alive ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    // Whether this points at the live object `p`, or did while it lived. A life is told by its
    // token, not its address: an object made where a destroyed one stood is another object, and
    // the token this holds cannot be handed to it while this still counts on it.
    bool Is(const T* p) const {
        return p != nullptr && token_ != nullptr && token_ == static_cast<const Object*>(p)->lifeToken();
    }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    void reset() { *this = Ref(); }

private:
    void Acquire() {
        if (token_) ++token_->refs;
    }
    void Release() {
        if (token_ && --token_->refs == 0) delete token_;
        token_ = nullptr;
        ptr_ = nullptr;
    }
    T* ptr_ = nullptr;
    LifeToken* token_ = nullptr;
};

}  // namespace engine
