#include "platform/Framebuffer.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

// A fill counts exactly the pixels it changes (the revision tells drawing that changed
// something from drawing that did not), whatever the row's length and where it starts.
TEST(FramebufferTest, AFillCountsExactlyThePixelsItChanges)
{
    const struct {
        int left, right;
    } spans[] = {{0, 0}, {3, 9}, {5, 12}, {1, 62}, {0, 639}, {633, 639}};
    for (const auto& s : spans) {
        Framebuffer screen;
        screen.fill(2);
        int expected = 0;
        for (int x = s.left; x <= s.right; x += 3) {  // every third pixel of the span differs
            screen.set(x, 7, 5);
            ++expected;
        }
        screen.set(s.left - 1, 7, 5);   // just outside the span: not counted
        screen.set(s.right + 1, 7, 5);
        screen.set(s.left, 6, 5);      // another row
        const std::uint64_t before = screen.revision();
        screen.fillRect(s.left, 7, s.right, 7, 2);
        EXPECT_EQ(screen.revision() - before, static_cast<std::uint64_t>(expected)) << s.left << ".." << s.right;
        for (int x = s.left; x <= s.right; ++x)
            ASSERT_EQ(screen.get(x, 7), 2) << x;
        const std::uint64_t again = screen.revision();
        screen.fillRect(s.left, 7, s.right, 7, 2 + 16);  // the same colour number: no change
        EXPECT_EQ(screen.revision(), again);
    }
}

}  // namespace
}  // namespace korvan
