// Key files in OpenSSH's own format split into their fields and put back together, so
// that a test can damage one of them: its bcrypt rounds, a byte of its private part.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

struct OpensshKeyFields {
    std::string cipher, kdf, kdfOptions, publicKey, section, tag;
};

OpensshKeyFields SplitKey(const std::string& text);
std::string JoinKey(const OpensshKeyFields& fields);

// The fields of an SSH wire string: a big-endian 32-bit length, then the bytes.
std::string WireString(const std::string& value);

// Sets the rounds in the bcrypt options of a protected key (the last four bytes).
void SetBcryptRounds(OpensshKeyFields& fields, std::uint32_t rounds);

// Where the fields of an unencrypted ssh-ed25519 key's private section begin: two check
// numbers, the type, the public point, then the secret (32 bytes) and the point again.
inline constexpr std::size_t Ed25519SectionPoint = 8 + 4 + 11 + 4;
inline constexpr std::size_t Ed25519SectionSecret = Ed25519SectionPoint + 32 + 4;

} // namespace testing_support
