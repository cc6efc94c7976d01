// The login password is kept only as an Argon2id hash (libsodium's crypto_pwhash_str).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvan {

// The login dialog's field takes no more than this many characters.
inline constexpr std::size_t maxPasswordLength = 16;

// The hash string (starts with "$argon2id$"), or none when libsodium cannot work (no
// memory for the hash, or the library failed to start).
std::optional<std::string> hashPassword(std::string_view password);

// True when `text` is an Argon2id hash string that the check can use.
bool isPasswordHash(const std::string& text);

enum class PasswordCheck { Accepted, Refused, Failed };

// Accepted when `typed` is the password that `hash` was made from; Failed when the check
// could not be made (no memory for the hash, or the library failed to start).
PasswordCheck verifyPassword(const std::string& hash, std::string_view typed);

}  // namespace korvan
