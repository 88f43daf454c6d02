// A job through the engine's front door: what its preflight refuses before any password
// is asked for, keys unlocked once for all its files, and the dispatcher's paths.
#include "TestSupport.h"
#include "cipher/jobs/Keys.h"
#include "cipher/jobs/Preflight.h"
#include "cipher/jobs/RunJob.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace testing_support;
using CryptMod::Cause;
using CryptMod::ExistingResults;
using CryptMod::FileFormat;
using CryptMod::ItemKind;
using CryptMod::ItemNeed;
using CryptMod::Job;
using CryptMod::Operation;
using CryptMod::Plan;

namespace {

// Ignores every start, report and finish, so RunJob can drive a batch with no output; every test
// here that runs a batch passes one of these.
class QuietBatch final : public CryptMod::BatchProgress {
public:
    void ItemStarted(std::size_t, std::size_t, const CryptMod::BatchItem&) override {}
    void Report(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) override {}
    void ItemFinished(std::size_t, const CryptMod::BatchOutcome&) override {}
};

// Encrypts the sources into the folder's "out". In the cases below, source a's result there is
// out/a.txt, so x's result from both d1 and d2 lands on the same name.
Job EncryptInto(const TempDir& dir, std::vector<fs::path> sources) {
    Job job;
    job.operation = Operation::Encrypt;
    job.sources = std::move(sources);
    job.into = dir / "out";
    return job;
}

// A job made in a folder that holds a, b, c.age (a passphrase file), "out/" and the
// sub-folders d1/x and d2/x; the case changes it and says what preflight must find.
struct PreflightCase {
    const char* name;
    // Gets the prepared folder and an empty Job. It may replace the job or set single fields, and
    // may write files; anything it writes is part of the snapshot taken after it.
    std::function<void(const TempDir&, Job&)> make;
    std::optional<Cause> jobFault;           // the whole job refused
    // Compared one to one with plan.items in source order, and only when jobFault is empty;
    // nullopt means the item is accepted.
    std::vector<std::optional<Cause>> items; // else each item's refusal
};

} // namespace

// Every case runs in a fresh folder, and no case may change what is on disk: preflight only looks.
TEST(Job, PreflightRefusesWhatNeedsNoPassword) {
    const std::vector<PreflightCase> cases = {
        {"one source twice",
         [](const TempDir& d, Job& job) {
             // Naming the same source twice refuses the whole job, not just the second item.
             job = EncryptInto(d, {d / "a", d / "a"});
         },
         Cause::DuplicateTarget,
         {}},
        {"one source under two names",
         [](const TempDir& d, Job& job) {
             // The dot names the same file by another path, so preflight must compare the files
             // themselves, not the spelling.
             job = EncryptInto(d, {d / "a", d.path() / "." / "a"});
         },
         Cause::DuplicateTarget,
         {}},
        {"one name from two folders",
         [](const TempDir& d, Job& job) {
             job = EncryptInto(d, {d / "d1/x", d / "d2/x"});
         },
         Cause::DuplicateTarget,
         {}},
        {"a result in place of another source",
         [](const TempDir& d, Job& job) {
             // With the results going into the sources' own folder, a's result would be a.txt,
             // which is the second source.
             job = EncryptInto(d, {d / "a", d / "a.txt"});
             job.into = d.path();
             WriteFile(d / "a.txt", "x");
         },
         Cause::TargetIsSource,
         {}},
        {"no folder for the results",
         [](const TempDir& d, Job& job) {
             job = EncryptInto(d, {d / "a"});
             // This folder is never created.
             job.into = d / "none";
         },
         Cause::IntoMissing,
         {}},
        {"a file as the folder for the results",
         [](const TempDir& d, Job& job) {
             job = EncryptInto(d, {d / "a"});
             // b is one of the prepared files, so it is a file and not a folder.
             job.into = d / "b";
         },
         Cause::IntoNotFolder,
         {}},
        {"a recipient that is no key",
         [](const TempDir& d, Job& job) {
             job = EncryptInto(d, {d / "a"});
             job.format = FileFormat::Age;
             job.recipients = {"age1notakey"};
         },
         Cause::RecipientNotKey,
         {}},
        {"an identity file that is not there",
         [](const TempDir& d, Job& job) {
             // The job starts empty here, so the operation is set by hand. A single target is used
             // in place of a results folder.
             job.operation = Operation::Decrypt;
             job.sources = {d / "c.age"};
             job.target = d / "c";
             job.identityFiles = {d / "no-key"};
         },
         Cause::IdentityFile,
         {}},
        {"a recipients file that is a folder",
         [](const TempDir& d, Job& job) {
             job = EncryptInto(d, {d / "a"});
             job.format = FileFormat::Age;
             // d1 is a prepared folder, which cannot be opened as a recipients file.
             job.recipientsFiles = {d / "d1"};
         },
         Cause::RecipientsFileOpen,
         {}},
        {"missing sources, one fine",
         [](const TempDir& d, Job& job) {
             // Missing sources do not refuse the job. Each one is refused on its own, and the fine
             // source between them keeps its place and stays accepted.
             job = EncryptInto(d, {d / "none1", d / "a", d / "none2"});
         },
         std::nullopt,
         {Cause::OpenSource, std::nullopt, Cause::OpenSource}},
        {"a result there already",
         [](const TempDir& d, Job& job) {
             job = EncryptInto(d, {d / "a", d / "b"});
             // Under the default policy for existing results, only a's result is in the way.
             WriteFile(d / "out/a.txt", "kept");
         },
         std::nullopt,
         {Cause::TargetExists, std::nullopt}},
        {"a result that is the identity file",
         [](const TempDir& d, Job& job) {
             job.operation = Operation::Decrypt;
             job.sources = {d / "k.age"};
             // Written so that the source exists.
             WriteFile(d / "k.age", "0101010\r\n");
             WriteFile(d / "out/k", "AGE-SECRET-KEY-1...");
             job.into = d / "out";
             // The identity file sits where k's result would go. Even with Replace, preflight
             // refuses to overwrite it.
             job.identityFiles = {d / "out/k"};
             job.existing = ExistingResults::Replace;
         },
         std::nullopt,
         {Cause::TargetIsKeyFile}},
        {"a result that is the password file",
         [](const TempDir& d, Job& job) {
             job = EncryptInto(d, {d / "a"});
             WriteFile(d / "out/a.txt", "pw\n");
             // The password file is the file a's result would replace.
             job.passwordFile = d / "out/a.txt";
             job.existing = ExistingResults::Replace;
         },
         std::nullopt,
         {Cause::TargetIsKeyFile}},
        {"a result that is the recipients file",
         [](const TempDir& d, Job& job) {
             job = EncryptInto(d, {d / "a"});
             job.format = FileFormat::Age;
             WriteFile(d / "out/a.age", "age1...\n");
             job.recipientsFiles = {d / "out/a.age"};
             job.existing = ExistingResults::Replace;
         },
         std::nullopt,
         {Cause::TargetIsKeyFile}},
        {"a source that is the password file",
         [](const TempDir& d, Job& job) {
             job = EncryptInto(d, {d / "a", d / "b"});
             // Only the second item is refused, since the password file itself is to be encrypted.
             job.passwordFile = d / "b";
         },
         std::nullopt,
         {std::nullopt, Cause::SourceIsKeyFile}},
        // The format is the job's choice: a folder it cannot hold refuses the whole job.
        {"a folder without the age format",
         [](const TempDir& d, Job& job) {
             // The job keeps the default format, so the folder among its sources refuses the whole
             // job, not only that item.
             job = EncryptInto(d, {d / "a", d / "d1"});
         },
         Cause::FolderNeedsAge,
         {}},
        {"one file into itself",
         [](const TempDir& d, Job& job) {
             job.sources = {d / "a"};
             job.target = d / "a";
             // The target is the source itself. Replace allows overwriting, but not this.
             job.existing = ExistingResults::Replace;
         },
         std::nullopt,
         {Cause::SameFile}},
        {"unpacking into a folder there already",
         [](const TempDir& d, Job& job) {
             // Given an age header line so that c.age counts as an age file. The target "out"
             // already exists.
             WriteFile(d / "c.age", "age-encryption.org/v1\n");
             job.operation = Operation::Decrypt;
             job.sources = {d / "c.age"};
             job.unpack = true;
             job.target = d / "out";
         },
         std::nullopt,
         {Cause::UnpackFolderExists}},
        // Only an age file holds an archive: refused before anything is asked for.
        {"unpacking a file that is not in the age format",
         [](const TempDir& d, Job& job) {
             job.operation = Operation::Decrypt;
             // a holds only the prepared content, so it is not an age file.
             job.sources = {d / "a"};
             job.unpack = true;
             job.target = d / "new";
         },
         std::nullopt,
         {Cause::UnpackNotAge}},
    };
    for (const PreflightCase& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        for (const char* file : {"a", "b", "c.age", "d1/x", "d2/x"}) {
            fs::create_directories((dir / file).parent_path());
            WriteFile(dir / file, "content");
        }
        fs::create_directory(dir / "out");
        Job job;
        test.make(dir, job);
        // Taken after make, so the files a case writes are part of "before". Any entry that
        // appears or disappears afterwards came from Preflight.
        const auto before = dir.Entries();
        const auto outBefore = TempDir::EntriesOf(dir / "out");
        Plan plan;
        const CryptMod::Result checked = CryptMod::Preflight(job, plan);
        // Each case is judged whole, so that one fault does not hide the cases after it.
        if (test.jobFault) {
            EXPECT_FALSE(checked);
            // The && keeps cause() from being read when the job was accepted.
            EXPECT_TRUE(!checked && checked.cause() == *test.jobFault);
        } else if (!checked) {
            ADD_FAILURE() << "job refused: " << static_cast<int>(checked.cause());
        } else if (plan.items.size() != test.items.size()) {
            ADD_FAILURE() << plan.items.size() << " items";
        } else {
            for (std::size_t i = 0; i < test.items.size(); ++i) {
                const auto& refused = plan.items[i].refused;
                // Turns the item's refusal into an optional cause, so it compares directly with
                // the expected list.
                EXPECT_EQ(refused ? std::optional<Cause>(refused->cause) : std::nullopt,
                          test.items[i])
                    << "item " << i;
            }
        }
        EXPECT_EQ(dir.Entries(), before);
        EXPECT_EQ(TempDir::EntriesOf(dir / "out"), outBefore);
    }
}

TEST(Job, PreflightSaysWhatEachSourceNeeds) {
    TempDir dir;
    // A key-only file, a passphrase file and a digit-line file, encrypted here.
    std::vector<std::string> recipient;
    // Writes an identity to dir/key and hands each recipient to the callback. No passphrase is
    // given here, unlike the next test.
    ASSERT_TRUE(CryptMod::MakeKeyFile(
        dir / "key",
        [&](const std::string& r) {
            recipient.push_back(r);
            return 0;
        },
        nullptr, false));
    WriteFile(dir / "plain", "secret bytes");
    Job encrypt;
    encrypt.sources = {dir / "plain"};
    encrypt.format = FileFormat::Age;
    encrypt.workFactor = 4;
    QuietBatch quiet;
    // Takes the job by value, so each call sets its own target. A failed ASSERT inside the lambda
    // returns only from the lambda; the failure is still recorded.
    const auto run = [&](Job job, const fs::path& target, const std::string& password) {
        job.target = target;
        Plan plan;
        ASSERT_TRUE(CryptMod::Preflight(job, plan));
        CryptMod::JobKeys keys;
        CryptMod::NullProgress none;
        ASSERT_TRUE(CryptMod::GatherKeys(job, {}, none, keys));
        const auto result = CryptMod::RunJob(job, plan, keys, password, quiet);
        ASSERT_EQ(result.Done(), 1u);
    };
    Job toKeys = encrypt;
    toKeys.recipients = recipient;
    // Recipients only and an empty password: this file can open only with the identity.
    run(toKeys, dir / "keys.age", "");
    // No recipients and a password give an age file that opens with a passphrase.
    run(encrypt, dir / "pass.age", "pw");
    Job digits = encrypt;
    digits.format = FileFormat::DigitLines;
    run(digits, dir / "digits.txt", "pw");

    Job decrypt;
    decrypt.operation = Operation::Decrypt;
    decrypt.sources = {dir / "keys.age", dir / "pass.age", dir / "digits.txt"};
    decrypt.into = dir / "out";
    fs::create_directory(dir / "out");
    Plan plan;
    ASSERT_TRUE(CryptMod::Preflight(decrypt, plan));
    ASSERT_EQ(plan.items.size(), 3u);
    // The first file needs keys; the passphrase age file and the digit-line file both need the
    // password.
    EXPECT_EQ(plan.items[0].need, ItemNeed::Keys);
    EXPECT_EQ(plan.items[1].need, ItemNeed::Password);
    EXPECT_EQ(plan.items[2].need, ItemNeed::Password);
    EXPECT_TRUE(plan.NeedsKeys());
    EXPECT_TRUE(plan.NeedsPassword());

    // What cannot open with what is given is said before the run.
    Plan withoutKeys = plan;
    // Going by the checks that follow, the first flag means a password is at hand and the second
    // means keys are.
    CryptMod::RefuseWhatCannotOpen(withoutKeys, true, false);
    EXPECT_EQ(withoutKeys.items[0].refused->cause, Cause::AgeNeedsIdentity);
    EXPECT_FALSE(withoutKeys.items[1].refused);
    Plan keysOnly = plan;
    CryptMod::RefuseWhatCannotOpen(keysOnly, false, true);
    EXPECT_FALSE(keysOnly.items[0].refused);
    EXPECT_EQ(keysOnly.items[1].refused->cause, Cause::AgeNeedsPassphrase);
    // With keys only, the digit-line file is refused as not being an age file, rather than for a
    // missing passphrase.
    EXPECT_EQ(keysOnly.items[2].refused->cause, Cause::NotAgeFile);

    // Given both, a batch opens each file with what it needs.
    decrypt.identityFiles = {dir / "key"};
    // The same plan is filled again, now with the identity file listed.
    ASSERT_TRUE(CryptMod::Preflight(decrypt, plan));
    CryptMod::JobKeys keys;
    CryptMod::NullProgress none;
    ASSERT_TRUE(CryptMod::GatherKeys(decrypt, {}, none, keys));
    // One password serves both the passphrase age file and the digit-line file.
    const auto result = CryptMod::RunJob(decrypt, plan, keys, "pw", quiet);
    EXPECT_EQ(result.Done(), 3u);
    for (const char* name : {"keys", "pass", "digits"}) {
        // Each result in out is named after its source, without the source's extension.
        EXPECT_EQ(ReadFile(dir / "out" / name), "secret bytes") << name;
    }
}

TEST(Job, AProtectedIdentityIsUnlockedOnceForEveryFile) {
    TempDir dir;
    const CryptMod::SecretText passphrase("key passphrase");
    std::string recipient;
    ASSERT_TRUE(CryptMod::MakeKeyFile(
        dir / "key",
        [&](const std::string& r) {
            recipient = r;
            return 0;
        },
        &passphrase, false));
    fs::create_directory(dir / "sealed");
    fs::create_directory(dir / "out");
    QuietBatch quiet;
    Job encrypt;
    encrypt.format = FileFormat::Age;
    encrypt.recipients = {recipient};
    encrypt.into = dir / "sealed";
    // Four sources, each of a different size and seed, so a mix-up between files would show.
    for (int i = 0; i < 4; ++i) {
        const fs::path source = dir / ("f" + std::to_string(i));
        WriteFile(source, SampleBytes(1000 + i, i));
        encrypt.sources.push_back(source);
    }
    Plan plan;
    ASSERT_TRUE(CryptMod::Preflight(encrypt, plan));
    CryptMod::JobKeys keys;
    CryptMod::NullProgress none;
    ASSERT_TRUE(CryptMod::GatherKeys(encrypt, {}, none, keys));
    // An empty password, since the recipients alone protect these files.
    ASSERT_EQ(CryptMod::RunJob(encrypt, plan, keys, "", quiet).Done(), 4u);

    Job decrypt;
    decrypt.operation = Operation::Decrypt;
    decrypt.into = dir / "out";
    decrypt.identityFiles = {dir / "key"};
    for (int i = 0; i < 4; ++i) {
        decrypt.sources.push_back(dir / "sealed" / ("f" + std::to_string(i) + ".age"));
    }
    ASSERT_TRUE(CryptMod::Preflight(decrypt, plan));
    int asked = 0;
    // Counts the questions, checks that the question is about the key file, and answers with a
    // copy of the passphrase.
    const CryptMod::AskIdentityPassphrase ask = [&](const fs::path& file,
                                                    CryptMod::SecretText& answer) {
        ++asked;
        EXPECT_EQ(file, dir / "key");
        answer = CryptMod::SecretText(passphrase.view());
        return true;
    };
    ASSERT_TRUE(CryptMod::GatherKeys(decrypt, ask, none, keys));
    // The passphrase is asked once in GatherKeys for all four files.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(CryptMod::RunJob(decrypt, plan, keys, "", quiet).Done(), 4u);
    // Still one after the run: RunJob asks no more questions and uses the keys already unlocked.
    EXPECT_EQ(asked, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ReadFile(dir / "out" / ("f" + std::to_string(i))), SampleBytes(1000 + i, i));
    }

    // A question left unanswered stops before any file; a wrong answer says so.
    const CryptMod::Result unanswered = CryptMod::GatherKeys(
        decrypt, [](const fs::path&, CryptMod::SecretText&) { return false; }, none, keys);
    // An unanswered question gives a stopped result rather than a failure.
    EXPECT_TRUE(unanswered.Stopped());
    const CryptMod::Result wrong = CryptMod::GatherKeys(
        decrypt,
        [](const fs::path&, CryptMod::SecretText& answer) {
            answer = CryptMod::SecretText("wrong");
            return true;
        },
        none, keys);
    ASSERT_FALSE(wrong);
    // A wrong answer is a failure with its own cause, unlike the stop above.
    EXPECT_EQ(wrong.cause(), Cause::IdentityPassphraseWrong);
}

TEST(Job, AnsweredResultsAreReplacedOrKept) {
    TempDir dir;
    fs::create_directory(dir / "out");
    WriteFile(dir / "a", "new a");
    WriteFile(dir / "b", "new b");
    WriteFile(dir / "out/a.txt", "old a");
    WriteFile(dir / "out/b.txt", "old b");
    Job job = EncryptInto(dir, {dir / "a", dir / "b"});
    // Under this policy, preflight marks existing results without refusing them, and the run
    // follows per-target answers.
    job.existing = ExistingResults::AsAnswered;
    Plan plan;
    ASSERT_TRUE(CryptMod::Preflight(job, plan));
    ASSERT_TRUE(plan.items[0].targetExists && plan.items[1].targetExists);
    EXPECT_FALSE(plan.items[0].refused || plan.items[1].refused);
    // Keyed by each item's planned target: true replaces a's result, false keeps b's.
    job.answers = {{plan.items[0].target, true}, {plan.items[1].target, false}};
    // Left empty, since this job uses only the password.
    CryptMod::JobKeys keys;
    QuietBatch quiet;
    const auto result = CryptMod::RunJob(job, plan, keys, "password", quiet);
    EXPECT_EQ(result.Done(), 1u);
    // A kept result counts as skipped and not as done, which is why Done() is 1.
    EXPECT_TRUE(result.outcomes[1].skipped);
    // a is replaced with its encryption, so only a change from the old text is checked.
    EXPECT_NE(ReadFile(dir / "out/a.txt"), "old a");
    EXPECT_EQ(ReadFile(dir / "out/b.txt"), "old b");
}

TEST(Job, OneFileRunsOnTheCallersThreadAndAStopKeepsTheTarget) {
    TempDir dir;
    // A source of 4 MiB, so the run reports progress more than once.
    WriteFile(dir / "a", SampleBytes(4 << 20));
    WriteFile(dir / "a.txt", "old");
    Job job;
    job.sources = {dir / "a"};
    job.target = dir / "a.txt";
    // Replace lets preflight accept the existing a.txt. The stop must still leave its old content.
    job.existing = ExistingResults::Replace;
    Plan plan;
    ASSERT_TRUE(CryptMod::Preflight(job, plan));
    CryptMod::JobKeys keys;
    // The checks below expect this progress to end the run with a stop.
    RecordingProgress bar(2);
    CryptMod::OneBarProgress progress(bar);
    const auto result = CryptMod::RunJob(job, plan, keys, "password", progress);
    EXPECT_TRUE(result.stopped);
    ASSERT_EQ(result.outcomes.size(), 1u);
    // The single outcome carries Stopped as its cause.
    EXPECT_EQ(result.outcomes[0].fault->cause, Cause::Stopped);
    EXPECT_EQ(ReadFile(dir / "a.txt"), "old");
    // Only the source and the old target remain: the stopped run left no other file behind.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a", "a.txt"}));
}
