#include "platform/keyboard.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/machine_parts.h"
#include "platform/secret.h"

namespace korvan {

namespace {

// As the BIOS buffer did, a full buffer drops further keys (the BIOS beeped).
constexpr std::size_t kCapacity = 256;

// The keys typed into a password field pass through here, so the ring lives in secret
// memory and every slot is wiped as soon as its key is read.
struct KeyRing {
    std::uint8_t codes[kCapacity];
    std::size_t head;  // the oldest key
    std::size_t count;

    bool push(std::uint8_t code)
    {
        if (count == kCapacity)
            return false;
        codes[(head + count++) % kCapacity] = code;
        return true;
    }
    std::uint8_t pop()
    {
        const std::uint8_t code = codes[head];
        codes[head] = 0;
        head = (head + 1) % kCapacity;
        --count;
        return code;
    }
    void clear()
    {
        wipe(codes, sizeof codes);
        head = 0;
        count = 0;
    }
};

KeyRing& keys()
{
    static SecretBox<KeyRing> ring;
    return *ring;
}

std::optional<int> popKey() {
    std::lock_guard guard(machineLock());
    if (keys().count == 0) return std::nullopt;
    const int code = keys().pop();
    noteInputChange();
    return code;
}

std::atomic<int> secretTypers{0};

}  // namespace

void resetKeyboard() { keys().clear(); }

void pushKey(std::uint8_t code) {
    {
        std::lock_guard guard(machineLock());
        keys().push(code);
        noteInputChange();
    }
    wakeForInput();
}

void pushExtendedKey(std::uint8_t scan) {
    {
        std::lock_guard guard(machineLock());
        // Both codes or neither: a lone 0 would make the next key read as a scan code.
        if (keys().count + 2 > kCapacity) return;
        noteInputChange();
        keys().push(0);
        keys().push(scan);
    }
    wakeForInput();
}

std::size_t keysWaiting() {
    std::lock_guard guard(machineLock());
    return keys().count;
}

void clearKeys() {
    std::lock_guard guard(machineLock());
    keys().clear();
    noteInputChange();
}

bool kbhit() {
    inputPoll(__builtin_return_address(0));
    std::lock_guard guard(machineLock());
    return keys().count != 0;
}

SecretTyping::SecretTyping() { ++secretTypers; }

SecretTyping::~SecretTyping() { --secretTypers; }

bool secretTyping() { return secretTypers.load() > 0; }

int getch() {
    for (;;) {
        inputPoll(__builtin_return_address(0));
        if (auto code = popKey()) return *code;
        delay(1);
    }
}

}  // namespace korvan
