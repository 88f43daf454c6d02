// Looking for a password left in this process's memory after a run.
//
// The test's password is made at run time into a SecretText and is kept elsewhere only
// masked (every byte exclusive-or a mask), so that the one copy in the clear is the
// one handed to the code under test. After that code is done and the test's copy is
// gone, any readable mapping still holding the password's bytes holds a copy the code
// left behind: on its stack, in freed heap memory, in a buffer it keeps.
#pragma once

#include "cipher/core/Secret.h"

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace testing_support {

class TracedPassword {
public:
    // `length` printable ASCII characters from a fixed sequence picked by `variant`.
    explicit TracedPassword(std::size_t length, unsigned variant = 1);
    // A secret the code under test made (a key), taken from `clear`, which the caller
    // then wipes.
    static TracedPassword Of(std::string_view clear);

    // The password in the clear, for the code under test; wiped when it goes away.
    CryptMod::SecretText Reveal() const;
    // The same as UTF-16 in a QString, for the wizard's line edit.
    QString RevealUtf16() const;

    // Whether a readable mapping of this process holds the password's tail (past the
    // first 32 bytes, which the memory allocator overwrites in a freed block), as its
    // bytes or, with `utf16`, as UTF-16 code units.
    bool FoundInMemory(bool utf16 = false) const;

private:
    TracedPassword() = default;
    void MakeTails();

    std::string masked_;
    std::string tail_;      // masked, from byte 32 on
    std::string tailUtf16_; // the same as UTF-16 code units
};

} // namespace testing_support
