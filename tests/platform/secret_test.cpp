/*
 * Checks that SecretBox gives out maximally aligned storage for small, odd and large types, and
 * starts an int at zero.
 */
#include "platform/secret.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace korvan {
namespace {

template <std::size_t N>
struct Bytes {
    char c[N];
    double wide;  // needs 8-byte alignment
};

template <class T>
void expectAlignedAndUsable()
{
    const SecretBox<T> box;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&*box) % alignof(std::max_align_t), 0u) << sizeof(T);
    box->wide = 1.5;
    box->c[0] = 'x';
    EXPECT_EQ(box->wide, 1.5);
}

TEST(SecretBox, HoldsItsValueAlignedWhateverItsSize)
{
    expectAlignedAndUsable<Bytes<1>>();
    expectAlignedAndUsable<Bytes<3>>();
    // Padding makes this 40 bytes, no multiple of a 16-byte maximum alignment, so the size alone
    // cannot align the value.
    expectAlignedAndUsable<Bytes<29>>();
    expectAlignedAndUsable<Bytes<4097>>();
    const SecretBox<int> zero;
    EXPECT_EQ(*zero, 0) << "value-initialised";
}

}  // namespace
}  // namespace korvan
