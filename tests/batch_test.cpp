// Several files in one run, each its own result in a folder: names, answers about
// existing results, failures and stops between files.
#include "TestSupport.h"
#include "cipher/jobs/Batch.h"
#include "cipher/jobs/ResultName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <sys/stat.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace testing_support;
using CryptMod::Cause;
using CryptMod::ExistingChoice;
using CryptMod::FileFormat;
using CryptMod::Operation;

namespace {

class RecordingBatch final : public CryptMod::BatchProgress {
public:
    explicit RecordingBatch(std::size_t stopAfterItems = SIZE_MAX) : stopAfter_(stopAfterItems) {}
    void ItemStarted(std::size_t index, std::size_t count, const CryptMod::BatchItem&) override {
        started.push_back(index);
        EXPECT_EQ(count, expectedCount);
    }
    void Report(std::uint64_t total, std::uint64_t done, std::uint64_t, std::uint64_t) override {
        EXPECT_LE(done, total);
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
    }
    void ItemFinished(std::size_t index, const CryptMod::BatchOutcome&) override {
        EXPECT_NE(std::find(started.begin(), started.end(), index), started.end())
            << index << " finished before it started";
        ++finished;
    }
    bool StopRequested() override { return finished >= stopAfter_; }

    std::size_t expectedCount = 0;
    std::vector<std::size_t> started;
    std::size_t finished = 0;
    std::uint64_t lastDone = 0;
    std::uint64_t lastTotal = 0;

private:
    std::size_t stopAfter_;
};

CryptMod::BatchSettings Settings(Operation operation, FileFormat format) {
    CryptMod::BatchSettings settings;
    settings.operation = operation;
    settings.encrypt.format = format;
    settings.encrypt.workFactor = 10;
    return settings;
}

// The sources encrypted in digit lines, each into `folder` under its own result name.
CryptMod::BatchResult EncryptDigitLinesInto(const std::vector<fs::path>& sources,
                                            const fs::path& folder, RecordingBatch& progress) {
    const auto items =
        CryptMod::ItemsInto(sources, folder, Operation::Encrypt, FileFormat::DigitLines);
    progress.expectedCount = items.size();
    return CryptMod::RunBatch(items, "pw", Settings(Operation::Encrypt, FileFormat::DigitLines), {},
                              progress);
}

} // namespace

TEST(ResultName, NamesResultsAfterTheirSources) {
    const struct {
        const char* source;
        const char* encryptedDigits;
        const char* encryptedAge;
        const char* decrypted;
        const char* unpacked;
    } cases[] = {
        {"a.pdf", "a.pdf.txt", "a.pdf.age", "a.pdf.decrypted", "a.pdf.decrypted"},
        {"dir/a.pdf.age", "dir/a.pdf.age.txt", "dir/a.pdf.age.age", "dir/a.pdf", "dir/a.pdf"},
        {"A.PDF.TXT", "A.PDF.TXT.txt", "A.PDF.TXT.age", "A.PDF", "A.PDF"},
        {".age", ".age.txt", ".age.age", ".age.decrypted", ".age.decrypted"},
        {"photos.tar.age", "photos.tar.age.txt", "photos.tar.age.age", "photos.tar", "photos"},
        {"x.age/b", "x.age/b.txt", "x.age/b.age", "x.age/b.decrypted", "x.age/b.decrypted"},
        {"архив.Tar.Age", "архив.Tar.Age.txt", "архив.Tar.Age.age", "архив.Tar", "архив"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CryptMod::EncryptedName(c.source, FileFormat::DigitLines), c.encryptedDigits);
        EXPECT_EQ(CryptMod::EncryptedName(c.source, FileFormat::Age), c.encryptedAge);
        EXPECT_EQ(CryptMod::DecryptedName(c.source), c.decrypted);
        EXPECT_EQ(CryptMod::UnpackedName(c.source), c.unpacked);
    }
    EXPECT_EQ(CryptMod::EncryptedName("photos/", FileFormat::DigitLines, true), "photos.tar.age");
    EXPECT_EQ(CryptMod::EncryptedName("/data/photos", FileFormat::Age, true),
              "/data/photos.tar.age");
}

// Unpacking goes into a folder that is not there yet: the name beside the archive, else
// the first free one with " (2)", " (3)"...; anything at a name takes it, a file or a link.
TEST(ResultName, AnArchiveIsUnpackedIntoAFolderThatIsNotThereYet) {
    TempDir dir;
    const struct {
        const char* name;
        std::vector<const char*> there; // made before, each a folder, a file or a link
        const char* encrypted;          // NewUnpackFolder of "Photos.tar.age"
        const char* decrypted;          // UnpackFolderBeside of "Photos.tar"
    } cases[] = {
        {"nothing there", {}, "Photos", "Photos"},
        {"the folder", {"Photos/"}, "Photos (2)", "Photos (2)"},
        {"the folder and its second", {"Photos/", "Photos (2)/"}, "Photos (3)", "Photos (3)"},
        {"a file and a link to nothing", {"Photos", "Photos (2)@"}, "Photos (3)", "Photos (3)"},
        {"only the second", {"Photos (2)/"}, "Photos", "Photos"},
    };
    for (const auto& c : cases) {
        const fs::path place = dir / c.name;
        fs::create_directory(place);
        for (const std::string there : c.there) {
            const fs::path path = place / there.substr(0, there.size() - 1);
            if (there.back() == '/') {
                fs::create_directory(path);
            } else if (there.back() == '@') {
                fs::create_symlink("nowhere", path);
            } else {
                WriteFile(place / there, "");
            }
        }
        EXPECT_EQ(CryptMod::NewUnpackFolder(place / "Photos.tar.age"), place / c.encrypted)
            << c.name;
        EXPECT_EQ(CryptMod::UnpackFolderBeside(place / "Photos.tar"), place / c.decrypted)
            << c.name;
    }
    EXPECT_EQ(CryptMod::UnpackFolderBeside(dir / "bundle"), dir / "bundle.unpacked");
}

// A folder named by "." or "..", however reached, is packed under its own name beside
// itself, never as a hidden "..tar.age" or "...tar.age"; the root has a name too.
TEST(ResultName, AFolderIsNamedAfterTheFolderItReallyIs) {
    TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    fs::create_directories(base / "photos" / "2024");
    fs::create_directory_symlink(base / "photos" / "2024", base / "link");
    const fs::path saved = fs::current_path();
    const struct {
        fs::path workIn;
        std::string source;
        fs::path packed;
    } cases[] = {
        {base, "photos/", "photos.tar.age"},
        {base / "photos", ".", base / "photos.tar.age"},
        {base / "photos", "./", base / "photos.tar.age"},
        {base / "photos" / "2024", "..", base / "photos.tar.age"},
        {base, (base / "photos" / ".").string(), base / "photos.tar.age"},
        {base, (base / "photos" / "2024" / ".." / "").string(), base / "photos.tar.age"},
        {base, "link/..", base / "photos.tar.age"}, // the parent of where the link leads
        {base, "/", "/root.tar.age"},
    };
    for (const auto& c : cases) {
        fs::current_path(c.workIn);
        EXPECT_EQ(CryptMod::EncryptedName(c.source, FileFormat::Age, true), c.packed) << c.source;
        EXPECT_EQ(CryptMod::ResultInto("/out", c.source, Operation::Encrypt, FileFormat::Age, true),
                  "/out" / c.packed.filename())
            << c.source;
    }
    fs::current_path(saved);
}

TEST(Batch, EachFileGetsItsOwnResultAndComesBack) {
    TempDir dir;
    const std::vector<std::string> names{"a.pdf", "b", "c.txt"};
    std::vector<fs::path> sources;
    for (std::size_t i = 0; i < names.size(); ++i) {
        WriteFile(dir / names[i], SampleBytes(1000 * (i + 1), static_cast<std::uint32_t>(i)));
        sources.push_back(dir / names[i]);
    }
    fs::create_directory(dir / "sealed");
    fs::create_directory(dir / "open");
    for (const FileFormat format : {FileFormat::DigitLines, FileFormat::Age}) {
        const auto items = CryptMod::ItemsInto(sources, dir / "sealed", Operation::Encrypt, format);
        RecordingBatch progress;
        progress.expectedCount = items.size();
        const auto sealed =
            CryptMod::RunBatch(items, "пароль", Settings(Operation::Encrypt, format), {}, progress);
        EXPECT_EQ(sealed.Done(), 3u);
        EXPECT_EQ(progress.lastDone, 6000u);
        EXPECT_EQ(progress.lastTotal, 6000u);
        std::vector<fs::path> results;
        for (const auto& item : items) {
            results.push_back(item.target);
        }
        const auto back = CryptMod::ItemsInto(results, dir / "open", Operation::Decrypt, format);
        RecordingBatch quiet;
        quiet.expectedCount = back.size();
        const auto opened =
            CryptMod::RunBatch(back, "пароль", Settings(Operation::Decrypt, format), {}, quiet);
        EXPECT_EQ(opened.Done(), 3u);
        for (const auto& name : names) {
            EXPECT_EQ(ReadFile(dir / "open" / name), ReadFile(dir / name));
        }
        fs::remove_all(dir / "sealed");
        fs::remove_all(dir / "open");
        fs::create_directory(dir / "sealed");
        fs::create_directory(dir / "open");
    }
    EXPECT_EQ(
        CryptMod::ItemsInto({dir / "a.pdf"}, dir / "sealed", Operation::Encrypt, FileFormat::Age)[0]
            .target,
        dir / "sealed/a.pdf.age");
}

TEST(Batch, NewResultsTakeTheModeTheFileCreationMaskLeaves) {
    TempDir dir;
    std::vector<fs::path> sources;
    for (const char* name : {"one", "two", "three"}) {
        WriteFile(dir / name, name);
        sources.push_back(dir / name);
    }
    for (const mode_t mask : {mode_t{027}, mode_t{077}}) {
        for (const FileFormat format : {FileFormat::DigitLines, FileFormat::Age}) {
            fs::remove_all(dir / "out");
            fs::create_directory(dir / "out");
            const auto items =
                CryptMod::ItemsInto(sources, dir / "out", Operation::Encrypt, format);
            RecordingBatch progress;
            progress.expectedCount = items.size();
            const mode_t saved = ::umask(mask);
            const auto result =
                CryptMod::RunBatch(items, "pw", Settings(Operation::Encrypt, format), {}, progress);
            ::umask(saved);
            EXPECT_EQ(result.Done(), items.size());
            for (const auto& item : items) {
                struct stat info {};
                ASSERT_EQ(::stat(item.target.c_str(), &info), 0) << item.target;
                EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << std::oct << mask << item.target;
            }
        }
    }
}

// glibc's own allocator: the sanitizers bring allocators of their own.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELMORA_OTHER_ALLOCATOR
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_OTHER_ALLOCATOR
#endif

#if defined(__GLIBC__) && !defined(VELMORA_OTHER_ALLOCATOR)
// Whether a block of `size` bytes is mapped apart from the heap, and so given back to the
// system (and paid for in fresh pages again) as soon as it is freed.
bool MappedApart(std::size_t size) {
    const auto before = mallinfo2().hblks;
    // Through a volatile pointer, which the compiler may not leave out.
    void* volatile block = std::malloc(size);
    const bool mapped = mallinfo2().hblks > before;
    std::free(block);
    return mapped;
}

TEST(Batch, AfterABatchBlocksOfSeveralRunsBuffersStayWithTheProcessWhenFreed) {
    constexpr std::size_t MiB = 1024 * 1024;
    // By itself glibc maps such a block apart, then raises its threshold to the largest
    // block freed so far: a larger one after the batch is mapped apart unless the batch
    // changed the setting.
    ASSERT_TRUE(MappedApart(16 * MiB)) << "the allocator's own setting already keeps them";
    RecordingBatch progress;
    CryptMod::RunBatch({}, "pw", Settings(Operation::Encrypt, FileFormat::DigitLines), {},
                       progress);
    EXPECT_FALSE(MappedApart(24 * MiB));
}
#endif

TEST(Batch, ItemsStartInTheirOrderAmongRefusedOnes) {
    // Small files run side by side, every fourth one refused before a run (its result
    // name is taken by the file before it).
    TempDir dir;
    fs::create_directory(dir / "again");
    std::vector<fs::path> sources;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "file" + std::to_string(i - i % 4 / 3);
        const fs::path source = (i % 4 == 3 ? dir / "again" : dir.path()) / name;
        WriteFile(source, SampleBytes(2000, static_cast<std::uint32_t>(i)));
        sources.push_back(source);
    }
    fs::create_directory(dir / "out");
    RecordingBatch progress;
    const auto result = EncryptDigitLinesInto(sources, dir / "out", progress);
    std::vector<std::size_t> inOrder(sources.size());
    std::iota(inOrder.begin(), inOrder.end(), std::size_t{0});
    EXPECT_EQ(progress.started, inOrder);
    EXPECT_EQ(progress.finished, sources.size());
    ASSERT_EQ(result.outcomes.size(), sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(result.outcomes[i].source, sources[i]);
        EXPECT_EQ(result.outcomes[i].fault.has_value(), i % 4 == 3) << i;
    }
}

TEST(Batch, ExistingResultsAreReplacedOrKeptAsAnswered) {
    // Three sources whose results all exist; the answers in turn, and what each result
    // then holds ("old" kept, "new" replaced) and whether the batch stopped.
    const struct {
        const char* name;
        std::vector<ExistingChoice> answers;
        std::vector<const char*> results;
        bool stopped;
        std::size_t asked;
    } cases[] = {
        {"one by one",
         {ExistingChoice::Replace, ExistingChoice::Skip, ExistingChoice::Replace},
         {"new", "old", "new"},
         false,
         3},
        {"replace all",
         {ExistingChoice::Skip, ExistingChoice::ReplaceAll},
         {"old", "new", "new"},
         false,
         2},
        {"skip all", {ExistingChoice::SkipAll}, {"old", "old", "old"}, false, 1},
        {"stop", {ExistingChoice::Replace, ExistingChoice::Stop}, {"new", "old", "old"}, true, 2},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<fs::path> sources;
        for (const char* name : {"one", "two", "three"}) {
            WriteFile(dir / name, "new");
            sources.push_back(dir / name);
            fs::create_directories(dir / "out");
            WriteFile(dir / "out" / (std::string(name) + ".age"), "old");
        }
        const auto items =
            CryptMod::ItemsInto(sources, dir / "out", Operation::Encrypt, FileFormat::Age);
        std::size_t asked = 0;
        const CryptMod::ExistingTarget answer = [&](const fs::path& target) {
            EXPECT_EQ(target, items[asked < 3 ? asked : 0].target) << c.name;
            return c.answers.at(asked++);
        };
        RecordingBatch progress;
        progress.expectedCount = 3;
        const auto result = CryptMod::RunBatch(
            items, "a password", Settings(Operation::Encrypt, FileFormat::Age), answer, progress);
        EXPECT_EQ(result.stopped, c.stopped) << c.name;
        EXPECT_EQ(result.Failed(), 0u) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string held = ReadFile(items[i].target);
            EXPECT_EQ(held == "old" ? "old" : "new", std::string(c.results[i])) << c.name << i;
        }
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"one", "out", "three", "two"}));
    }
}

TEST(Batch, AFailureLeavesTheOthersAndAStopLeavesTheRestUntouched) {
    TempDir dir;
    WriteFile(dir / "first", "1");
    WriteFile(dir / "third", "3");
    fs::create_directory(dir / "sub");
    WriteFile(dir / "sub/first", "another first");
    fs::create_directory(dir / "out");
    const std::vector<fs::path> sources{dir / "first", dir / "vanished", dir / "third",
                                        dir / "sub/first"};
    RecordingBatch progress;
    const auto result = EncryptDigitLinesInto(sources, dir / "out", progress);
    ASSERT_EQ(result.outcomes.size(), 4u);
    EXPECT_FALSE(result.outcomes[0].fault);
    EXPECT_EQ(result.outcomes[1].fault->cause, Cause::OpenSource);
    EXPECT_FALSE(result.outcomes[2].fault);
    // Two sources with one result name: the first one's result stays.
    EXPECT_EQ(result.outcomes[3].fault->cause, Cause::TargetExists);
    EXPECT_EQ(result.Failed(), 2u);
    EXPECT_EQ(result.Done(), 2u);
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(dir / "out")) {
        made.push_back(entry.path().filename().string());
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"first.txt", "third.txt"}));

    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    RecordingBatch stopAfterOne(1);
    const auto stopped = EncryptDigitLinesInto(sources, dir / "out", stopAfterOne);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.outcomes.size(), 1u);
    EXPECT_EQ(stopAfterOne.started, std::vector<std::size_t>{0});
    EXPECT_TRUE(fs::exists(dir / "out/first.txt"));
    EXPECT_FALSE(fs::exists(dir / "out/third.txt"));
}

TEST(Batch, AFolderAmongTheSourcesIsPackedInTheAgeFormat) {
    TempDir dir;
    fs::create_directory(dir / "letters");
    WriteFile(dir / "letters/one", "1");
    WriteFile(dir / "note", "n");
    fs::create_directory(dir / "out");
    const auto items = CryptMod::ItemsInto({dir / "letters", dir / "note"}, dir / "out",
                                           Operation::Encrypt, FileFormat::Age);
    EXPECT_EQ(items[0].target, dir / "out/letters.tar.age");
    RecordingBatch progress;
    progress.expectedCount = 2;
    const auto result = CryptMod::RunBatch(
        items, "pw", Settings(Operation::Encrypt, FileFormat::Age), {}, progress);
    EXPECT_EQ(result.Done(), 2u);
    EXPECT_TRUE(fs::is_regular_file(dir / "out/letters.tar.age"));
}

TEST(Batch, AStopWhileRunsGoOnSideBySideLeavesEachResultWholeOrAbsent) {
    TempDir dir;
    std::vector<fs::path> sources;
    for (int i = 0; i < 20; ++i) {
        sources.push_back(dir / ("file" + std::to_string(i)));
        WriteFile(sources.back(), SampleBytes(300 * 1000, static_cast<std::uint32_t>(i)));
    }
    fs::create_directory(dir / "out");
    // What each result is when no stop comes.
    fs::create_directory(dir / "whole");
    RecordingBatch unstopped;
    ASSERT_EQ(EncryptDigitLinesInto(sources, dir / "whole", unstopped).Done(), sources.size());
    RecordingBatch stopAfterThree(3);
    const auto result = EncryptDigitLinesInto(sources, dir / "out", stopAfterThree);
    EXPECT_TRUE(result.stopped);
    EXPECT_LT(result.outcomes.size(), sources.size());
    std::size_t whole = 0;
    for (std::size_t i = 0; i < result.outcomes.size(); ++i) {
        const auto& outcome = result.outcomes[i];
        EXPECT_EQ(outcome.source, sources[i]); // in the order of the items
        if (outcome.fault) {
            EXPECT_EQ(outcome.fault->cause, Cause::Stopped);
            EXPECT_FALSE(fs::exists(outcome.target));
        } else {
            EXPECT_EQ(ReadFile(outcome.target),
                      ReadFile(dir / "whole" / outcome.target.filename()));
            ++whole;
        }
    }
    // Nothing else in the folder: no temporary file, no result of an item not run.
    EXPECT_EQ(static_cast<std::size_t>(
                  std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator())),
              whole);
    EXPECT_EQ(result.Done(), whole);
}
