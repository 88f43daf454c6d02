// No copy of a password stays in memory once the code that used it is done: the
// engine's runs in both formats and each way velmora-cli takes a password in.
#include "ProcessSupport.h"
#include "SecretTrace.h"
#include "TestSupport.h"

#include "app/cli/PasswordInput.h"
#include "cipher/age/Base64.h"
#include "cipher/age/KeyFile.h"
#include "cipher/age/PassphraseHeader.h"
#include "cipher/age/SshWire.h"
#include "cipher/jobs/Batch.h"
#include "cipher/run/FileCipher.h"
#include "cipher/run/FolderCipher.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fcntl.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// Writes the secret straight from the SecretText's own storage through a raw descriptor, so no
// extra string copy is made, and creates the file with mode 0600. An ASSERT failing here returns
// from this helper only.
void WriteSecretFile(const fs::path& path, const CryptMod::SecretText& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.str().data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

// The name becomes the suffix of each instantiated test's name.
struct EngineCase {
    const char* name;
    CryptMod::FileFormat format;
};

class EngineLeavesNoPassword : public testing::TestWithParam<EngineCase> {};

TEST_P(EngineLeavesNoPassword, AfterEachRun) {
    TempDir dir;
    WriteFile(dir / "plain", SampleBytes(200 * 1024));
    // Longer than any string keeps inside itself, and of a size few other blocks have,
    // so that a copy left in freed memory is not soon overwritten by chance.
    const TracedPassword password(300);
    // A baseline: before anything is revealed, no copy may be found.
    ASSERT_FALSE(password.FoundInMemory());
    CryptMod::EncryptOptions encrypt;
    encrypt.format = GetParam().format;
    encrypt.workFactor = 10;
    const CryptMod::DecryptOptions decrypt;
    RecordingProgress progress;
    {
        // The revealed copy lives only inside this block. The check after the block passes only if
        // this copy's destructor and every buffer the engine used leave nothing behind.
        const CryptMod::SecretText clear = password.Reveal();
        ASSERT_TRUE(
            CryptMod::EncryptFile(dir / "plain", dir / "sealed", clear.view(), progress, encrypt));
        // A positive check: it proves the scan finds a copy that is known to be present, so the
        // later negative checks mean something.
        ASSERT_TRUE(password.FoundInMemory()); // the scan sees a copy that is there
    }
    EXPECT_FALSE(password.FoundInMemory()) << "after encrypting";
    {
        const CryptMod::SecretText clear = password.Reveal();
        ASSERT_TRUE(
            CryptMod::DecryptFile(dir / "sealed", dir / "back", clear.view(), progress, decrypt));
    }
    EXPECT_FALSE(password.FoundInMemory()) << "after decrypting";
    // The round trip must also give back the original bytes.
    EXPECT_EQ(ReadFile(dir / "back"), ReadFile(dir / "plain"));
}

// A file written with a passphrase gets its header after the payload: the passphrase's
// copy that scrypt's thread works with must go once the stanza is made, not then.
TEST(FoldersAndBatchesLeaveNoPassword, AfterEachRun) {
    TempDir dir;
    fs::create_directory(dir / "tree");
    WriteFile(dir / "tree/a", SampleBytes(200 * 1024));
    WriteFile(dir / "tree/b", SampleBytes(70 * 1024, 2));
    const TracedPassword password(300);
    CryptMod::EncryptOptions encrypt;
    encrypt.format = CryptMod::FileFormat::Age;
    encrypt.workFactor = 10;
    RecordingProgress progress;
    {
        const CryptMod::SecretText clear = password.Reveal();
        // One folder is encrypted and then decrypted with a single revealed copy; the check
        // follows only once that copy is gone.
        ASSERT_TRUE(CryptMod::EncryptFolder(dir / "tree", dir / "tree.tar.age", clear.view(),
                                            progress, encrypt));
        ASSERT_TRUE(CryptMod::DecryptToFolder(dir / "tree.tar.age", dir / "copy", clear.view(),
                                              progress, {}));
        ASSERT_TRUE(password.FoundInMemory()); // the scan sees a copy that is there
    }
    EXPECT_FALSE(password.FoundInMemory()) << "after a folder each way";
    // A batch progress that ignores every report, since only memory is under test here.
    class Quiet final : public CryptMod::BatchProgress {
        void ItemStarted(std::size_t, std::size_t, const CryptMod::BatchItem&) override {}
        void Report(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) override {}
        void ItemFinished(std::size_t, const CryptMod::BatchOutcome&) override {}
    } quiet;
    fs::create_directory(dir / "out");
    {
        const CryptMod::SecretText clear = password.Reveal();
        // Digit lines: the two files' runs go on side by side.
        const auto result = CryptMod::RunBatch(
            CryptMod::ItemsInto({dir / "tree/a", dir / "tree/b"}, dir / "out",
                                CryptMod::Operation::Encrypt, CryptMod::FileFormat::DigitLines),
            clear.view(), {}, {}, quiet);
        // Both items must finish, so the check that follows covers two complete runs.
        ASSERT_EQ(result.Done(), 2u);
    }
    EXPECT_FALSE(password.FoundInMemory()) << "after a batch";
}

TEST(PassphraseHeaderLeavesNoPassword, OnceTheStanzaIsMade) {
    const TracedPassword password(300, 2);
    const CryptMod::age::FileKey fileKey;
    std::optional<CryptMod::age::PassphraseHeader> header;
    {
        const CryptMod::SecretText clear = password.Reveal();
        // The header is built while the clear copy exists, and the check below runs after the copy
        // is gone but with the header object still alive.
        header.emplace(fileKey, clear.view(), 10, std::string(16, 'n'), nullptr);
    }
    std::string prefix;
    ASSERT_FALSE(header->Take(prefix));
    // Take hands out the whole prefix, whose length must equal the size the header reports.
    EXPECT_EQ(prefix.size(), header->Size());
    EXPECT_FALSE(password.FoundInMemory()) << "with the header still held";
}

// The name lambda gives each instance its format's name, e.g.
// Formats/EngineLeavesNoPassword.AfterEachRun/Age.
INSTANTIATE_TEST_SUITE_P(Formats, EngineLeavesNoPassword,
                         testing::Values(EngineCase{"DigitLines", CryptMod::FileFormat::DigitLines},
                                         EngineCase{"Age", CryptMod::FileFormat::Age}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordFileLeavesNoPassword, WhenReadAndDropped) {
    TempDir dir;
    const TracedPassword password(300, 2);
    {
        CryptMod::SecretText clear = password.Reveal();
        // The file holds a BOM, the password, a CRLF and a second line. The equality check below
        // shows that the reader removes the BOM and keeps only the first line.
        clear.str().insert(0, "\xEF\xBB\xBF"); // a BOM, taken off on reading
        clear.str().append("\r\nsecond line\n");
        WriteSecretFile(dir / "password", clear);
    }
    // Once the written copy is gone, nothing is left in this process; the file's contents exist
    // only on disk.
    ASSERT_FALSE(password.FoundInMemory());
    {
        const auto read = cli::ReadPasswordFile(dir / "password");
        // On refusal the message shows the reason it gave.
        ASSERT_TRUE(read) << read.refusal().line;
        // The revealed copy here is a temporary destroyed at the end of the full expression, so it
        // does not outlive the block either.
        EXPECT_TRUE(*read == password.Reveal().view());
    }
    EXPECT_FALSE(password.FoundInMemory());
}

// The secret key line of an identity file, as written and in lower case, kept masked.
std::pair<TracedPassword, TracedPassword> TracedSecretKey(const fs::path& keyFile) {
    // The file is read into a 4096-byte SecretText so its contents sit only in a buffer of that
    // type.
    CryptMod::SecretText text;
    text.str().resize(4096);
    const int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC);
    // got is -1 when the file cannot be opened, and the resize below then empties the text, so the
    // search fails and the helper throws.
    const ssize_t got = fd < 0 ? -1 : ::read(fd, text.str().data(), text.size());
    if (fd >= 0) {
        ::close(fd);
    }
    text.str().resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    const std::size_t start = text.view().find("AGE-SECRET-KEY-1");
    if (start == std::string_view::npos) {
        throw std::runtime_error("no secret key in the file");
    }
    // When the key line has no newline, find returns npos and the length npos - start is clamped
    // by substr to the end of the text.
    const std::string_view line = text.view().substr(start, text.view().find('\n', start) - start);
    // A lower-cased copy is traced too, so a copy of the key in either case counts as left behind.
    CryptMod::SecretText lower(line);
    for (char& c : lower.str()) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return {TracedPassword::Of(line), TracedPassword::Of(lower.view())};
}

TEST(KeysLeaveNoSecretKey, AfterKeygenAndAfterDecryptingWithTheKey) {
    TempDir dir;
    WriteFile(dir / "plain", SampleBytes(100 * 1024));
    std::string recipient;
    // The callback receives the recipient shown after keygen, and the encryption below uses it.
    ASSERT_TRUE(CryptMod::age::WriteNewIdentity(dir / "key.txt", [&](const std::string& shown) {
        recipient = shown;
        return 0;
    }));
    // The key is traced only after keygen returns, from the file it wrote, so the checks cover
    // whatever keygen left in memory.
    const auto [written, lower] = TracedSecretKey(dir / "key.txt");
    EXPECT_FALSE(written.FoundInMemory()) << "after keygen";
    EXPECT_FALSE(lower.FoundInMemory()) << "after keygen, in lower case";

    CryptMod::EncryptOptions encrypt;
    encrypt.format = CryptMod::FileFormat::Age;
    encrypt.recipients = {recipient};
    CryptMod::DecryptOptions decrypt;
    decrypt.identityFiles = {dir / "key.txt"};
    RecordingProgress progress;
    // The empty password works because the file is sealed to the recipient, not with a passphrase.
    ASSERT_TRUE(CryptMod::EncryptFile(dir / "plain", dir / "sealed", "", progress, encrypt));
    ASSERT_TRUE(CryptMod::DecryptFile(dir / "sealed", dir / "back", "", progress, decrypt));
    EXPECT_EQ(ReadFile(dir / "back"), ReadFile(dir / "plain"));
    EXPECT_FALSE(written.FoundInMemory()) << "after decrypting";
    EXPECT_FALSE(lower.FoundInMemory()) << "after decrypting, in lower case";
}

TEST(KeysLeaveNoSecretKey, ProtectedKeyFilesLeaveNoPassphraseBehind) {
    TempDir dir;
    WriteFile(dir / "plain", SampleBytes(100 * 1024));
    const TracedPassword passphrase(300, 7);
    std::string recipient;
    {
        const CryptMod::SecretText revealed = passphrase.Reveal();
        CryptMod::age::NewIdentityOptions options;
        // The options hold a pointer to the revealed copy, which stays alive for the whole keygen
        // call.
        options.passphrase = &revealed;
        ASSERT_TRUE(CryptMod::age::WriteNewIdentity(
            dir / "key.age",
            [&](const std::string& shown) {
                recipient = shown;
                return 0;
            },
            options));
    }
    EXPECT_FALSE(passphrase.FoundInMemory()) << "after keygen";

    CryptMod::EncryptOptions encrypt;
    encrypt.format = CryptMod::FileFormat::Age;
    encrypt.recipients = {recipient};
    CryptMod::DecryptOptions decrypt;
    decrypt.identityFiles = {dir / "key.age"};
    // Called when a protected identity file needs its passphrase; it fills out with a fresh
    // revealed copy, which the engine then owns and must wipe.
    decrypt.identityPassphrase = [&](const fs::path&, CryptMod::SecretText& out) {
        out = passphrase.Reveal();
        return true;
    };
    RecordingProgress progress;
    ASSERT_TRUE(CryptMod::EncryptFile(dir / "plain", dir / "sealed", "", progress, encrypt));
    ASSERT_TRUE(CryptMod::DecryptFile(dir / "sealed", dir / "back", "", progress, decrypt));
    EXPECT_EQ(ReadFile(dir / "back"), ReadFile(dir / "plain"));
    EXPECT_FALSE(passphrase.FoundInMemory()) << "after decrypting";
}

// The private key file's text (its base64 lines) is read, handed to libssh and parsed
// in buffers that are wiped.
TEST(KeysLeaveNoSecretKey, SshKeyFilesLeaveNoCopyOfTheKey) {
    TempDir dir;
    // The traced body is the key file's text between its first line and "-----END", newlines
    // included.
    const TracedPassword body = [] {
        CryptMod::SecretText text;
        text.str().resize(4096);
        const int fd = ::open(DataFile("age/ssh-ed25519.key").c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = fd < 0 ? -1 : ::read(fd, text.str().data(), text.size());
        if (fd >= 0) {
            ::close(fd);
        }
        text.str().resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        // find returns the first newline, and + 1 skips past it to the first base64 line.
        const std::size_t begin = text.view().find('\n') + 1;
        return TracedPassword::Of(text.view().substr(begin, text.view().rfind("-----END") - begin));
    }();
    WriteFile(dir / "plain", SampleBytes(1000));
    CryptMod::EncryptOptions encrypt;
    encrypt.format = CryptMod::FileFormat::Age;
    const std::string publicLine = ReadFile(DataFile("age/ssh-ed25519.key.pub"));
    encrypt.recipients = {publicLine.substr(0, publicLine.find('\n'))};
    CryptMod::DecryptOptions decrypt;
    decrypt.identityFiles = {DataFile("age/ssh-ed25519.key")};
    RecordingProgress progress;
    ASSERT_TRUE(CryptMod::EncryptFile(dir / "plain", dir / "sealed", "", progress, encrypt));
    ASSERT_TRUE(CryptMod::DecryptFile(dir / "sealed", dir / "back", "", progress, decrypt));
    EXPECT_FALSE(body.FoundInMemory()) << "after decrypting";
}

// The private exponent of an unprotected RSA key in OpenSSH's own format, read in
// buffers that are wiped.
TracedPassword PrivateExponent(const fs::path& keyFile) {
    // An 8192-byte buffer holds the whole RSA key file in a SecretText.
    CryptMod::SecretText text;
    text.str().resize(8192);
    const int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd < 0 ? -1 : ::read(fd, text.str().data(), text.size());
    if (fd >= 0) {
        ::close(fd);
    }
    text.str().resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    CryptMod::SecretText encoded;
    const std::size_t begin = text.view().find('\n') + 1;
    // The base64 lines are joined without their newlines before decoding.
    for (const char c : text.view().substr(begin, text.view().rfind("-----END") - begin)) {
        if (c != '\n') {
            encoded.str() += c;
        }
    }
    CryptMod::SecretText blob;
    // The buffer is sized to the encoded length, which is more than enough because decoding yields
    // about three bytes for every four characters.
    blob.str().resize(encoded.size());
    const std::ptrdiff_t size = CryptMod::age::DecodePaddedBase64(
        encoded.view(), reinterpret_cast<unsigned char*>(blob.str().data()), blob.size());
    // A negative result leaves the blob empty, so the read chain below fails and the helper
    // throws.
    blob.str().resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    // The magic, cipher, KDF and its options, the number of keys, the public key; then
    // in the section two check numbers, the type, n, e and d.
    CryptMod::age::WireReader reader(blob.bytes(), blob.size());
    std::string_view field;
    std::uint32_t number = 0;
    // The 15 skipped bytes are the "openssh-key-v1" magic with its terminating zero byte. Then
    // come the cipher name, KDF name, KDF options, key count and public key. The last ReadString
    // leaves the private section in field, and the comma expression only re-aims reader past the
    // magic.
    const bool read = blob.size() > 15 && (reader = {blob.bytes() + 15, blob.size() - 15}, true) &&
                      reader.ReadString(field) && reader.ReadString(field) &&
                      reader.ReadString(field) && reader.ReadUint32(number) &&
                      reader.ReadString(field) && reader.ReadString(field);
    // Reads inside the private section, which is the last string read into field.
    CryptMod::age::WireReader section(CryptMod::age::WireBytes(field), field.size());
    // After two check numbers, the type must be ssh-rsa; then n, e and d follow, so field ends as
    // d.
    if (!read || !section.ReadUint32(number) || !section.ReadUint32(number) ||
        !section.ReadString(field) || field != "ssh-rsa" || !section.ReadString(field) ||
        !section.ReadString(field) || !section.ReadString(field)) {
        throw std::runtime_error("not an unprotected RSA key");
    }
    return TracedPassword::Of(field);
}

// ssh-keygen protects the key with the passphrase in a process of its own: its argument
// list is made after the fork, so this process keeps no copy in the clear.
void ProtectWith(const fs::path& keyFile, const TracedPassword& passphrase) {
    // Only the child reveals the passphrase, after fork, so the parent process never holds a clear
    // copy for this step.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Output goes to /dev/null to keep the test log quiet.
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(quiet, STDOUT_FILENO);
        const CryptMod::SecretText clear = passphrase.Reveal();
        ::execl("/usr/bin/ssh-keygen", "ssh-keygen", "-q", "-p", "-P", "", "-N",
                clear.str().c_str(), "-f", keyFile.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The parent requires a normal exit with status 0, so the key is known to be protected before
    // the test goes on.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A protected RSA key in OpenSSH's own format: neither its passphrase nor the private
// exponent its decrypted section holds stays behind once the file is decrypted.
TEST(KeysLeaveNoSecretKey, ProtectedOpensshKeyLeavesNoPassphraseNorKey) {
    TempDir dir;
    const fs::path key = dir / "id_rsa";
    // Makes an unprotected 2048-bit RSA key with the comment "test", which is read in the clear
    // before it is protected.
    ASSERT_EQ(RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", "rsa", "-b", "2048", "-N", "", "-C",
                          "test", "-f", key.string()})
                  .exitCode,
              0);
    // The exponent is taken while the key is still unprotected, because afterwards the file holds
    // it only in encrypted form.
    const TracedPassword exponent = PrivateExponent(key);
    {
        const CryptMod::SecretText clear = exponent.Reveal();
        ASSERT_TRUE(exponent.FoundInMemory()); // the scan sees a copy that is there
    }
    ASSERT_FALSE(exponent.FoundInMemory());
    const TracedPassword passphrase(300, 5);
    ProtectWith(key, passphrase);

    WriteFile(dir / "plain", SampleBytes(1000));
    CryptMod::EncryptOptions encrypt;
    encrypt.format = CryptMod::FileFormat::Age;
    const std::string publicLine = ReadFile(key.string() + ".pub");
    // The public line is cut just before its " test" comment.
    encrypt.recipients = {publicLine.substr(0, publicLine.find(" test"))};
    CryptMod::DecryptOptions decrypt;
    decrypt.identityFiles = {key};
    int asked = 0;
    decrypt.identityPassphrase = [&](const fs::path&, CryptMod::SecretText& out) {
        ++asked;
        out = passphrase.Reveal();
        return true;
    };
    RecordingProgress progress;
    ASSERT_TRUE(CryptMod::EncryptFile(dir / "plain", dir / "sealed", "", progress, encrypt));
    ASSERT_TRUE(CryptMod::DecryptFile(dir / "sealed", dir / "back", "", progress, decrypt));
    // Exactly one request shows the passphrase was asked for only once during the whole run.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadFile(dir / "back"), ReadFile(dir / "plain"));
    EXPECT_FALSE(passphrase.FoundInMemory()) << "after decrypting";
    // The private exponent comes into being only when the engine decrypts the key's section, so
    // this checks the engine's own buffers.
    EXPECT_FALSE(exponent.FoundInMemory()) << "after decrypting";
}

} // namespace
