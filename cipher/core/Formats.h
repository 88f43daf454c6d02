// What a run does and which format it writes: words every layer and both faces share.
#pragma once

namespace CryptMod {

enum class Operation { Encrypt, Decrypt };

// The two formats a file can be written in.
enum class FileFormat {
    DigitLines, // the text format every earlier version wrote and reads
    Age,        // age-encryption.org/v1: authenticated encryption
};

// scrypt's log2(N) for a new passphrase file, as age writes it.
inline constexpr int DefaultWorkFactor = 18;

} // namespace CryptMod
