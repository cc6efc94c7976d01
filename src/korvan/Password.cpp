/*
 * Hashes passwords and checks typed ones with libsodium, whose initialisation both functions go
 * through first.
 */
#include "korvan/Password.h"

#include <sodium.h>

namespace korvan {
namespace {

bool sodiumReady()
{
    // Runs once, at the first call; a failure is remembered, after which hashPassword gives
    // nullopt and verifyPassword refuses every password.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::optional<std::string> hashPassword(std::string_view password)
{
    if (!sodiumReady())
        return std::nullopt;
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::nullopt;
    return std::string(hash);
}

bool verifyPassword(const std::string& hash, std::string_view typed)
{
    if (!sodiumReady())
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), typed.data(), typed.size()) == 0;
}

}  // namespace korvan
