#include "platform/keyboard.h"

#include <deque>
#include <mutex>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/machine_parts.h"

namespace korvan {

namespace {

// As the BIOS buffer did, a full buffer drops further keys (the BIOS beeped).
constexpr std::size_t kCapacity = 256;

std::deque<std::uint8_t> keys;

std::optional<int> popKey() {
    std::lock_guard guard(machineLock());
    if (keys.empty()) return std::nullopt;
    const int code = keys.front();
    keys.pop_front();
    noteInputChange();
    return code;
}

}  // namespace

void resetKeyboard() { keys.clear(); }

void pushKey(std::uint8_t code) {
    std::lock_guard guard(machineLock());
    if (keys.size() < kCapacity) keys.push_back(code);
    noteInputChange();
}

void pushExtendedKey(std::uint8_t scan) {
    std::lock_guard guard(machineLock());
    // Both codes or neither: a lone 0 would make the next key read as a scan code.
    if (keys.size() + 2 > kCapacity) return;
    noteInputChange();
    keys.push_back(0);
    keys.push_back(scan);
}

void clearKeys() {
    std::lock_guard guard(machineLock());
    keys.clear();
    noteInputChange();
}

bool kbhit() {
    inputPoll(__builtin_return_address(0));
    std::lock_guard guard(machineLock());
    return !keys.empty();
}

int getch() {
    for (;;) {
        inputPoll(__builtin_return_address(0));
        if (auto code = popKey()) return *code;
        delay(1);
    }
}

}  // namespace korvan
