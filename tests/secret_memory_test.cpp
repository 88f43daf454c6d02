// No copy of a password stays in memory once the code that used it is done: the
// engine's runs in both formats and each way velmora-cli takes a password in.
#include "SecretTrace.h"
#include "TestSupport.h"

#include "app/cli/PasswordInput.h"
#include "cipher/Batch.h"
#include "cipher/FileCipher.h"
#include "cipher/FolderCipher.h"
#include "cipher/age/KeyFile.h"
#include "cipher/age/PassphraseHeader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

using namespace testing_support;

namespace {

void WriteSecretFile(const fs::path& path, const CryptMod::SecretText& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.str().data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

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
    ASSERT_FALSE(password.FoundInMemory());
    CryptMod::EncryptOptions encrypt;
    encrypt.format = GetParam().format;
    encrypt.workFactor = 10;
    const CryptMod::DecryptOptions decrypt;
    RecordingProgress progress;
    {
        const CryptMod::SecretText clear = password.Reveal();
        ASSERT_TRUE(
            CryptMod::EncryptFile(dir / "plain", dir / "sealed", clear.view(), progress, encrypt));
        ASSERT_TRUE(password.FoundInMemory()); // the scan sees a copy that is there
    }
    EXPECT_FALSE(password.FoundInMemory()) << "after encrypting";
    {
        const CryptMod::SecretText clear = password.Reveal();
        ASSERT_TRUE(
            CryptMod::DecryptFile(dir / "sealed", dir / "back", clear.view(), progress, decrypt));
    }
    EXPECT_FALSE(password.FoundInMemory()) << "after decrypting";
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
        ASSERT_TRUE(CryptMod::EncryptFolder(dir / "tree", dir / "tree.tar.age", clear.view(),
                                            progress, encrypt));
        ASSERT_TRUE(CryptMod::DecryptToFolder(dir / "tree.tar.age", dir / "copy", clear.view(),
                                              progress, {}));
        ASSERT_TRUE(password.FoundInMemory()); // the scan sees a copy that is there
    }
    EXPECT_FALSE(password.FoundInMemory()) << "after a folder each way";
    class Quiet final : public CryptMod::BatchProgress {
        void ItemStarted(std::size_t, std::size_t, const CryptMod::BatchItem&) override {}
        void Report(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) override {}
        void ItemFinished(std::size_t, const CryptMod::BatchOutcome&) override {}
    } quiet;
    fs::create_directory(dir / "out");
    {
        const CryptMod::SecretText clear = password.Reveal();
        // Digit lines: the two files' runs go on side by side.
        const auto result =
            CryptMod::RunBatch(CryptMod::ItemsInto({dir / "tree/a", dir / "tree/b"}, dir / "out",
                                                   CryptMod::BatchOperation::Encrypt,
                                                   CryptMod::FileFormat::DigitLines),
                               clear.view(), {}, {}, quiet);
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
        header.emplace(fileKey, clear.view(), 10, std::string(16, 'n'), nullptr);
    }
    std::string prefix;
    ASSERT_FALSE(header->Take(prefix));
    EXPECT_EQ(prefix.size(), header->Size());
    EXPECT_FALSE(password.FoundInMemory()) << "with the header still held";
}

INSTANTIATE_TEST_SUITE_P(Formats, EngineLeavesNoPassword,
                         testing::Values(EngineCase{"DigitLines", CryptMod::FileFormat::DigitLines},
                                         EngineCase{"Age", CryptMod::FileFormat::Age}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordFileLeavesNoPassword, WhenReadAndDropped) {
    TempDir dir;
    const TracedPassword password(300, 2);
    {
        CryptMod::SecretText clear = password.Reveal();
        clear.str().insert(0, "\xEF\xBB\xBF"); // a BOM, taken off on reading
        clear.str().append("\r\nsecond line\n");
        WriteSecretFile(dir / "password", clear);
    }
    ASSERT_FALSE(password.FoundInMemory());
    {
        std::string error;
        const auto read = cli::ReadPasswordFile(dir / "password", error);
        ASSERT_TRUE(read.has_value()) << error;
        EXPECT_TRUE(*read == password.Reveal().view());
    }
    EXPECT_FALSE(password.FoundInMemory());
}

// The secret key line of an identity file, as written and in lower case, kept masked.
std::pair<TracedPassword, TracedPassword> TracedSecretKey(const fs::path& keyFile) {
    CryptMod::SecretText text;
    text.str().resize(4096);
    const int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd < 0 ? -1 : ::read(fd, text.str().data(), text.size());
    if (fd >= 0) {
        ::close(fd);
    }
    text.str().resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    const std::size_t start = text.view().find("AGE-SECRET-KEY-1");
    if (start == std::string_view::npos) {
        throw std::runtime_error("no secret key in the file");
    }
    const std::string_view line = text.view().substr(start, text.view().find('\n', start) - start);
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
    ASSERT_TRUE(CryptMod::age::WriteNewIdentity(dir / "key.txt", [&](const std::string& shown) {
        recipient = shown;
        return 0;
    }));
    const auto [written, lower] = TracedSecretKey(dir / "key.txt");
    EXPECT_FALSE(written.FoundInMemory()) << "after keygen";
    EXPECT_FALSE(lower.FoundInMemory()) << "after keygen, in lower case";

    CryptMod::EncryptOptions encrypt;
    encrypt.format = CryptMod::FileFormat::Age;
    encrypt.recipients = {recipient};
    CryptMod::DecryptOptions decrypt;
    decrypt.identityFiles = {dir / "key.txt"};
    RecordingProgress progress;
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
    const TracedPassword body = [] {
        CryptMod::SecretText text;
        text.str().resize(4096);
        const int fd = ::open(DataFile("age/ssh-ed25519.key").c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = fd < 0 ? -1 : ::read(fd, text.str().data(), text.size());
        if (fd >= 0) {
            ::close(fd);
        }
        text.str().resize(got < 0 ? 0 : static_cast<std::size_t>(got));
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

} // namespace
