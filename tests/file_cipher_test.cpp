/*
 * Tests the file encryption and decryption entry points end to end. A fixture runs each direction
 * with target replacement turned on, keeps the last Result and sends every progress report to one
 * RecordingProgress. The cases cover known-answer files, tolerance of line ends, decoding across
 * read-block boundaries, progress stepping, and failure causes with their positions or paths. They
 * also cover same-file detection, long and non-UTF-8 target names, and failure text that never
 * contains the password. Each test works in its own TempDir, so dir.Entries() can show that a
 * failed run left no target or temporary file behind.
 */
#include "TestSupport.h"
#include "cipher/run/FileCipher.h"
#include "cipher/text/FailureText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

using namespace testing_support;
using CryptMod::BlockSize;
using CryptMod::Cause;
using CryptMod::DecryptBlockSize;
using CryptMod::DecryptFile;
using CryptMod::EncryptFile;

namespace {

// Leave to replace an existing target, which most cases here take.
CryptMod::EncryptOptions EncryptReplacing() {
    CryptMod::EncryptOptions options;
    options.files.replaceTarget = true;
    return options;
}
// Decrypt counterpart of EncryptReplacing: the defaults with only replaceTarget changed, so every
// test here can reuse the same target names across rounds.
CryptMod::DecryptOptions DecryptReplacing() {
    CryptMod::DecryptOptions options;
    options.files.replaceTarget = true;
    return options;
}

// Each test gets a fresh TempDir, recorder and Result. Because `last` is overwritten by every
// Encrypt or Decrypt call, checks on cause() or failure() must come right after the run they
// describe.
class FileCipherTest : public ::testing::Test {
protected:
    // Runs one direction, replacing an existing target; what happened is also kept in
    // `last`.
    CryptMod::Result Encrypt(const fs::path& source, const fs::path& target,
                             std::string_view password) {
        // Assigning before returning lets the returned Result be tested in
        // ASSERT_TRUE/ASSERT_FALSE while `last` keeps it for the cause and failure checks that
        // follow.
        return last = EncryptFile(source, target, password, progress, EncryptReplacing());
    }
    CryptMod::Result Decrypt(const fs::path& source, const fs::path& target,
                             std::string_view password) {
        return last = DecryptFile(source, target, password, progress, DecryptReplacing());
    }
    // The last run's failure, for the messages of assertions.
    std::string LastFailure() const {
        // Reads failure() only when the last run failed, and otherwise yields "success". It is
        // streamed into assertion messages so that a mismatch shows the library's own description.
        return last ? "success" : CryptMod::Describe(last.failure());
    }

    TempDir dir;
    // Every run in a test reports into this one recorder. Tests that count reports clear it
    // between runs, and back() always belongs to the latest run.
    RecordingProgress progress;
    CryptMod::Result last;
};

} // namespace

TEST_F(FileCipherTest, EncryptsKnownAnswerFiles) {
    // The extra [1] dimension holds exactly one plain/encrypted pair per row, which the structured
    // binding takes as cases[i][0]; row i uses passwords[i].
    const std::pair<const char*, const char*> cases[][1] = {
        {{"two-bytes.plain", "two-bytes.key-A.txt"}},
        {{"three-zeros.plain", "three-zeros.key-AB.txt"}},
        {{"all-bytes.plain", "all-bytes.key-Ключ-2.txt"}},
    };
    const char* passwords[] = {"A", "AB", "Ключ-2"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [plain, encrypted] = cases[i][0];
        const fs::path target = dir / "out.txt";
        // Each case is checked both ways: the encrypted output must equal the stored file byte for
        // byte, and decrypting it must give back the plain file.
        ASSERT_TRUE(Encrypt(DataFile(plain), target, passwords[i])) << plain;
        EXPECT_EQ(ReadFile(target), ReadFile(DataFile(encrypted))) << plain;
        const fs::path back = dir / "back.bin";
        ASSERT_TRUE(Decrypt(target, back, passwords[i])) << plain;
        EXPECT_EQ(ReadFile(back), ReadFile(DataFile(plain))) << plain;
        // Removing both outputs lets each round start without an existing target.
        fs::remove(target);
        fs::remove(back);
    }
}

TEST_F(FileCipherTest, DecryptsAnyLineEndAndSkipsEmptyLines) {
    for (const char* name : {"two-bytes-empty-lines.key-A.txt", "two-bytes-lf.key-A.txt",
                             "two-bytes-cr.key-A.txt", "two-bytes-no-final-line-end.key-A.txt"}) {
        const fs::path target = dir / "out.bin";
        ASSERT_TRUE(Decrypt(DataFile(name), target, "A")) << name;
        // Every variant must decode to the same two bytes: blank lines, LF only, lone CR and a
        // missing final line end are all accepted.
        EXPECT_EQ(ReadFile(target), std::string("\nA")) << name;
        fs::remove(target);
    }
}

TEST_F(FileCipherTest, RoundTripsSizesAroundTheBlockSize) {
    // The sizes straddle one read block: below it, exactly it, one past it, and several blocks
    // plus a remainder of 7.
    for (std::size_t size : {std::size_t{1}, std::size_t{63}, BlockSize - 1, BlockSize,
                             BlockSize + 1, 3 * BlockSize + 7}) {
        const std::string data = SampleBytes(size, static_cast<std::uint32_t>(size));
        WriteFile(dir / "in.bin", data);
        // The password has spaces and Cyrillic letters, so multibyte characters must pass through
        // both directions unchanged.
        ASSERT_TRUE(Encrypt(dir / "in.bin", dir / "enc.txt", "пароль с пробелом 7"));
        ASSERT_TRUE(Decrypt(dir / "enc.txt", dir / "back.bin", "пароль с пробелом 7"));
        ASSERT_EQ(ReadFile(dir / "back.bin"), data) << size;
    }
}

// The encrypted text of data with its line ends rewritten: "\r\n", "\n" or "\r".
std::string WithLineEnds(const std::string& crlfText, const std::string& lineEnd) {
    // Every CR in crlfText is taken to be followed by LF, as in the encryptor's output here. Each
    // CR LF pair becomes one lineEnd, and all other bytes are copied.
    std::string text;
    text.reserve(crlfText.size());
    for (std::size_t i = 0; i < crlfText.size(); ++i) {
        if (crlfText[i] == '\r') {
            text += lineEnd;
            // Skips the LF that follows the CR. A CR as the very last byte would push i past size,
            // and the loop would simply end.
            ++i; // its LF
        } else {
            text += crlfText[i];
        }
    }
    return text;
}

TEST_F(FileCipherTest, LinesAcrossReadBlocksInEveryLineEndStyle) {
    // The first read takes BlockSize bytes, the next ones DecryptBlockSize. Empty lines
    // in front shift the text one byte at a time, so that the block ends fall on every
    // byte of a line and its line end, and the 64-byte windows of the decode loop move
    // with them. A digit made invalid right at a block end, or early in a block read
    // ahead (where its lines are found on the reader's thread), must name its exact line.
    const std::size_t firstEnd = BlockSize;
    const std::size_t secondEnd = BlockSize + DecryptBlockSize;
    // The data is sized from secondEnd so that the encrypted text runs past the second read block;
    // the assertion below checks that it does.
    const std::string data = SampleBytes(secondEnd / 9 + 500, 11);
    WriteFile(dir / "in", data);
    ASSERT_TRUE(Encrypt(dir / "in", dir / "enc", "block edges"));
    const std::string crlfText = ReadFile(dir / "enc");
    ASSERT_GT(crlfText.size(), secondEnd + 12);
    for (const std::string lineEnd : {"\r\n", "\n", "\r"}) {
        const std::string text = WithLineEnds(crlfText, lineEnd);
        // A prepended empty line is a single byte matching the style's last byte, which is also
        // the byte the line count below counts.
        const char emptyLine = lineEnd == "\r" ? '\r' : '\n';
        for (std::size_t shift = 0; shift < 12; ++shift) {
            const std::string shifted = std::string(shift, emptyLine) + text;
            WriteFile(dir / "shifted", shifted);
            ASSERT_TRUE(Decrypt(dir / "shifted", dir / "back", "block edges")) << shift;
            ASSERT_EQ(ReadFile(dir / "back"), data)
                << "line end " << lineEnd.size() << ", shift " << shift;
            for (const std::size_t blockEnd : {firstEnd, firstEnd + 1000, secondEnd}) {
                // Walks back from the block end to the nearest digit, skipping line-end bytes, so
                // the byte replaced is always inside a line.
                std::size_t bad = blockEnd;
                while (shifted[bad] != '0' && shifted[bad] != '1') {
                    --bad;
                }
                std::string broken = shifted;
                // '2' lies outside the '0'/'1' alphabet of the lines, so that line must fail as
                // NotDigitLine.
                broken[bad] = '2';
                // The expected 1-based line is the shift's empty lines, plus one, plus the line
                // ends in the unshifted text before the bad byte. For example, shift 3 with two
                // line ends before it gives 3 + 1 + 2 = 6. lineEnd.back() counts LF for CRLF and
                // LF, and CR for CR.
                const std::size_t line =
                    shift + 1 +
                    static_cast<std::size_t>(std::count(
                        text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bad - shift),
                        lineEnd.back()));
                WriteFile(dir / "broken", broken);
                ASSERT_FALSE(Decrypt(dir / "broken", dir / "back", "block edges"));
                EXPECT_EQ(last.cause(), Cause::NotDigitLine);
                EXPECT_EQ(last.failure().position, line)
                    << LastFailure() << " line end " << lineEnd.size() << ", shift " << shift;
            }
        }
    }
}

TEST_F(FileCipherTest, EmptySourceGivesEmptyTargetBothWays) {
    WriteFile(dir / "empty", "");
    ASSERT_TRUE(Encrypt(dir / "empty", dir / "enc.txt", "key"));
    EXPECT_EQ(ReadFile(dir / "enc.txt"), "");
    ASSERT_TRUE(Decrypt(dir / "enc.txt", dir / "back", "key"));
    EXPECT_EQ(ReadFile(dir / "back"), "");
    // The last report comes from decrypting and carries a total and a done count of zero.
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.reports.back(), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
}

TEST_F(FileCipherTest, ProgressStepsByHundredthsAndEndsAtTheTotal) {
    // 150 bytes: a step of 2 (1.5 rounds to even), so 75 reports, the last at the end.
    WriteFile(dir / "in", SampleBytes(150));
    ASSERT_TRUE(Encrypt(dir / "in", dir / "enc", "key"));
    ASSERT_EQ(progress.reports.size(), 75U);
    for (std::size_t i = 0; i < 75; ++i) {
        // Report i carries done 2i + 2, so i = 0 gives 2 and i = 74 gives 150, each with a total
        // of 150.
        EXPECT_EQ(progress.reports[i],
                  std::make_pair(std::uint64_t{150}, std::uint64_t{2 * i + 2}));
    }

    // 250 bytes: a step of 2 as well (2.5 rounds to even); 251 bytes: a step of 3, so
    // the last step stops short of the end and a closing report follows.
    progress.reports.clear();
    WriteFile(dir / "in", SampleBytes(251));
    ASSERT_TRUE(Encrypt(dir / "in", dir / "enc3", "key"));
    // With a step of 3, reports fall at 3, 6, … 249, which is 83 of them at indices 0 to 82. The
    // closing report at 251 makes 84.
    ASSERT_EQ(progress.reports.size(), 84U);
    EXPECT_EQ(progress.reports[82].second, 249U);
    EXPECT_EQ(progress.reports.back(), std::make_pair(std::uint64_t{251}, std::uint64_t{251}));

    // 50 bytes: step 0, only the final report.
    progress.reports.clear();
    WriteFile(dir / "small", SampleBytes(50));
    ASSERT_TRUE(Encrypt(dir / "small", dir / "enc2", "key"));
    EXPECT_EQ(progress.reports.size(), 1U);

    // Decryption counts the bytes of the encrypted file and ends exactly there.
    progress.reports.clear();
    // Reads back enc from the first run. From the second report on, each must carry the encrypted
    // file's size as total and a strictly growing done count.
    ASSERT_TRUE(Decrypt(dir / "enc", dir / "back", "key"));
    const auto size = fs::file_size(dir / "enc");
    EXPECT_GE(progress.reports.size(), 90U);
    for (std::size_t i = 1; i < progress.reports.size(); ++i) {
        EXPECT_EQ(progress.reports[i].first, size);
        EXPECT_GT(progress.reports[i].second, progress.reports[i - 1].second);
    }
    EXPECT_EQ(progress.reports.back().second, size);
}

TEST_F(FileCipherTest, NoSizeLimit) {
    // The old 16-bit progress step refused this size and anything larger.
    const std::string data = SampleBytes(3'276'750);
    WriteFile(dir / "big", data);
    ASSERT_TRUE(Encrypt(dir / "big", dir / "big.txt", "key"));
    ASSERT_TRUE(Decrypt(dir / "big.txt", dir / "big.back", "key"));
    EXPECT_EQ(ReadFile(dir / "big.back"), data);
    // Decryption's last report uses the encrypted file's size as its total, not the size of the
    // plain data.
    EXPECT_EQ(progress.reports.back().first, fs::file_size(dir / "big.txt"));
}

TEST_F(FileCipherTest, DecodingFailuresSayWhichLine) {
    struct Case {
        const char* file;
        Cause cause;
        std::uint64_t line;
    };
    // Position is the 1-based line number. Digit lines that decode badly map to WrongPassword,
    // while malformed lines map to NotDigitLine or TruncatedLine.
    const Case cases[] = {
        {"bad-out-of-range.key-A.txt", Cause::WrongPassword, 2},
        {"bad-length-mismatch.key-A.txt", Cause::WrongPassword, 2},
        {"bad-too-short.key-A.txt", Cause::NotDigitLine, 2},
        {"bad-too-long.key-A.txt", Cause::NotDigitLine, 2},
        {"bad-not-digits.key-A.txt", Cause::NotDigitLine, 2},
        {"bad-junk-after-lines.key-A.txt", Cause::NotDigitLine, 3},
        {"bad-junk-without-line-end.key-A.txt", Cause::NotDigitLine, 2},
        {"bad-binary.key-A.txt", Cause::NotDigitLine, 1},
        // Cut short: the password is not to blame.
        {"bad-cut-inside-line.key-A.txt", Cause::TruncatedLine, 2},
    };
    for (const Case& c : cases) {
        // An existing target with known content shows that a failed run leaves it untouched and
        // creates no other entry, such as a temporary file.
        WriteFile(dir / "out", "earlier content");
        ASSERT_FALSE(Decrypt(DataFile(c.file), dir / "out", "A")) << c.file;
        EXPECT_EQ(last.cause(), c.cause) << c.file << ": " << LastFailure();
        EXPECT_EQ(last.failure().position, c.line) << c.file;
        EXPECT_EQ(ReadFile(dir / "out"), "earlier content") << c.file;
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"}) << c.file;
    }
}

TEST_F(FileCipherTest, WrongPasswordThatDecodesInRangeStillSucceeds) {
    // The format has no password check: byte 0 under "A" is 0110110, which under "B"
    // reads as byte 1.
    WriteFile(dir / "zero", std::string(1, '\0'));
    ASSERT_TRUE(Encrypt(dir / "zero", dir / "enc", "A"));
    ASSERT_TRUE(Decrypt(dir / "enc", dir / "back", "B"));
    EXPECT_EQ(ReadFile(dir / "back"), std::string(1, '\1'));
}

TEST_F(FileCipherTest, FileFailuresNameTheCauseNotThePassword) {
    // A valid encrypted file in the test folder gives the cases that need an openable source
    // something to read.
    WriteFile(dir / "enc", ReadFile(DataFile("two-bytes.key-A.txt")));
    fs::create_directory(dir / "folder");
    struct Case {
        fs::path source;
        fs::path target;
        Cause cause;
        fs::path named; // the file the failure names
        int error;
    };
    // Each case gives the expected cause, the path the failure must name and its errno. Both
    // directions are run against every case and must report alike.
    const Case cases[] = {
        {dir / "missing", dir / "out", Cause::OpenSource, dir / "missing", ENOENT},
        {dir / "folder", dir / "out", Cause::SourceIsDir, dir / "folder", EISDIR},
        {dir / "enc", dir / "no-such-folder" / "out", Cause::CreateTarget,
         dir / "no-such-folder" / "out", ENOENT},
        {dir / "enc", dir / "folder", Cause::TargetIsDir, dir / "folder", EISDIR},
    };
    for (const Case& c : cases) {
        for (const bool encrypting : {false, true}) {
            ASSERT_FALSE(encrypting ? Encrypt(c.source, c.target, "A")
                                    : Decrypt(c.source, c.target, "A"));
            EXPECT_EQ(last.cause(), c.cause) << c.target << ": " << LastFailure();
            // None of these may be classed as a decoding failure, which would put the blame on the
            // password.
            EXPECT_FALSE(CryptMod::IsDecodingFailure(last.cause()));
            EXPECT_EQ(last.failure().path, c.named);
            EXPECT_EQ(last.failure().error, c.error) << LastFailure();
        }
    }
    // Only the two prepared entries remain, so no case created a target or a temporary file.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"enc", "folder"}));
}

TEST_F(FileCipherTest, SourceAndTargetTheSameFileFailBeforeTouchingIt) {
    const std::string original = SampleBytes(1000);
    WriteFile(dir / "data", original);
    fs::create_symlink(dir / "data", dir / "link");
    fs::create_hard_link(dir / "data", dir / "hard");
    // The same file is reached four ways: its own path, a symlink, a hard link and a path with a
    // "." part. Every one must be refused while the data stays unchanged.
    for (const fs::path& target : {dir / "data", dir / "link", dir / "hard", dir / "." / "data"}) {
        ASSERT_FALSE(Encrypt(dir / "data", target, "password")) << target;
        EXPECT_EQ(last.cause(), Cause::SameFile);
        ASSERT_FALSE(Decrypt(dir / "data", target, "password")) << target;
        EXPECT_EQ(last.cause(), Cause::SameFile);
        EXPECT_EQ(ReadFile(dir / "data"), original);
    }
    // No temporary file is left beside the three prepared entries.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"data", "hard", "link"}));
}

TEST_F(FileCipherTest, SuccessfulRunReplacesTheTarget) {
    // A much longer existing target shows that it is replaced as a whole and not overwritten in
    // place with leftover bytes.
    WriteFile(dir / "out", std::string(10000, 'x'));
    ASSERT_TRUE(Encrypt(DataFile("two-bytes.plain"), dir / "out", "A"));
    EXPECT_EQ(ReadFile(dir / "out"), ReadFile(DataFile("two-bytes.key-A.txt")));
}

TEST_F(FileCipherTest, PasswordProblemsFailBeforeAnyFileIsCreated) {
    struct Case {
        const char* password;
        Cause cause;
        std::uint64_t position;
    };
    // The position is 0 for an empty password. For the bad character it is 5, which places it
    // after the four Cyrillic letters, counting characters from 1 rather than bytes.
    const Case cases[] = {
        {"", Cause::EmptyPassword, 0},
        {"ключ中", Cause::PasswordChar, 5},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(Encrypt(DataFile("two-bytes.plain"), dir / "out", c.password));
        EXPECT_EQ(last.cause(), c.cause);
        EXPECT_EQ(last.failure().position, c.position);
        ASSERT_FALSE(Decrypt(DataFile("two-bytes.key-A.txt"), dir / "out", c.password));
        EXPECT_EQ(last.cause(), c.cause);
        EXPECT_EQ(last.failure().position, c.position);
    }
    // Neither direction created a target for either password.
    EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(FileCipherTest, LongTargetNames) {
    // A new target may use the longest name the file system allows, and so may one that
    // is replaced: the visible temporary name is shortened to fit.
    for (const bool named : {false, true}) {
        // The guard lasts one round, so each route writes its own 255-byte name, first of 'u' and
        // then of 'n'.
        const NamedTemporaryOnly route(named);
        const std::string longest(255, named ? 'n' : 'u');
        ASSERT_TRUE(Encrypt(DataFile("two-bytes.plain"), dir / longest, "A")) << LastFailure();
        // The second encryption replaces the first at the longest name, and the contents must be
        // the new file's.
        ASSERT_TRUE(Encrypt(DataFile("all-bytes.plain"), dir / longest, "Ключ-2")) << LastFailure();
        EXPECT_EQ(ReadFile(dir / longest), ReadFile(DataFile("all-bytes.key-Ключ-2.txt")));
    }
    // Two targets, one per route, and no temporary name left behind.
    EXPECT_EQ(dir.Entries().size(), 2U);
    // One byte more fails at once, before anything is read.
    const std::string tooLong(256, 'o');
    progress.reports.clear();
    ASSERT_FALSE(Encrypt(DataFile("two-bytes.plain"), dir / tooLong, "A"));
    EXPECT_EQ(last.cause(), Cause::CreateTarget);
    EXPECT_EQ(last.failure().error, ENAMETOOLONG);
    EXPECT_TRUE(progress.reports.empty());
    EXPECT_EQ(dir.Entries().size(), 2U);
}

TEST_F(FileCipherTest, TargetNameThatIsNotUtf8IsWrittenUnderExactlyThatName) {
    // The 0xff byte makes the name invalid UTF-8, and the single entry must carry exactly that
    // byte.
    const fs::path odd = dir / "bad\xff-name";
    ASSERT_TRUE(Encrypt(DataFile("two-bytes.plain"), odd, "A"));
    EXPECT_EQ(ReadFile(odd), ReadFile(DataFile("two-bytes.key-A.txt")));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bad\xff-name"});
}

TEST_F(FileCipherTest, FailureMessagesNeverShowThePassword) {
    const std::string password = "Секретное-Слово-77";
    WriteFile(dir / "in", SampleBytes(1000));
    fs::create_directory(dir / "folder");
    // Every kind of failure with the same distinctive password.
    std::vector<CryptMod::Result> results = {
        EncryptFile(dir / "missing", dir / "out", password, progress),
        EncryptFile(dir / "in", dir / "folder", password, progress),
        EncryptFile(dir / "in", dir / "in", password, progress),
        EncryptFile(dir / "in", dir / "out", password + "中", progress)};
    // Decoding failures join the file and password failures, all using the same password.
    for (const char* bad : {"bad-out-of-range.key-A.txt", "bad-not-digits.key-A.txt",
                            "bad-cut-inside-line.key-A.txt", "bad-binary.key-A.txt"}) {
        results.push_back(DecryptFile(DataFile(bad), dir / "out", password, progress));
    }
    for (const CryptMod::Result& result : results) {
        ASSERT_FALSE(result);
        // Every failure is rendered as both operations, as a message and as a line, and no
        // rendering may contain either word of the password.
        for (const auto operation : {CryptMod::Operation::Encrypt, CryptMod::Operation::Decrypt}) {
            const std::string text =
                CryptMod::RunFailureMessage(operation, result.failure(), "\n\n") +
                CryptMod::RunFailureLine(operation, result.failure());
            EXPECT_EQ(text.find("Секретное"), std::string::npos) << text;
            EXPECT_EQ(text.find("Слово"), std::string::npos) << text;
        }
    }
}
