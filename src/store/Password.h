// The login password is kept only as an Argon2id hash (libsodium's crypto_pwhash_str).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvan {

// The login dialog's field takes no more than this many characters.
inline constexpr std::size_t maxPasswordLength = 16;

// What one check of the hash costs, by libsodium's limits: interactive (the default: about
// 64 MiB and a twentieth of a second), moderate (256 MiB, about half a second), sensitive
// (1 GiB, seconds), and min (8 KiB, microseconds: for test runs, no protection against
// guessing). The check takes the cost from the hash string itself.
enum class PasswordCost { Min, Interactive, Moderate, Sensitive };
// "min", "interactive", "moderate", "sensitive".
std::optional<PasswordCost> passwordCostNamed(std::string_view name);

// The hash string (starts with "$argon2id$"), or none when libsodium cannot work (no
// memory for the hash, or the library failed to start).
std::optional<std::string> hashPassword(std::string_view password, PasswordCost cost = PasswordCost::Interactive);

// True when `text` is an Argon2id hash string that the check can use.
bool isPasswordHash(const std::string& text);

enum class PasswordCheck { Accepted, Refused, Failed };

// Accepted when `typed` is the password that `hash` was made from; Failed when the check
// could not be made (no memory for the hash, or the library failed to start).
PasswordCheck verifyPassword(const std::string& hash, std::string_view typed);

}  // namespace korvan
