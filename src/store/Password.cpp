/*
 * Makes and checks Argon2id hash strings for the login password through libsodium. Hashing turns a
 * cost level into operation and memory limits and yields a string that carries them, so a later
 * check needs only that string and the typed text. Hashing, checking and recognising a hash each
 * start the library first through one shared helper. A check that libsodium turns down is followed
 * by a memory probe, which separates a wrong password from a hash that could not be computed.
 */
#include "store/Password.h"

#include <charconv>
#include <cstdint>
#include <sys/mman.h>

#include <sodium.h>

namespace korvan {
namespace {

bool sodiumReady()
{
    // The static runs sodium_init once, on the first call, even with several threads. A failure is
    // remembered too, so it lasts as long as the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The memory cost of an Argon2 hash string ("...$m=65536,t=2,p=1$..." in KiB) can be
// mapped at this moment.
bool hashMemoryAvailable(const std::string& hash)
{
    // Text without a readable cost answers true, so verifyPassword then reports a refusal, not a
    // failure.
    const std::size_t at = hash.find("$m=");
    if (at == std::string::npos)
        return true;
    std::uint64_t kib = 0;
    const char* digits = hash.c_str() + at + 3;
    const auto [end, error] = std::from_chars(digits, hash.c_str() + hash.size(), kib);
    // The division bounds kib so that kib * 1024 below cannot wrap around. For "m=65536" the
    // product is 67108864 bytes, 64 MiB.
    if (error != std::errc{} || end == digits || kib > SIZE_MAX / 1024)
        return true;
    // The mapping is only asked for and given back, never written to, so the probe costs little
    // even for a large hash.
    void* memory = ::mmap(nullptr, kib * 1024, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    ::munmap(memory, kib * 1024);
    return true;
}

struct Limits {
    unsigned long long ops;
    std::size_t memory;
};

Limits limitsOf(PasswordCost cost)
{
    switch (cost) {
    case PasswordCost::Min: return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
    case PasswordCost::Interactive: return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
    case PasswordCost::Moderate: return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
    case PasswordCost::Sensitive: return {crypto_pwhash_OPSLIMIT_SENSITIVE, crypto_pwhash_MEMLIMIT_SENSITIVE};
    }
    // Reached only by a value that is none of the enumerators.
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

}  // namespace

// The match is exact: "Min" or an empty name gives none.
std::optional<PasswordCost> passwordCostNamed(std::string_view name)
{
    if (name == "min")
        return PasswordCost::Min;
    if (name == "interactive")
        return PasswordCost::Interactive;
    if (name == "moderate")
        return PasswordCost::Moderate;
    if (name == "sensitive")
        return PasswordCost::Sensitive;
    return std::nullopt;
}

std::optional<std::string> hashPassword(std::string_view password, PasswordCost cost)
{
    if (!sodiumReady())
        return std::nullopt;
    const Limits limits = limitsOf(cost);
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), limits.ops, limits.memory,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    // The buffer is zero-terminated, so the string ends at the hash and leaves out the unused rest
    // of the array.
    return std::string(hash);
}

// The prefix test comes first, so other text never reaches libsodium's parser. The limits passed
// are only a yardstick: a hash made at the moderate cost yields 1 and still counts. When the
// library cannot start, the answer is false for any text.
bool isPasswordHash(const std::string& text)
{
    // -1: not a hash string of this algorithm; 0 or 1: one (1 if made with other limits).
    return sodiumReady() && text.starts_with(crypto_pwhash_argon2id_STRPREFIX) &&
           crypto_pwhash_argon2id_str_needs_rehash(text.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                   crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

PasswordCheck verifyPassword(const std::string& hash, std::string_view typed)
{
    if (!sodiumReady())
        return PasswordCheck::Failed;
    if (crypto_pwhash_str_verify(hash.c_str(), typed.data(), typed.size()) == 0)
        return PasswordCheck::Accepted;
    // libsodium reports a hash it could not compute as a mismatch; a refusal counts only if
    // the memory the hash needs could have been had.
    return hashMemoryAvailable(hash) ? PasswordCheck::Refused : PasswordCheck::Failed;
}

}  // namespace korvan
