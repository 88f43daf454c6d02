/*
 * Derives result and folder names from a source path by working on its native string: suffixes are
 * matched in any ASCII letter case by EndsWithSuffix, removed by Chopped and added by Appended.
 * EncryptedName, DecryptedName and UnpackedName build on one another. ResultInto keeps only the
 * last component for a job's `into` folder. The unpack helpers pass their name through FreeName.
 * Only FreeName and NamedFolder look at the file system.
 */
#include "cipher/jobs/ResultName.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <system_error>

namespace CryptMod {
namespace {

using NativeString = std::filesystem::path::string_type;

// Whether name ends in suffix (ASCII, any letter case) with something before it.
bool EndsWithSuffix(const NativeString& name, std::string_view suffix) {
    // Something must come before the suffix, so a name that is just ".age" is not taken as ending
    // in it, and DecryptedName appends ".decrypted" rather than leaving nothing.
    if (name.size() <= suffix.size()) {
        return false;
    }
    return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(), [](char s, auto n) {
        // The suffix is given in lower case and only the name's side is folded. Code units outside
        // ASCII, including negative chars from UTF-8 bytes, never match. For example, "X.AGE"
        // matches ".age".
        return n >= 0 && n < 128 && std::tolower(static_cast<unsigned char>(n)) == s;
    });
}

// The source without `size` characters at its end.
std::filesystem::path Chopped(const std::filesystem::path& source, std::size_t size) {
    const NativeString& whole = source.native();
    // `size` must not exceed the path's length. Callers pass the length of a suffix just matched
    // at the end of the file name, which is also the end of the whole native string.
    return std::filesystem::path(whole.substr(0, whole.size() - size));
}

std::filesystem::path Appended(const std::filesystem::path& source, std::string_view suffix) {
    std::filesystem::path result = source;
    // Appending to a path joins onto its last component with no separator, so "a/b" becomes
    // "a/b.age", not "a/b/.age".
    result += std::filesystem::path(std::string(suffix));
    return result;
}

// A folder as a result is named after it: without trailing separators, and where its
// last component names no folder of its own ("." and ".." name one by where they are
// reached from), the folder it really is. The root, which has no name, is RootFolderName
// in itself.
std::filesystem::path NamedFolder(const std::filesystem::path& source) {
    NativeString name = source.native();
    // One character is always kept, so "/" stays the root while "a//" becomes "a".
    while (name.size() > 1 &&
           (name.back() == '/' || name.back() == std::filesystem::path::preferred_separator)) {
        name.pop_back();
    }
    const std::filesystem::path folder(name);
    const std::filesystem::path last = folder.filename();
    if (!last.empty() && last != "." && last != "..") {
        return folder;
    }
    std::error_code ec;
    // canonical needs the folder to exist. When it fails, absolute plus lexically_normal gives a
    // name from the text alone.
    std::filesystem::path real = std::filesystem::canonical(folder, ec);
    if (ec) {
        real = std::filesystem::absolute(folder, ec).lexically_normal();
    }
    if (real.filename().empty() && real.has_relative_path()) {
        real = real.parent_path(); // "/a/" as lexically_normal leaves "/a/b/.."
    }
    // Only a root is left without a file name here, so "/" or "/.." becomes "/root".
    if (real.filename().empty()) {
        return real / RootFolderName;
    }
    return real;
}

} // namespace

std::filesystem::path EncryptedName(const std::filesystem::path& source, FileFormat format,
                                    bool folder) {
    if (folder) {
        // The format plays no part for a folder: ".tar.age" is appended whatever it is.
        return Appended(NamedFolder(source), PackedFolderSuffix);
    }
    return Appended(source, format == FileFormat::Age ? ".age" : ".txt");
}

std::filesystem::path DecryptedName(const std::filesystem::path& source) {
    const NativeString name = source.filename().native();
    for (const std::string_view suffix : {".txt", ".age"}) {
        if (EndsWithSuffix(name, suffix)) {
            // The whole path is chopped, so its folders stay: "dir/x.AGE" becomes "dir/x".
            return Chopped(source, suffix.size());
        }
    }
    return Appended(source, ".decrypted");
}

std::filesystem::path UnpackedName(const std::filesystem::path& source) {
    const std::filesystem::path decrypted = DecryptedName(source);
    // For example, "pics.tar.age" gives "pics.tar" and then "pics". A name that is only ".tar.age"
    // gives ".tar", which has nothing before its suffix and so is kept.
    if (EndsWithSuffix(decrypted.filename().native(), ".tar")) {
        return Chopped(decrypted, 4);
    }
    return decrypted;
}

bool NamesPackedFolder(const std::filesystem::path& source) {
    return EndsWithSuffix(source.filename().native(), PackedFolderSuffix);
}

std::filesystem::path ResultInto(const std::filesystem::path& folder,
                                 const std::filesystem::path& source, Operation operation,
                                 FileFormat format, bool sourceIsFolder) {
    const std::filesystem::path name =
        operation == Operation::Decrypt
            ? DecryptedName(source)
            : EncryptedName(source, format, format == FileFormat::Age && sourceIsFolder);
    // Only the file name is kept, so none of the source's folders are carried into `folder`.
    return folder / name.filename();
}

std::filesystem::path UnpackFolderBeside(const std::filesystem::path& archive) {
    if (EndsWithSuffix(archive.filename().native(), ".tar")) {
        return FreeName(Chopped(archive, 4));
    }
    return FreeName(Appended(archive, ".unpacked"));
}

std::filesystem::path NewUnpackFolder(const std::filesystem::path& source) {
    return FreeName(UnpackedName(source));
}

std::filesystem::path FreeName(const std::filesystem::path& path) {
    std::filesystem::path name = path;
    std::error_code ec;
    // Each candidate is the original path with " (n)" appended, counting from 2: "a", then "a
    // (2)", then "a (3)", never "a (2) (3)". symlink_status does not follow links, so a dangling
    // symbolic link counts as taken.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(name, ec)); ++n) {
        name = Appended(path, " (" + std::to_string(n) + ")");
    }
    return name;
}

} // namespace CryptMod
