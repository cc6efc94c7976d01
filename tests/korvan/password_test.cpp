/*
 * Checks that a password's hash is salted, hides the password and verifies nothing else.
 */
#include "korvan/Password.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

TEST(Password, HashIsArgon2idAndVerifiesOnlyTheSamePassword)
{
    const auto hash = hashPassword("Open Sesame");
    ASSERT_TRUE(hash);
    // Searching backwards from position 0 can match only there, so this tests the prefix.
    EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u) << *hash;
    EXPECT_EQ(hash->find("Open Sesame"), std::string::npos);
    EXPECT_TRUE(verifyPassword(*hash, "Open Sesame"));
    for (const char* wrong : {"open sesame", "Open Sesame ", "Open Sesam", ""})
        EXPECT_FALSE(verifyPassword(*hash, wrong)) << wrong;
}

TEST(Password, SamePasswordGivesDifferentSaltedHashes)
{
    const auto a = hashPassword("x");
    const auto b = hashPassword("x");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(verifyPassword(*b, "x"));
}

TEST(Password, GarbageHashNeverVerifies)
{
    // The second entry equals the password itself, so a stored plain text must not pass as its own
    // hash.
    for (const char* hash : {"", "secret", "$argon2id$", "$argon2id$v=19$m=65536,t=2,p=1$AAAA$BBBB"})
        EXPECT_FALSE(verifyPassword(hash, "secret")) << hash;
}

}  // namespace
}  // namespace korvan
