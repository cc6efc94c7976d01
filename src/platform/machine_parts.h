// What the platform's sources share behind the public headers: the one framebuffer and
// pointer of the emulated PC, and the power-on resets that resetMachine runs.
//
// The accessors hand out the objects themselves; the caller holds machineLock().
#pragma once

#include "platform/Framebuffer.h"
#include "platform/pointer.h"

namespace korvan {

// What settextstyle, setcolor and the rest leave for the drawing calls that follow.
struct GraphicsState {
    bool active = false;
    int colour = 15;
    int fillPattern = 1;
    int fillColour = 15;
    int lineThickness = 1;
    int font = 0;        // the font in force: 0 built-in, or a stroked font that could be read
    int direction = 0;
    int charSize = 1;    // 1-10, or 0 for the user size below
    int multX = 1, divX = 1, multY = 1, divY = 1;
    int horizJustify = 0;
    int vertJustify = 2;
};

GraphicsState& graphicsState();
Framebuffer& screenBuffer();
PointerState& pointerDevice();
// Into the confinement rectangle and onto the screen.
void clampPointer(PointerState& p);

// One-pixel Bresenham line, both ends included, clipped to the screen.
void drawLine(int x1, int y1, int x2, int y2, int colour);

// Counts every change of the input devices' state (keys in or out of the buffer, the
// pointer's place, buttons and driver settings), so a poll can tell nothing changed.
// Guarded by machineLock().
void noteInputChange();
// The host's input is there: ends the program's user-interface wait (Clock::inputArrived).
// Called after the change, outside machineLock().
void wakeForInput();

void resetGraphicsState();
void resetKeyboard();
void resetPointer();
void resetSpeaker();
void resetConsole();

}  // namespace korvan
