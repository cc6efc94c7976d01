/*
 * Checks password hashing from three sides: a hash accepts its own password only, it carries the
 * cost limits it was made with, and no other kind of text passes for a hash. Hashes are made by
 * hashPassword, recognised by isPasswordHash and compared by verifyPassword, which gets nothing
 * but the hash text and the password.
 */
#include "store/Password.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

TEST(Password, HashIsArgon2idAndVerifiesOnlyTheSamePassword)
{
    const auto hash = hashPassword("Open Sesame");
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u) << *hash;
    EXPECT_EQ(hash->find("Open Sesame"), std::string::npos);
    EXPECT_TRUE(isPasswordHash(*hash));
    EXPECT_EQ(verifyPassword(*hash, "Open Sesame"), PasswordCheck::Accepted);
    // The wrong passwords differ by case, a trailing blank or a missing last letter, so nothing
    // may be trimmed, folded or cut before hashing.
    for (const char* wrong : {"open sesame", "Open Sesame ", "Open Sesam", ""})
        EXPECT_EQ(verifyPassword(*hash, wrong), PasswordCheck::Refused) << wrong;
}

TEST(Password, EachCostHasItsLimitsInTheHashAndTheCheckTakesThemFromThere)
{
    // Sensitive (1 GiB) is left out: the same path, a few seconds more.
    const struct {
        const char* name;
        PasswordCost cost;
        const char* limits;
    } cases[] = {
        {"min", PasswordCost::Min, "$m=8,t=1,p=1$"},
        {"interactive", PasswordCost::Interactive, "$m=65536,t=2,p=1$"},
        {"moderate", PasswordCost::Moderate, "$m=262144,t=3,p=1$"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passwordCostNamed(c.name), c.cost) << c.name;
        const auto hash = hashPassword("Open Sesame", c.cost);
        ASSERT_TRUE(hash) << c.name;
        EXPECT_NE(hash->find(c.limits), std::string::npos) << *hash;
        EXPECT_TRUE(isPasswordHash(*hash)) << *hash;
        EXPECT_EQ(verifyPassword(*hash, "Open Sesame"), PasswordCheck::Accepted) << c.name;
        EXPECT_EQ(verifyPassword(*hash, "open sesame"), PasswordCheck::Refused) << c.name;
    }
    EXPECT_NE(hashPassword("x")->find("$m=65536,t=2,p=1$"), std::string::npos) << "interactive is the default";
    EXPECT_EQ(passwordCostNamed("sensitive"), PasswordCost::Sensitive);
    for (const char* unknown : {"", "MIN", "cheap", "interactive "})
        EXPECT_FALSE(passwordCostNamed(unknown)) << unknown;
}

TEST(Password, SamePasswordGivesDifferentSaltedHashes)
{
    // The salt is random, so two hashes cannot be compared as strings; a password has to go
    // through verifyPassword.
    const auto a = hashPassword("x");
    const auto b = hashPassword("x");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(verifyPassword(*b, "x"), PasswordCheck::Accepted);
}

TEST(Password, OnlyArgon2idStringsArePasswordHashes)
{
    // Appended to the rows marked true only. The row ending in $AAAA$BBBB has the right form but
    // parts that are too short, and must be refused.
    constexpr const char* kSaltAndHash = "$hHcCjXE3sPB6dK1+g2DHbw$R11jfm3gHj9ORFUhIOYGDo6y2Ka1fb7i648l/gx/KP8";
    const struct {
        const char* text;
        bool isHash;
    } cases[] = {
        {"", false},
        {"korvan", false},
        {"$argon2id$", false},
        {"$argon2id$v=19$m=65536,t=2,p=1$AAAA$BBBB", false},
        {"$2y$10$abcdefghijklmnopqrstuuQ2d3Xr2aB9mFjW1sVbqJd7m0yYb1q", false},
        {"$argon2i$v=19$m=65536,t=2,p=1$hHcCjXE3sPB6dK1+g2DHbw$R11jfm3gHj9ORFUhIOYGDo6y2Ka1fb7i648l/gx/KP8", false},
        {"$argon2id$v=19$m=65536,t=2,p=1", true},
        {"$argon2id$v=19$m=4096,t=3,p=1", true},  // other limits are still a hash
    };
    for (const auto& c : cases) {
        const std::string text = std::string(c.text) + (c.isHash ? kSaltAndHash : "");
        EXPECT_EQ(isPasswordHash(text), c.isHash) << text;
        if (!c.isHash) {
            // Matters most for the row "korvan": a stored plain text equal to the entered password
            // must not be accepted.
            EXPECT_NE(verifyPassword(text, "korvan"), PasswordCheck::Accepted) << text;
        }
    }
}

}  // namespace
}  // namespace korvan
