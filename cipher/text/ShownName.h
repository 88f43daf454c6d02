// A name as a message shows it: one line of valid UTF-8 whatever the name holds. A file
// name may hold any byte but "/" and NUL, and an archive's entry or a key file's field
// any at all; printed raw, a newline would split a message (or forge a line after it),
// an escape sequence would drive the terminal, and invalid UTF-8 would turn into
// replacement marks or break the line's encoding. Each is written out visibly instead.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace CryptMod {

// `text` with every character that is not shown as itself written out:
// - newline, tab and carriage return as \n, \t, \r;
// - other control characters (C0, DEL, C1) and bytes that are not valid UTF-8 as \xNN,
//   one per byte;
// - characters that reorder or break what follows (bidirectional overrides and
//   isolates, line and paragraph separators) and the byte order mark as \u{NNNN}.
// A backslash stays as it is: it separates a Windows path's folders. Everything else,
// Cyrillic included, is left alone.
std::string ShownText(std::string_view text);

// A path's name as ShownText shows it (its UTF-8 form on Windows, its bytes elsewhere).
std::string ShownName(const std::filesystem::path& path);

// The same between the quotation marks of messages: «name».
std::string QuotedName(const std::filesystem::path& path);
std::string QuotedText(std::string_view text);

} // namespace CryptMod
