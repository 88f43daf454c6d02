// However a run ends early, stopped at any point or failing late in the file, the target
// stays as it was and no other file appears: for digit lines, age with a key and age with
// a passphrase, both directions, through either kind of temporary file.
#include "TestSupport.h"
#include "cipher/age/AgeKeys.h"
#include "cipher/run/FileCipher.h"
#include "cipher/text/FailureText.h"

#include <gtest/gtest.h>

#include <random>

using namespace testing_support;
using CryptMod::DecryptOptions;
using CryptMod::EncryptOptions;
using CryptMod::Result;

namespace {

enum class Route { DigitLines, AgeKey, AgePassphrase };

class RunEndsEarly : public ::testing::TestWithParam<Route> {
protected:
    RunEndsEarly() {
        const auto identity = CryptMod::age::GenerateIdentity();
        recipient_ = identity.recipient;
        WriteFile(dir / "key.txt", std::string(CryptMod::age::IdentityFileText(identity).view()));
        // Several read blocks of either format, and chunks of age.
        WriteFile(dir / "in", SampleBytes(4 * CryptMod::BlockSize + 123, 9));
        NullProgress quiet;
        const Result made = Encrypt(dir / "enc", quiet);
        EXPECT_TRUE(made) << (made ? "" : CryptMod::Describe(made.failure()));
        WriteFile(dir / "out", "earlier result");
    }

    Result Encrypt(const fs::path& target, CryptMod::ProgressReporter& progress) const {
        EncryptOptions options;
        options.files.replaceTarget = true;
        if (GetParam() != Route::DigitLines) {
            options.format = CryptMod::FileFormat::Age;
            options.workFactor = 12;
        }
        if (GetParam() == Route::AgeKey) {
            options.recipients = {recipient_};
        }
        return CryptMod::EncryptFile(dir / "in", target, Password(), progress, options);
    }
    Result Decrypt(const fs::path& source, CryptMod::ProgressReporter& progress) const {
        DecryptOptions options;
        options.files.replaceTarget = true;
        if (GetParam() == Route::AgeKey) {
            options.identityFiles = {dir / "key.txt"};
        }
        return CryptMod::DecryptFile(source, dir / "out", Password(), progress, options);
    }
    std::string_view Password() const { return GetParam() == Route::AgeKey ? "" : "пароль 7"; }

    void ExpectTargetAsItWas(const std::string& what) const {
        EXPECT_EQ(ReadFile(dir / "out"), "earlier result") << what;
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"enc", "in", "key.txt", "out"})) << what;
    }

    using NullProgress = CryptMod::NullProgress;
    TempDir dir;

private:
    std::string recipient_;
};

} // namespace

TEST_P(RunEndsEarly, AStopAtAnyPointKeepsTheTarget) {
    std::mt19937 random(7);
    for (int round = 0; round < 8; ++round) {
        const std::size_t stopAfter = round == 0 ? 1 : 1 + random() % 99;
        const bool encrypting = round % 2 == 0;
        // Both kinds of temporary file, the unnamed one and the visible one.
        const NamedTemporaryOnly named(round % 4 < 2);
        RecordingProgress stopping(stopAfter);
        const Result result =
            encrypting ? Encrypt(dir / "out", stopping) : Decrypt(dir / "enc", stopping);
        const std::string what =
            (encrypting ? "encrypting, stop after " : "decrypting, stop after ") +
            std::to_string(stopAfter);
        EXPECT_TRUE(result.Stopped()) << what;
        EXPECT_EQ(stopping.reports.size(), stopAfter) << what;
        ExpectTargetAsItWas(what);
    }
}

TEST_P(RunEndsEarly, AFailureLateInTheFileKeepsTheTarget) {
    // Most of the result has been written when the end of the file turns out bad: a
    // line that is no digit line, or a last chunk that fails authentication.
    std::string damaged = ReadFile(dir / "enc");
    if (GetParam() == Route::DigitLines) {
        damaged += "2\r\n";
    } else {
        damaged[damaged.size() - 5] ^= 0x01;
    }
    WriteFile(dir / "damaged", damaged);
    for (const bool named : {false, true}) {
        const NamedTemporaryOnly route(named);
        RecordingProgress progress;
        const Result result = Decrypt(dir / "damaged", progress);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.cause(), GetParam() == Route::DigitLines
                                      ? CryptMod::Cause::NotDigitLine
                                      : CryptMod::Cause::AgeLastChunkDamaged);
        EXPECT_GT(progress.reports.size(), 50U);
        fs::remove(dir / "damaged");
        ExpectTargetAsItWas(named ? "named temporary" : "unnamed temporary");
        WriteFile(dir / "damaged", damaged);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RunEndsEarly,
                         ::testing::Values(Route::DigitLines, Route::AgeKey, Route::AgePassphrase),
                         [](const auto& info) {
                             switch (info.param) {
                             case Route::DigitLines:
                                 return "DigitLines";
                             case Route::AgeKey:
                                 return "AgeKey";
                             case Route::AgePassphrase:
                                 return "AgePassphrase";
                             }
                             return "";
                         });
