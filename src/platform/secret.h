// Memory for what the operator types into a password field. Such bytes are kept in pages
// that are locked in RAM and left out of core dumps, and they are wiped when freed, so that
// neither swap nor a crash dump holds the password.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace korvan {

// Pages of their own (locked, out of core dumps, wiped on free), aligned for any type;
// nullptr when out of memory.
void* allocateSecret(std::size_t bytes);
void freeSecret(void* memory);
// Overwrites with zeros in a way the compiler cannot leave out.
void wipe(void* memory, std::size_t bytes);
// Wipes the stack below the caller: what finished calls (a hash function, say) left there.
void wipeStackBelow();

// A T that lives in secret memory; throws std::bad_alloc when there is none.
template <class T>
class SecretBox {
public:
    template <class... Args>
    explicit SecretBox(Args&&... args)
    {
        void* memory = allocateSecret(sizeof(T));
        if (memory == nullptr)
            throw std::bad_alloc();
        value_ = new (memory) T(std::forward<Args>(args)...);
    }
    ~SecretBox()
    {
        value_->~T();
        freeSecret(value_);
    }
    SecretBox(const SecretBox&) = delete;
    SecretBox& operator=(const SecretBox&) = delete;

    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

private:
    T* value_ = nullptr;
};

// An allocator that wipes what it gives back, for containers that may hold typed secrets
// (a growing vector leaves its old storage behind otherwise).
template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept
    {
        wipe(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept
    {
        return true;
    }
};

}  // namespace korvan
