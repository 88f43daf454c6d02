/*
 * Checks Terminal's existence tests and file count, and util's wildcard match. Each test gets a
 * fresh temporary folder holding plain files, one with a space in its name, a hidden file, a
 * folder, a hidden folder, a link to a file and a broken link. Every path in a check is joined to
 * that folder.
 */
#include "TestSupport.h"
#include "util/DirectorySearch.h"
#include "util/FileChecks.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class FileChecksTest : public ::testing::Test {
protected:
    FileChecksTest() {
        for (const char* name : {"plain.txt", "a b.txt", ".hidden", "notes.ini"}) {
            WriteFile(dir / name, "x");
        }
        fs::create_directory(dir / "sub");
        fs::create_directory(dir / ".hiddendir");
        fs::create_symlink(dir / "plain.txt", dir / "link.txt");
        fs::create_symlink(dir / "nowhere", dir / "broken");
    }
    TempDir dir;
};

} // namespace

TEST_F(FileChecksTest, ExistenceTable) {
    struct Case {
        std::string path; // below the folder, unless absolute
        bool file;
        // True for folders and for files alike, as the rows for plain files show.
        bool fileOrFolder;
    };
    const Case cases[] = {
        {"plain.txt", true, true},      {"a b.txt", true, true},
        {".hidden", true, true}, // named exactly: found although hidden
        {"sub", false, true},           {".hiddendir", false, true},
        {"link.txt", true, true},       {"broken", false, false},
        {"missing", false, false},      {"*.txt", true, true},
        {"?lain.txt", true, true},      {"*.ini", true, true},
        {"*.none", false, false},       {".hid*", false, false}, // wildcards skip hidden entries
        {"su?", false, true},           {"sub/", false, false},
        {"s*/plain.txt", false, false}, {"no-such-folder/*", false, false},
    };
    for (const Case& c : cases) {
        const QString path = Q(dir / c.path);
        EXPECT_EQ(Terminal::FileExists(path), c.file) << c.path;
        EXPECT_EQ(Terminal::DirExists(path), c.fileOrFolder) << c.path;
    }
    // An empty path is neither a file nor a folder.
    EXPECT_FALSE(Terminal::FileExists(""));
    EXPECT_FALSE(Terminal::DirExists(""));
}

// Under "*", hidden entries, folders and the broken link are left out, while the link to a file is
// counted.
TEST_F(FileChecksTest, CountsRegularFilesThatAreNotHidden) {
    EXPECT_EQ(Terminal::CountFiles(Q(dir / "*.txt")), 3); // plain, "a b", link
    EXPECT_EQ(Terminal::CountFiles(Q(dir / "*")), 4);     // and notes.ini
    EXPECT_EQ(Terminal::CountFiles(Q(dir / "*.none")), 0);
    EXPECT_EQ(Terminal::CountFiles(Q(dir / "plain.txt")), 1);
    EXPECT_EQ(Terminal::CountFiles(Q(dir / "no-such-folder" / "*")), 0);
}

// Only * and ? are special: brackets match themselves, case must agree, and ? needs exactly one
// character.
TEST(Wildcards, MatchStarsAndQuestionMarksOnly) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"*", "anything", true},    {"*", "", true},
        {"*.txt", "a.txt", true},   {"*.txt", "a.txt.bak", false},
        {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYcZ", false},
        {"?", "", false},           {"??", "ab", true},
        {"[ab]", "a", false},       {"[ab]", "[ab]", true},
        {"Ф*л", "Файл", true},      {"*.TXT", "a.txt", false},
    };
    for (const auto& [pattern, name, matches] : cases) {
        EXPECT_EQ(util::MatchesWildcard(QString::fromUtf8(pattern), QString::fromUtf8(name)),
                  matches)
            << pattern << " / " << name;
    }
}
