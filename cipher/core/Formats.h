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
// scrypt's work factors written and, by default, read: 2^22 costs about 4 GiB and
// seconds, and every reader refuses more as too costly to open.
inline constexpr int MinWorkFactor = 1;
inline constexpr int MaxWorkFactor = 22;

} // namespace CryptMod
