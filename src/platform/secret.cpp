#include "platform/secret.h"

#include <cstddef>

#include <sodium.h>

namespace korvan {

namespace {

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Deeper than any call the password check makes (the hash function's frames included).
constexpr std::size_t kStackToWipe = 64 * 1024;

}  // namespace

void* allocateSecret(std::size_t bytes)
{
    // sodium_malloc puts the block against the guard page after it: only a size that is a
    // multiple of the alignment gives an aligned address.
    constexpr std::size_t align = alignof(std::max_align_t);
    return sodiumReady() ? sodium_malloc((bytes + align - 1) / align * align) : nullptr;
}

void freeSecret(void* memory)
{
    sodium_free(memory);
}

void wipe(void* memory, std::size_t bytes)
{
    sodium_memzero(memory, bytes);
}

void wipeStackBelow()
{
    sodium_stackzero(kStackToWipe);
}

}  // namespace korvan
