// What every new file or folder of a run follows: the process's file-creation mask, and
// the hidden name of a result's temporary file or folder beside it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace CryptMod {

// The process's file-creation mask, read without changing it (umask() would, for a
// moment, for every thread); 0 where the system has none.
unsigned CurrentCreationMask();

// How many letters end a temporary name: random ones, or mkstemp's "XXXXXX".
inline constexpr std::size_t TemporaryLetters = 6;

// The start of a hidden name beside `name` that says whose it is, ".NAME.velmora-", NAME
// shortened (never inside a UTF-8 character) so that TemporaryLetters more still fit a
// folder entry.
std::string TemporaryStem(std::string_view name);

} // namespace CryptMod
