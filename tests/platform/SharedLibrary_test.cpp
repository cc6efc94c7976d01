/*
 * Loads the C maths library at run time through loadSharedLibrary and checks both outcomes:
 * function pointers filled in on success, or a value saying what went wrong. An empty result means
 * success, and a failure tells a missing function apart from a library that did not load.
 */
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvan {
namespace {

// Two functions of the maths library, which every run has, plus one it does not have.
#define KORVAN_TEST_FUNCTIONS(X) X(cos) X(sqrt)

struct MathsLibrary {
    KORVAN_TEST_FUNCTIONS(KORVAN_LIBRARY_MEMBER)
    double (*notThere)(double) = nullptr;
};

TEST(SharedLibraryTest, LoadsAndResolvesOrSaysWhatIsMissing)
{
    MathsLibrary library;
    // One list of names yields both the members and the entries that fill them, so a pointer and
    // its symbol cannot drift apart.
    ASSERT_EQ(loadSharedLibrary("libm.so.6", {KORVAN_TEST_FUNCTIONS(KORVAN_LIBRARY_FUNCTION)}), std::nullopt);
    ASSERT_NE(library.cos, nullptr);
    EXPECT_EQ(library.cos(0.0), 1.0);
    EXPECT_EQ(library.sqrt(9.0), 3.0);

    // The library itself loads here, so the failure carries the missing symbol's name and the
    // message asks for a newer version, not for an install.
    const auto olderLibrary = loadSharedLibrary(
        "libm.so.6", {{reinterpret_cast<void**>(&library.notThere), "korvan_no_such_function"}});
    ASSERT_TRUE(olderLibrary.has_value());
    EXPECT_TRUE(olderLibrary->functionMissing);
    EXPECT_EQ(olderLibrary->detail, "korvan_no_such_function");
    EXPECT_EQ(olderLibrary->message("libm.so.6", "maths", "libc6", "glibc 2.0 or later"),
              "libm.so.6 has no korvan_no_such_function: glibc 2.0 or later is needed");

    const auto noLibrary = loadSharedLibrary("libkorvan-not-installed.so.9", {});
    ASSERT_TRUE(noLibrary.has_value());
    EXPECT_FALSE(noLibrary->functionMissing);
    EXPECT_NE(noLibrary->detail.find("libkorvan-not-installed.so.9"), std::string::npos) << noLibrary->detail;
    EXPECT_EQ(noLibrary->message("libkorvan-not-installed.so.9", "maths", "libc6", "glibc"),
              "cannot load the maths library: " + noLibrary->detail + " (install libc6)");
}

}  // namespace
}  // namespace korvan
