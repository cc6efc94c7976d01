// A powered-on machine on a virtual clock, in graphics mode, for every platform test.
#pragma once

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/machine.h"

namespace korvan {

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        setClock(&clock_);
        resetMachine();
        initgraph(VGA, VGAHI, "");
    }
    void TearDown() override { setClock(nullptr); }

    // The pixels of a rectangle as rows of colour numbers in hex, '.' for colour 0.
    static std::vector<std::string> pixels(int left, int top, int right, int bottom) {
        std::vector<std::string> rows;
        for (int y = top; y <= bottom; ++y) {
            std::string row;
            for (int x = left; x <= right; ++x) {
                const int c = getpixel(x, y);
                row += c == 0 ? '.' : "0123456789ABCDEF"[c];
            }
            rows.push_back(row);
        }
        return rows;
    }

    VirtualClock clock_;
};

}  // namespace korvan
