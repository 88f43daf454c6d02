// A folder as one age file and back: round trips checked against age and tar, archives
// made by others, and hostile or damaged archives, each leaving nothing behind.
#include "ProcessSupport.h"
#include "TestSupport.h"
#include "cipher/age/AgeKeys.h"
#include "cipher/run/FolderCipher.h"
#include "cipher/text/FailureText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;
using CryptMod::Cause;
using namespace std::chrono_literals;

namespace {

// Everything below root, one line an entry: its kind, mode, content or link target,
// and which earlier entry it is a hard link of.
std::string Listing(const fs::path& root) {
    // Sorting the paths makes two trees with the same content produce the same text, whatever
    // order the iteration used.
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::string listing;
    std::map<std::pair<dev_t, ino_t>, std::string> seen;
    for (const auto& path : paths) {
        // lstat describes links themselves and not what they point to.
        struct stat info {};
        lstat(path.c_str(), &info);
        const std::string name = fs::relative(path, root).string();
        // The full st_mode holds both the type and the permission bits, so a change in either one
        // shows up.
        listing += name + " " + std::to_string(info.st_mode) + " ";
        if (S_ISLNK(info.st_mode)) {
            listing += "-> " + fs::read_symlink(path).string();
        } else if (S_ISREG(info.st_mode)) {
            // Regular files are keyed by device and inode. The first name under a key carries its
            // mtime and content, and later names only refer to it, so hard links must be kept as
            // links and not copied.
            const auto key = std::make_pair(info.st_dev, info.st_ino);
            if (seen.contains(key)) {
                listing += "= " + seen[key];
            } else {
                seen[key] = name;
                // Only regular files carry an mtime here; the times of folders and links are not
                // compared.
                listing += std::to_string(info.st_mtime) + " " + ReadFile(path);
            }
        }
        listing += "\n";
    }
    return listing;
}

void MakeTree(const fs::path& top) {
    // The tree holds a large file, an empty file, an empty folder, modes 0755 and 0640, a relative
    // symlink, a hard link and a read-only folder.
    fs::create_directories(top / "docs/empty");
    fs::create_directories(top / "read-only");
    WriteFile(top / "docs/report.pdf", SampleBytes(200 * 1024, 3));
    WriteFile(top / "docs/blank", "");
    WriteFile(top / "run.sh", "#!/bin/sh\necho hi\n");
    WriteFile(top / "read-only/kept", "inside a folder nobody may write to");
    fs::permissions(top / "run.sh", fs::perms(0755));
    fs::permissions(top / "docs/report.pdf", fs::perms(0640));
    fs::create_symlink("docs/report.pdf", top / "latest");
    fs::create_hard_link(top / "run.sh", top / "docs/run-again.sh");
    // The folder is made read-only last, after its file was written into it.
    fs::permissions(top / "read-only", fs::perms(0555));
}

// Removes a tree too deep to remove by whole paths, each folder from the one above.
void RemoveDeep(const fs::path& top) {
    // Follows the first entry down by changing into it, so each step uses a one-part name. The
    // trees it gets hold one entry per level, and the working folder is restored at the end.
    const fs::path saved = fs::current_path();
    fs::current_path(top);
    std::vector<std::string> names;
    for (;;) {
        std::vector<std::string> inside;
        for (const auto& entry : fs::directory_iterator(".")) {
            inside.push_back(entry.path().filename().string());
        }
        if (inside.empty()) {
            break;
        }
        names.push_back(inside.front());
        fs::current_path(inside.front());
    }
    // Deepest first: each folder is removed from its parent after stepping up with "..".
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        fs::current_path("..");
        fs::remove(*name);
    }
    fs::current_path(saved);
}

// Lets the test's folder be removed after read-only folders were made in it.
void MakeWritable(const fs::path& root) {
    // Errors are collected and ignored because this runs from the fixture's destructor, where a
    // throw would end the program.
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
        // Symlinks to folders are skipped, so no folder outside the tree gets its mode changed.
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
}

class FolderCipher : public ::testing::Test {
protected:
    FolderCipher() {
        // A fresh age identity for each test: its recipient goes into toKey, and its identity text
        // goes into key.txt for withKey and for the age command line.
        const auto identity = CryptMod::age::GenerateIdentity();
        recipient = identity.recipient;
        WriteFile(dir / "key.txt", std::string(CryptMod::age::IdentityFileText(identity).view()));
        toKey.format = CryptMod::FileFormat::Age;
        toKey.recipients = {recipient};
        withKey.identityFiles = {dir / "key.txt"};
    }
    ~FolderCipher() override { MakeWritable(dir.path()); }

    // A tar file built by Python's tarfile from one of the cases of HostileTar below.
    fs::path HostileTar(const std::string& name) const {
        // Every case is a list of (TarInfo, data) pairs with a fixed mtime of 1700000000, which
        // tests check where a time is kept. GNU format stores names longer than plain ustar
        // allows. addfile gets a data stream only for regular files.
        static const std::string script = R"(
import io, sys, tarfile
def entry(name, kind=tarfile.REGTYPE, link="", data=b"", mode=0o644):
    info = tarfile.TarInfo(name)
    info.type, info.linkname, info.size, info.mode = kind, link, len(data), mode
    info.mtime = 1700000000
    return info, data
def deep(levels):
    return [entry("d/" * levels + "leaf", data=b"at the bottom")]
cases = {
    "absolute": [entry("/tmp/velmora-escape", data=b"x")],
    "dot-dot": [entry("../escape", data=b"x")],
    "dot-dot inside": [entry("a/../../escape", data=b"x")],
    "absolute link": [entry("l", tarfile.SYMTYPE, "/etc")],
    "link up": [entry("l", tarfile.SYMTYPE, "../escape")],
    "nested link up": [entry("d/l", tarfile.SYMTYPE, "../../escape")],
    "through a link": [entry("sub", tarfile.DIRTYPE), entry("l", tarfile.SYMTYPE, "sub"),
                       entry("l/x", data=b"x")],
    "up after down": [entry("d1/d2/up", tarfile.SYMTYPE, "../.."),
                      entry("z", tarfile.SYMTYPE, "d1/d2/up/../..")],
    "hard link up": [entry("h", tarfile.LNKTYPE, "../escape")],
    "hard link absolute": [entry("h", tarfile.LNKTYPE, "/etc/passwd")],
    "character device": [entry("tty", tarfile.CHRTYPE)],
    "fifo": [entry("pipe", tarfile.FIFOTYPE)],
    "huge name": [entry("n" * 5000, data=b"x")],
    "twice": [entry("x", data=b"1"), entry("x", data=b"2")],
    "twice, named to forge a line": [entry("x\n\x1b[2Jvelmora-cli: ok", data=b"1"),
                                     entry("x\n\x1b[2Jvelmora-cli: ok", data=b"2")],
    "long part": [entry("p" * 256 + "/x", data=b"x")],
    "file as folder": [entry("x", data=b"1"), entry("x/y", data=b"2")],
    "link as folder": [entry("sub", tarfile.DIRTYPE, mode=0o755),
                       entry("l", tarfile.SYMTYPE, "sub"), entry("l/x", data=b"x")],
    "hard link to a later entry": [entry("h", tarfile.LNKTYPE, "t"), entry("t", data=b"t")],
    "hard link to nothing": [entry("h", tarfile.LNKTYPE, "t")],
    "hard link to a folder": [entry("d", tarfile.DIRTYPE, mode=0o755),
                              entry("h", tarfile.LNKTYPE, "d")],
    "hard link moves a link up": [entry("f", data=b"f"), entry("d/s", tarfile.SYMTYPE, "../f"),
                                  entry("h", tarfile.LNKTYPE, "d/s")],
    "hard link to a link": [entry("f", data=b"f"), entry("s", tarfile.SYMTYPE, "f"),
                            entry("d/h", tarfile.LNKTYPE, "s"), entry("d/f", data=b"g")],
    "folder listed twice": [entry("d", tarfile.DIRTYPE, mode=0o700), entry("d/x", data=b"x"),
                            entry("d", tarfile.DIRTYPE, mode=0o751)],
    "link out of the one top folder": [entry("P/a", data=b"a"),
                                       entry("P/l", tarfile.SYMTYPE, "../P/a")],
    "nested link out of the one top folder": [entry("P/d/l", tarfile.SYMTYPE, "../../x")],
    "hard link moves a link out of the one top folder": [
        entry("P/f", data=b"f"), entry("P/d/s", tarfile.SYMTYPE, "../f"),
        entry("P/h", tarfile.LNKTYPE, "P/d/s")],
    "dot-dot in the one top folder": [entry("P/a", data=b"a"), entry("P/../../escape")],
    "one top folder": [entry("Photos", tarfile.DIRTYPE, mode=0o750),
                       entry("Photos/a.bin", data=b"a"), entry("Photos/sub/c", data=b"c")],
    "one top folder, dotted": [entry("./Photos/", tarfile.DIRTYPE, mode=0o750),
                               entry("./Photos/a.bin", data=b"a")],
    "one top folder, not listed": [entry("Photos/a.bin", data=b"a")],
    "the folder itself and one top folder": [entry("./", tarfile.DIRTYPE, mode=0o700),
                                             entry("./Photos/a.bin", data=b"a")],
    "one top folder and a file beside": [entry("Photos/a.bin", data=b"a"),
                                         entry("Photos/l", tarfile.SYMTYPE, "../b"),
                                         entry("b", data=b"b")],
    "two top folders": [entry("A/x", data=b"x"), entry("B/y", data=b"y")],
    "read-only top folder": [entry("Photos", tarfile.DIRTYPE, mode=0o555),
                             entry("Photos/a.bin", data=b"a")],
    "one top file": [entry("a.bin", data=b"a")],
    "deep": deep(300),
    "good": [entry("a/one", data=b"1" * 700), entry("a/two", data=b"2" * 5000)],
}
with tarfile.open(sys.argv[2], "w", format=tarfile.GNU_FORMAT) as tar:
    for info, data in cases[sys.argv[1]]:
        tar.addfile(info, io.BytesIO(data) if info.type == tarfile.REGTYPE else None)
)";
        const fs::path path = dir / "archive.tar";
        // The case name and output path travel as argv[1] and argv[2]. Every case writes the same
        // archive.tar, replacing the previous one.
        const auto made = RunProgram({"/usr/bin/python3", "-c", script, name, path.string()});
        // EXPECT is used because ASSERT cannot be used in a function that returns a value. The
        // path is returned even when Python failed.
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return path;
    }

    std::string Run(const std::string& command) const {
        // Runs through /bin/sh so pipes work. It returns stdout, and a nonzero exit fails the test
        // without stopping it.
        const auto run = RunProgram({"/bin/sh", "-c", command});
        EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.err;
        return run.out;
    }

    TempDir dir;
    std::string recipient;
    CryptMod::EncryptOptions toKey;
    CryptMod::DecryptOptions withKey;
    CryptMod::NullProgress quiet;
};

} // namespace

TEST_F(FolderCipher, RoundTripKeepsContentLinksModesAndTimesAndAgeWithTarReadsIt) {
    MakeTree(dir / "photos");
    const std::string before = Listing(dir / "photos");
    RecordingProgress progress;
    ASSERT_TRUE(
        CryptMod::EncryptFolder(dir / "photos", dir / "photos.tar.age", "", progress, toKey));
    ASSERT_FALSE(progress.reports.empty());
    // The total counts content bytes: 200 KiB for report.pdf, 18 for run.sh and 35 for kept. The
    // empty file adds nothing, and the hard link is not counted again.
    const std::uint64_t content = 200 * 1024 + 18 + 35;
    EXPECT_EQ(progress.reports.back(), std::make_pair(content, content));

    ASSERT_TRUE(
        CryptMod::DecryptToFolder(dir / "photos.tar.age", dir / "restored", "", quiet, withKey));
    // The packed folder is the new folder: not nested in it, and with its mode and time.
    EXPECT_EQ(Listing(dir / "restored"), before);
    EXPECT_EQ(fs::status(dir / "restored").permissions(), fs::status(dir / "photos").permissions());
    struct stat restored {
    }, photos{};
    ASSERT_EQ(lstat((dir / "restored").c_str(), &restored), 0);
    ASSERT_EQ(lstat((dir / "photos").c_str(), &photos), 0);
    EXPECT_EQ(restored.st_mtime, photos.st_mtime); // tar keeps whole seconds
    // Only the four expected entries exist, so neither step left a temporary file.
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"key.txt", "photos", "photos.tar.age", "restored"}));

    fs::create_directory(dir / "by-tar");
    // Cross-checks with the age and tar tools. Their tree must match, nested under photos because
    // tar keeps the top folder.
    Run("age -d -i '" + (dir / "key.txt").string() + "' '" + (dir / "photos.tar.age").string() +
        "' | tar -x -C '" + (dir / "by-tar").string() + "'");
    EXPECT_EQ(Listing(dir / "by-tar/photos"), before);
}

TEST_F(FolderCipher, UnpacksWhatTarAndAgeMade) {
    MakeTree(dir / "project");
    // The reverse direction: tar stores "project" as the one top folder, and unpacking makes that
    // folder itself the new "out".
    Run("tar -c -C '" + dir.path().string() + "' project | age -r " + recipient + " -o '" +
        (dir / "project.tar.age").string() + "'");
    ASSERT_TRUE(
        CryptMod::DecryptToFolder(dir / "project.tar.age", dir / "out", "", quiet, withKey));
    EXPECT_EQ(Listing(dir / "out"), Listing(dir / "project"));
}

TEST_F(FolderCipher, HostileArchivesAreRefusedAndLeaveNothing) {
    const struct {
        const char* name;
        Cause cause;
        const char* entry = nullptr; // the entry the refusal names
    } cases[] = {
        {"absolute", Cause::ArchiveUnsafeName},
        {"dot-dot", Cause::ArchiveUnsafeName},
        {"dot-dot inside", Cause::ArchiveUnsafeName},
        {"absolute link", Cause::ArchiveUnsafeLink},
        {"link up", Cause::ArchiveUnsafeLink},
        {"nested link up", Cause::ArchiveUnsafeLink},
        {"through a link", Cause::ArchiveUnsafeName},
        {"up after down", Cause::ArchiveLinkClimbsBack, "z"},
        {"hard link up", Cause::ArchiveUnsafeLink},
        {"hard link absolute", Cause::ArchiveUnsafeLink},
        {"character device", Cause::ArchiveSpecialEntry},
        {"fifo", Cause::ArchiveSpecialEntry},
        {"huge name", Cause::ArchiveNameTooLong},
        {"twice", Cause::ArchiveDuplicate},
        {"twice, named to forge a line", Cause::ArchiveDuplicate, "x\n\x1b[2Jvelmora-cli: ok"},
        {"long part", Cause::ArchiveNamePartTooLong},
        {"file as folder", Cause::ArchiveFileAsFolder, "x/y"},
        {"link as folder", Cause::ArchiveUnsafeName, "l/x"},
        {"hard link to a later entry", Cause::ArchiveHardLinkMissing, "h"},
        {"hard link to nothing", Cause::ArchiveHardLinkMissing, "h"},
        {"hard link to a folder", Cause::ArchiveHardLinkToFolder, "h"},
        {"hard link moves a link up", Cause::ArchiveUnsafeLink, "h"},
        // Where the one top folder becomes the new folder, a link is checked where it
        // then stands.
        {"link out of the one top folder", Cause::ArchiveUnsafeLink, "P/l"},
        {"nested link out of the one top folder", Cause::ArchiveUnsafeLink, "P/d/l"},
        {"hard link moves a link out of the one top folder", Cause::ArchiveUnsafeLink, "P/h"},
        {"dot-dot in the one top folder", Cause::ArchiveUnsafeName, "P/../../escape"},
    };
    // Each case rebuilds archive.tar and unpacks it with no age layer. failure().text must hold
    // the raw entry name, newline and escape included.
    for (const auto& c : cases) {
        const fs::path tar = HostileTar(c.name);
        const CryptMod::Result result = CryptMod::UnpackArchive(tar, dir / "out", quiet);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.cause(), c.cause) << c.name;
        if (c.entry != nullptr) {
            EXPECT_EQ(result.failure().text, c.entry) << c.name;
        }
        // The message is one line whatever the entry's name holds.
        const std::string message = CryptMod::Describe(result.failure());
        EXPECT_EQ(message.find_first_of("\n\x1b"), std::string::npos) << message;
        // Only the archive and the key remain, with no "out" folder and no temporary.
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"archive.tar", "key.txt"})) << c.name;
    }
    // The absolute entry's path outside the test folder was never created.
    EXPECT_FALSE(fs::exists("/tmp/velmora-escape"));
}

// An archive whose entries all sit in one top folder is not nested twice: that folder's
// contents go straight into the new folder, which takes its mode and time. Any other
// archive is unpacked into the new folder as it is.
TEST_F(FolderCipher, OneTopFolderBecomesTheNewFolder) {
    const struct {
        const char* name;
        std::vector<std::string> entries; // below the new folder, "/" after a folder
        unsigned mode;                    // the new folder's; 0: as a new folder is made
    } cases[] = {
        {"one top folder", {"a.bin", "sub/", "sub/c"}, 0750},
        {"one top folder, dotted", {"a.bin"}, 0750},
        {"one top folder, not listed", {"a.bin"}, 0},
        {"the folder itself and one top folder", {"a.bin"}, 0},
        {"one top folder and a file beside", {"Photos/", "Photos/a.bin", "Photos/l", "b"}, 0},
        {"two top folders", {"A/", "A/x", "B/", "B/y"}, 0},
        {"one top file", {"a.bin"}, 0},
    };
    // The umask can only be read by setting it, so it is set to 0 and restored at once. A plain
    // new folder then has mode 0777 minus the umask, for example 0755 under 022.
    const unsigned mask = umask(0);
    umask(mask);
    for (const auto& c : cases) {
        const fs::path tar = HostileTar(c.name);
        ASSERT_TRUE(CryptMod::UnpackArchive(tar, dir / "out", quiet)) << c.name;
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(dir / "out")) {
            // Folders get a trailing '/', but a link to a folder does not, so links appear as
            // plain names.
            entries.push_back(entry.path().lexically_relative(dir / "out").string() +
                              (entry.is_directory() && !entry.is_symlink() ? "/" : ""));
        }
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, c.entries) << c.name;
        struct stat info {};
        ASSERT_EQ(lstat((dir / "out").c_str(), &info), 0);
        // Only the permission bits are compared.
        EXPECT_EQ(info.st_mode & 07777, c.mode != 0 ? c.mode : 0777 & ~mask) << c.name;
        if (c.mode != 0) {
            // A kept mode comes with the tar entry's time, which is the script's fixed mtime.
            EXPECT_EQ(info.st_mtime, 1700000000) << c.name;
        }
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"archive.tar", "key.txt", "out"}))
            << c.name;
        fs::remove_all(dir / "out");
    }
}

// A top folder nobody may write to becomes the new folder with that mode: moving it into
// place needs it writable, so its mode is given once it is there. Unpacked as a user
// other than root where the tests run as root, who may write anywhere.
TEST_F(FolderCipher, AReadOnlyTopFolderBecomesTheNewFolderForAnyUser) {
    const fs::path tar = HostileTar("read-only top folder");
    // The child may run as another user, so the test folder and the archive are opened to
    // everyone.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(tar, fs::perms(0644));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only under root does it drop to uid and gid 65534. The group is set first because after
        // setuid it could no longer be changed. Exit code 3 marks a failed drop.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(3);
        }
        CryptMod::NullProgress none;
        // _exit skips the exit handlers inherited in the forked child. The outcome travels as the
        // exit status: 0 for success, 1 for failure.
        _exit(CryptMod::UnpackArchive(tar, dir / "out", none) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(dir / "out/a.bin"), "a");
    EXPECT_EQ(fs::status(dir / "out").permissions(), fs::perms(0555));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"archive.tar", "key.txt", "out"}));
}

TEST_F(FolderCipher, WhatTarUnpacksFromAnArchiveUnpacksTheSame) {
    // name, and the one top folder tar unpacks, which here is the new folder
    for (const auto& [name, top] : {std::pair{"deep", "d"}, std::pair{"hard link to a link", ""},
                                    std::pair{"folder listed twice", "d"}}) {
        const fs::path tar = HostileTar(name);
        ASSERT_TRUE(CryptMod::UnpackArchive(tar, dir / "out", quiet)) << name;
        fs::create_directory(dir / "by-tar");
        // The system tar unpacks the same archive into by-tar. The comparison uses the top folder
        // tar made where there is one, and by-tar itself otherwise.
        Run("tar -x -C '" + (dir / "by-tar").string() + "' -f '" + tar.string() + "'");
        EXPECT_EQ(Listing(dir / "out"), Listing(dir / "by-tar" / top)) << name;
        fs::remove_all(dir / "out");
        fs::remove_all(dir / "by-tar");
    }
}

TEST_F(FolderCipher, AHostileArchiveInsideAnAgeFileIsRefusedAlike) {
    const fs::path tar = HostileTar("link up");
    // EncryptFile wraps the raw tar bytes in age, so DecryptToFolder meets the hostile archive
    // only after decrypting.
    ASSERT_TRUE(CryptMod::EncryptFile(tar, dir / "evil.tar.age", "", quiet, toKey));
    const auto result =
        CryptMod::DecryptToFolder(dir / "evil.tar.age", dir / "out", "", quiet, withKey);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.cause(), Cause::ArchiveUnsafeLink);
    EXPECT_EQ(result.failure().text, "l");
    EXPECT_FALSE(fs::exists(dir / "out"));
    // Three entries: archive.tar, key.txt and evil.tar.age.
    EXPECT_EQ(dir.Entries().size(), 3u);
}

TEST_F(FolderCipher, DamagedOrWrongContentLeavesNothing) {
    const std::string good = ReadFile(HostileTar("good"));
    std::string badHeader = good;
    // The first header (512 bytes) and a/one's 700 bytes padded to two blocks (1024) end at 1536,
    // so this flips byte 3 of the second header's name; 0x20 toggles a letter's case.
    badHeader[512 + 1024 + 3] ^= 0x20; // the second entry's name: its checksum fails
    std::string badFirst = good;
    // A changed first header fails its checksum before any entry is unpacked, so no entry is
    // named.
    badFirst[3] ^= 0x20; // the first entry's name
    // after is the failure's text: the entry named when damage was found, empty if none.
    const struct {
        const char* name;
        std::string content;
        Cause cause;
        const char* after;
    } cases[] = {
        {"a damaged header block", badHeader, Cause::ArchiveDamaged, "a/one"},
        {"a damaged first header", badFirst, Cause::ArchiveDamaged, ""},
        {"cut inside an entry", good.substr(0, 512 * 4), Cause::ArchiveDamaged, "a/two"},
        {"not an archive", "just some text, no tar at all\n", Cause::ArchiveNotTar, ""},
        {"empty", "", Cause::ArchiveNotTar, ""},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "archive.tar", c.content);
        const auto result = CryptMod::UnpackArchive(dir / "archive.tar", dir / "out", quiet);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.cause(), c.cause) << c.name;
        EXPECT_EQ(result.failure().text, c.after) << c.name;
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"archive.tar", "key.txt"})) << c.name;
    }
}

TEST_F(FolderCipher, AnAgeFileCutShortUnpacksNothing) {
    MakeTree(dir / "tree");
    ASSERT_TRUE(CryptMod::EncryptFolder(dir / "tree", dir / "tree.tar.age", "", quiet, toKey));
    const std::string whole = ReadFile(dir / "tree.tar.age");
    // Dropping the last 100 bytes damages age's final chunk, and the failure names that cause.
    WriteFile(dir / "tree.tar.age", whole.substr(0, whole.size() - 100));
    const auto result =
        CryptMod::DecryptToFolder(dir / "tree.tar.age", dir / "out", "", quiet, withKey);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.cause(), Cause::AgeLastChunkDamaged);
    EXPECT_FALSE(fs::exists(dir / "out"));
    // Three entries: tree, tree.tar.age and key.txt.
    EXPECT_EQ(dir.Entries().size(), 3u);
}

TEST_F(FolderCipher, ContentThatIsNoArchiveIsRefused) {
    WriteFile(dir / "note.txt", "a letter, not a folder");
    ASSERT_TRUE(CryptMod::EncryptFile(dir / "note.txt", dir / "note.age", "", quiet, toKey));
    const auto result =
        CryptMod::DecryptToFolder(dir / "note.age", dir / "out", "", quiet, withKey);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.cause(), Cause::ArchiveNotTar);
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(FolderCipher, AWriteThatFailsPartWayLeavesNothing) {
    fs::create_directory(dir / "big");
    WriteFile(dir / "big/data", SampleBytes(1024 * 1024));
    ASSERT_TRUE(CryptMod::EncryptFolder(dir / "big", dir / "big.tar.age", "", quiet, toKey));
    // A file size limit makes the write fail as a full disk would.
    rlimit saved{};
    // SIGXFSZ is ignored, so going past the limit makes the write fail with EFBIG instead of
    // killing the process.
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // 256 KiB is a quarter of the 1 MiB file, so the write fails part way through.
    limited.rlim_cur = 256 * 1024;
    setrlimit(RLIMIT_FSIZE, &limited);
    const auto result =
        CryptMod::DecryptToFolder(dir / "big.tar.age", dir / "out", "", quiet, withKey);
    // The limit and the handler are restored before any assertion, so a failing ASSERT cannot
    // leave them in place.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.cause(), Cause::WriteTarget);
    EXPECT_EQ(result.failure().error, EFBIG);
    // Named where it would have been: the packed folder is the new one.
    EXPECT_EQ(result.failure().path, dir / "out/data");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"big", "big.tar.age", "key.txt"}));
}

TEST_F(FolderCipher, AStopLeavesNothingEitherWay) {
    fs::create_directory(dir / "big");
    WriteFile(dir / "big/data", SampleBytes(4 * 1024 * 1024));
    RecordingProgress stopPacking(3);
    const auto packed =
        CryptMod::EncryptFolder(dir / "big", dir / "big.tar.age", "", stopPacking, toKey);
    ASSERT_FALSE(packed);
    EXPECT_TRUE(packed.Stopped());
    // The stopped packing left neither an age file nor a temporary.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"big", "key.txt"}));

    ASSERT_TRUE(CryptMod::EncryptFolder(dir / "big", dir / "big.tar.age", "", quiet, toKey));
    RecordingProgress stopUnpacking(3);
    const auto unpacked =
        CryptMod::DecryptToFolder(dir / "big.tar.age", dir / "out", "", stopUnpacking, withKey);
    ASSERT_FALSE(unpacked);
    EXPECT_TRUE(unpacked.Stopped());
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"big", "big.tar.age", "key.txt"}));
}

TEST_F(FolderCipher, RefusesWhatCannotBeDoneSafely) {
    MakeTree(dir / "tree");
    fs::create_directory(dir / "taken");
    WriteFile(dir / "taken/mine", "kept");
    ASSERT_TRUE(CryptMod::EncryptFolder(dir / "tree", dir / "tree.tar.age", "", quiet, toKey));
    // Unpacking refuses an existing folder instead of merging into it, and the file already there
    // is kept.
    const auto existing =
        CryptMod::DecryptToFolder(dir / "tree.tar.age", dir / "taken", "", quiet, withKey);
    ASSERT_FALSE(existing);
    EXPECT_EQ(existing.cause(), Cause::TargetExists);
    EXPECT_EQ(ReadFile(dir / "taken/mine"), "kept");

    // A target inside the folder being packed is refused with its own cause.
    const auto inside =
        CryptMod::EncryptFolder(dir / "tree", dir / "tree/docs/self.tar.age", "", quiet, toKey);
    ASSERT_FALSE(inside);
    EXPECT_EQ(inside.cause(), Cause::TargetInsideFolder);

    // Unlike a socket, a fifo fails the whole run and names its path, and no age file is made.
    ASSERT_EQ(mkfifo((dir / "tree/docs/pipe").c_str(), 0600), 0);
    const auto special =
        CryptMod::EncryptFolder(dir / "tree", dir / "other.tar.age", "", quiet, toKey);
    ASSERT_FALSE(special);
    EXPECT_EQ(special.cause(), Cause::FolderSpecialFile);
    EXPECT_EQ(special.failure().path, dir / "tree/docs/pipe");
    EXPECT_FALSE(fs::exists(dir / "other.tar.age"));
}

TEST_F(FolderCipher, TellsATarHeaderByItsChecksum) {
    const std::string tar = ReadFile(HostileTar("good"));
    std::string flipped = tar;
    // Byte 10 lies in the name field, so the stored checksum no longer matches.
    flipped[10] ^= 1;
    const struct {
        const char* name;
        std::string bytes;
        bool tar;
    } cases[] = {
        {"a tar archive", tar, true},
        {"one byte changed", flipped, false},
        {"its first 511 bytes", tar.substr(0, 511), false},
        {"zeros", std::string(1024, '\0'), false},
        {"an age file", "age-encryption.org/v1\n" + std::string(600, 'x'), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CryptMod::LooksLikeTar(c.bytes), c.tar) << c.name;
    }
}

TEST_F(FolderCipher, AFileThatVanishesWhileTheFolderIsPackedFailsThePacking) {
    fs::create_directory(dir / "tree");
    WriteFile(dir / "tree/a", SampleBytes(4 * 1024 * 1024));
    WriteFile(dir / "tree/b", "packed after a, removed while a is read");
    // Removes b at the first report, which comes while a is read.
    class RemovingProgress final : public CryptMod::ProgressReporter {
    public:
        explicit RemovingProgress(fs::path file) : file_(std::move(file)) {}
        // Every report tries to remove the file. After the first it is already gone, and
        // fs::remove just returns false.
        void Report(std::uint64_t, std::uint64_t) override { fs::remove(file_); }

    private:
        fs::path file_;
    } removing(dir / "tree/b");
    const auto result =
        CryptMod::EncryptFolder(dir / "tree", dir / "tree.tar.age", "", removing, toKey);
    ASSERT_FALSE(result);
    // b was gone when its turn came, so the failure is a read error with ENOENT at b.
    EXPECT_EQ(result.cause(), Cause::ReadSource);
    EXPECT_EQ(result.failure().path, dir / "tree/b");
    EXPECT_EQ(result.failure().error, ENOENT);
    EXPECT_FALSE(fs::exists(dir / "tree.tar.age"));
}

// A folder as deep as a name allows packs, and unpacks here as with age and tar.
TEST_F(FolderCipher, ADeepFolderPacksAndUnpacksBothWays) {
    // 300 levels of "d/" make about 600 bytes of path, beyond the 100-byte name field of a plain
    // tar header.
    fs::path bottom = dir / "tree";
    for (int level = 0; level < 300; ++level) {
        bottom /= "d";
    }
    fs::create_directories(bottom);
    WriteFile(bottom / "leaf", "at the bottom");
    ASSERT_TRUE(CryptMod::EncryptFolder(dir / "tree", dir / "tree.tar.age", "", quiet, toKey));
    ASSERT_TRUE(CryptMod::DecryptToFolder(dir / "tree.tar.age", dir / "out", "", quiet, withKey));
    fs::create_directory(dir / "by-tar");
    Run("age -d -i '" + (dir / "key.txt").string() + "' '" + (dir / "tree.tar.age").string() +
        "' | tar -x -C '" + (dir / "by-tar").string() + "'");
    EXPECT_EQ(Listing(dir / "out"), Listing(dir / "tree"));
    EXPECT_EQ(Listing(dir / "by-tar/tree"), Listing(dir / "tree"));
}

// A link that unpacking would refuse is refused when packing, with the same reason.
TEST_F(FolderCipher, ALinkUnpackingWouldRefuseIsRefusedWhenPacking) {
    const struct {
        const char* name;
        const char* leads;
        Cause cause;
    } cases[] = {
        {"absolute", "/etc/hosts", Cause::FolderLinkOutside},
        {"above the folder it is unpacked into", "../../../elsewhere", Cause::FolderLinkOutside},
        // The packed folder becomes the new folder when unpacked: beside it is outside.
        {"out of the folder packed", "../../elsewhere", Cause::FolderLinkOutside},
        {"up after down", "docs/../run.sh", Cause::FolderLinkClimbsBack},
    };
    for (const auto& c : cases) {
        MakeTree(dir / "tree");
        fs::create_symlink(c.leads, dir / "tree/docs/link");
        const auto result =
            CryptMod::EncryptFolder(dir / "tree", dir / "tree.tar.age", "", quiet, toKey);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.cause(), c.cause) << c.name;
        EXPECT_EQ(result.failure().path, dir / "tree/docs/link") << c.name;
        EXPECT_EQ(result.failure().text, c.leads) << c.name;
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"key.txt", "tree"})) << c.name;
        // MakeTree made a read-only folder, which must be writable again before remove_all.
        MakeWritable(dir / "tree");
        fs::remove_all(dir / "tree");
    }
}

// A name longer than any system takes cannot be unpacked, by tar either: packing refuses
// it before it is stored, with the words unpacking would have.
TEST_F(FolderCipher, ANameTooLongToUnpackIsRefusedWhenPacking) {
    // Made level by level: the whole path is longer than the system takes at once.
    const std::string part(200, 'n');
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(mkdirat(fd, "tree", 0700), 0);
    std::string name = "tree";
    for (int level = 0; level < 21; ++level) {
        // Each round opens the folder just made, relative to the previous descriptor, closes the
        // old descriptor and makes the next 200-byte part inside the new one.
        const int next = openat(fd, level == 0 ? "tree" : part.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
        ASSERT_EQ(mkdirat(fd, part.c_str(), 0700), 0);
        name += "/" + part;
    }
    close(fd);
    // 4 + 21 × 201 = 4225 bytes, plus a terminating byte, is over 4095.
    ASSERT_GT(name.size() + 1, 4095u);
    const auto result =
        CryptMod::EncryptFolder(dir / "tree", dir / "tree.tar.age", "", quiet, toKey);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.cause(), Cause::FolderNameTooLong);
    EXPECT_EQ(result.failure().path, dir / "tree");
    // text holds the too-long name relative to the folder's parent, starting with "tree/".
    EXPECT_EQ(result.failure().text.substr(0, 10), "tree/nnnnn");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"key.txt", "tree"}));
    // The deepest folders first: each path is too long to remove by name.
    RemoveDeep(dir / "tree");
}

TEST_F(FolderCipher, AFileThatChangesWhileItIsPackedFailsThePacking) {
    // Each change is made once: at the first report, which comes while the file is read,
    // or at the report of its last bytes, after they were read.
    constexpr std::uint64_t Size = 4 * 1024 * 1024;
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
        bool afterReading;
        Cause cause;
    } cases[] = {
        {"appended to", [](const fs::path& file) { std::ofstream(file, std::ios::app) << "more"; },
         false, Cause::FolderFileGrew},
        {"cut short", [](const fs::path& file) { fs::resize_file(file, 1024); }, false,
         Cause::FolderFileShrank},
        {"cut after it was read", [](const fs::path& file) { fs::resize_file(file, Size - 1); },
         true, Cause::FolderFileShrank},
        {"written over in place",
         [](const fs::path& file) {
             // Opening for reading and writing overwrites the first three bytes without
             // truncating, so the size stays the same and only a content or time check can catch
             // the change.
             std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << "new";
         },
         false, Cause::FolderFileChanged},
    };
    for (const auto& c : cases) {
        fs::create_directory(dir / "tree");
        WriteFile(dir / "tree/a", SampleBytes(Size));
        // The mtime is set a day back, so any write during packing moves it far enough to notice.
        fs::last_write_time(dir / "tree/a", fs::file_time_type::clock::now() - 24h);
        class ChangingProgress final : public CryptMod::ProgressReporter {
        public:
            ChangingProgress(std::function<void()> change, bool afterReading)
                : change_(std::move(change)), afterReading_(afterReading) {}
            void Report(std::uint64_t, std::uint64_t done) override {
                // Fires once: at the first report, or, with afterReading, at the first report
                // whose done reaches Size.
                if (!changed_ && (!afterReading_ || done >= Size)) {
                    changed_ = true;
                    change_();
                }
            }

        private:
            std::function<void()> change_;
            bool afterReading_;
            bool changed_ = false;
        } changing([&] { c.change(dir / "tree/a"); }, c.afterReading);
        const auto result =
            CryptMod::EncryptFolder(dir / "tree", dir / "tree.tar.age", "", changing, toKey);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.cause(), c.cause) << c.name;
        EXPECT_EQ(result.failure().path, dir / "tree/a") << c.name;
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"key.txt", "tree"})) << c.name;
        fs::remove_all(dir / "tree");
    }
}

// A socket cannot be stored: it is left out, as tar does, and named.
TEST_F(FolderCipher, ASocketIsLeftOutAndNamed) {
    MakeTree(dir / "tree");
    const std::string before = Listing(dir / "tree");
    const fs::path socketPath = dir / "tree/docs/listening";
    const BoundSocket listening(socketPath);
    std::vector<fs::path> leftOut;
    ASSERT_TRUE(
        CryptMod::EncryptFolder(dir / "tree", dir / "tree.tar.age", "", quiet, toKey, &leftOut));
    EXPECT_EQ(leftOut, std::vector<fs::path>{socketPath});
    ASSERT_TRUE(CryptMod::DecryptToFolder(dir / "tree.tar.age", dir / "out", "", quiet, withKey));
    // The restored tree matches the listing taken before the socket existed, so nothing stands in
    // the socket's place.
    EXPECT_EQ(Listing(dir / "out"), before);
}
