// What the engine does with each kind of target: files made and replaced safely, FIFOs
// and devices written into, everything else refused; and what happens around a run.
#include "TestSupport.h"
#include "cipher/run/FileCipher.h"
#include "cipher/run/WriteBack.h"
#include "cipher/text/FailureText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;
using CryptMod::EncryptFile;

namespace {

// Builds encryption options in which only leave to replace an existing target is set.
CryptMod::EncryptOptions Options(bool replace) {
    CryptMod::EncryptOptions options;
    options.files.replaceTarget = replace;
    return options;
}

// Runs a step on the first progress report, while the target is open and unfinished.
class ProgressHook final : public CryptMod::ProgressReporter {
public:
    // The step runs inside the first Report call, while the target is open and not yet finished.
    explicit ProgressHook(std::function<void()> step) : step_(std::move(step)) {}
    void Report(std::uint64_t, std::uint64_t) override {
        if (step_) {
            // step_ is cleared before it runs, so a report made during the step, or any later one,
            // never runs it again.
            std::exchange(step_, nullptr)();
        }
    }
    bool StopRequested() override { return false; }

private:
    std::function<void()> step_;
};

class TargetTest : public ::testing::Test {
protected:
    // Each test starts with a 200000-byte source named "in".
    void SetUp() override { WriteFile(dir / "in", SampleBytes(200'000)); }
    // The description of the failure, or "" after a success.
    std::string Encrypt(const fs::path& target, bool replace,
                        CryptMod::ProgressReporter* reporter = nullptr) {
        RecordingProgress quiet;
        const CryptMod::Result result =
            EncryptFile(dir / "in", target, "key", reporter ? *reporter : quiet, Options(replace));
        // An empty string means success, which lets the tests compare causes with find.
        return result ? std::string() : CryptMod::Describe(result.failure());
    }
    std::string Expected() {
        RecordingProgress quiet;
        // Encrypts the same input with the same key into a separate folder, so dir.Entries() in
        // the tests is unaffected and the output there can be compared.
        EncryptFile(dir / "in", reference / "out", "key", quiet, Options(true));
        return ReadFile(reference / "out");
    }

    TempDir dir;
    TempDir reference;
};

} // namespace

TEST_F(TargetTest, AFifoIsWrittenIntoAndStaysAFifo) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing blocks until a reader opens it, so the reader runs on its own
    // thread.
    std::thread reader([&] { received = ReadFile(dir / "fifo"); });
    // No leave to replace is needed: nothing is replaced.
    EXPECT_EQ(Encrypt(dir / "fifo", false), "");
    reader.join();
    EXPECT_EQ(received, Expected());
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    // Only the FIFO and the source remain: no temporary file is left and no file has taken the
    // FIFO's place.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"fifo", "in"}));
}

TEST_F(TargetTest, ACharacterDeviceIsWrittenIntoNeverReplaced) {
    struct stat before {};
    ASSERT_EQ(::stat("/dev/null", &before), 0);
    for (const bool replace : {false, true}) {
        // With or without leave to replace, /dev/null stays the same character device, with the
        // same mode and device number.
        EXPECT_EQ(Encrypt("/dev/null", replace), "");
        struct stat after {};
        ASSERT_EQ(::stat("/dev/null", &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
}

TEST_F(TargetTest, ASocketAFolderOrALinkToNothingIsRefused) {
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "socket").string();
    // sun_path must hold the path plus its terminating zero; the address was zeroed, so copy needs
    // no terminator of its own.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_directory(dir / "folder");
    // Neither written through (a new file "nowhere") nor replaced by a file, as cp does.
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    const std::pair<const char*, const char*> cases[] = {
        {"socket", "это не обычный файл, не канал и не устройство"},
        {"folder", "это папка, а не файл"},
        {"dangling", "символическая ссылка на несуществующий файл"},
    };
    // Every kind is refused both with and without leave to replace, and each failure text must
    // contain its cause.
    for (const auto& [name, cause] : cases) {
        for (const bool replace : {false, true}) {
            EXPECT_NE(Encrypt(dir / name, replace).find(cause), std::string::npos) << name;
        }
    }
    ::close(server);
    EXPECT_TRUE(fs::is_socket(dir / "socket"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    // None of the three targets was touched, and no file appeared beside them.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"dangling", "folder", "in", "socket"}));
}

TEST_F(TargetTest, ATargetThatAppearsDuringTheRunIsKept) {
    for (const bool named : {false, true}) {
        // Each case runs with both settings of NamedTemporaryOnly.
        const NamedTemporaryOnly route(named);
        // The other file appears only after the run has started, so the earlier existence check
        // has already passed.
        ProgressHook appear([&] { WriteFile(dir / "out", "theirs"); });
        const std::string text = Encrypt(dir / "out", false, &appear);
        EXPECT_NE(text.find("уже существует: он появился во время работы"), std::string::npos)
            << named << text;
        EXPECT_EQ(ReadFile(dir / "out"), "theirs");
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in", "out"})) << named;
        // With leave to replace, it is replaced.
        ProgressHook again([&] { WriteFile(dir / "out2", "theirs"); });
        // A run with leave to replace overwrites the file that appeared and leaves the expected
        // output there.
        EXPECT_EQ(Encrypt(dir / "out2", true, &again), "");
        EXPECT_EQ(ReadFile(dir / "out2"), Expected());
        fs::remove(dir / "out");
        fs::remove(dir / "out2");
    }
}

TEST_F(TargetTest, AnExistingTargetWithoutLeaveFailsBeforeAnythingIsRead) {
    WriteFile(dir / "out", "keep");
    RecordingProgress progress;
    EXPECT_NE(Encrypt(dir / "out", false, &progress).find("уже существует"), std::string::npos);
    // No report means the failure came before any data was read.
    EXPECT_TRUE(progress.reports.empty());
    EXPECT_EQ(ReadFile(dir / "out"), "keep");
}

TEST_F(TargetTest, TwoRunsOnOneNewTargetExactlyOneWins) {
    for (const bool named : {false, true}) {
        const NamedTemporaryOnly route(named);
        // The second run starts and finishes while the first is half-way.
        std::string second;
        // The second run opens, writes and finishes its target entirely inside the first run's
        // first report.
        ProgressHook during([&] { second = Encrypt(dir / "out", false); });
        const std::string first = Encrypt(dir / "out", false, &during);
        EXPECT_EQ(second, "");
        // The first run, which started earlier, is the one that fails, and the second run's output
        // remains in place.
        EXPECT_NE(first.find("появился во время работы"), std::string::npos) << first;
        EXPECT_EQ(ReadFile(dir / "out"), Expected());
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in", "out"}));
        fs::remove(dir / "out");
    }
}

TEST_F(TargetTest, AReplacedFileKeepsItsModeOwnerAndGroupButNotSetuid) {
    const bool root = ::geteuid() == 0;
    struct Case {
        mode_t mode;
        mode_t expected;
        bool otherOwner; // owned by nobody:nogroup, which only root can give away
    };
    // 06755 carries setuid and setgid; the replaced file must keep 0755. A file owned by another
    // user is tried only when running as root.
    const Case cases[] = {
        {0444, 0444, false},
        {0640, 0640, root},
        {06755, 0755, false},
    };
    for (const bool named : {false, true}) {
        const NamedTemporaryOnly route(named);
        for (const Case& c : cases) {
            WriteFile(dir / "out", "old");
            if (c.otherOwner) {
                // 65534 is the nobody:nogroup pair named in the Case comment.
                ASSERT_EQ(::chown((dir / "out").c_str(), 65534, 65534), 0);
            }
            ASSERT_EQ(::chmod((dir / "out").c_str(), c.mode), 0);
            struct stat before {};
            ::stat((dir / "out").c_str(), &before);
            EXPECT_EQ(Encrypt(dir / "out", true), "");
            struct stat after {};
            ASSERT_EQ(::stat((dir / "out").c_str(), &after), 0);
            // A new inode shows the target was replaced by another file, not rewritten in place.
            EXPECT_NE(after.st_ino, before.st_ino); // a new file, put in place at once
            EXPECT_EQ(after.st_mode & 07777, c.expected) << std::oct << c.mode;
            EXPECT_EQ(after.st_uid, before.st_uid) << std::oct << c.mode;
            EXPECT_EQ(after.st_gid, before.st_gid) << std::oct << c.mode;
            EXPECT_EQ(ReadFile(dir / "out"), Expected());
            fs::remove(dir / "out");
        }
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in"});
}

TEST_F(TargetTest, ANewFileGetsTheUsualModeAndAVisibleTemporaryFileIsHiddenAndPrivate) {
    // With umask 027 a new file gets 0666 & ~027 = 0640, the owner read, owner write and group
    // read checked at the end.
    const mode_t saved = ::umask(027);
    const NamedTemporaryOnly route(true);
    std::vector<std::string> during;
    mode_t temporaryMode = 0;
    ProgressHook look([&] {
        during = dir.Entries();
        struct stat info {};
        // Entries are sorted, and '.' comes before 'i', so when two entries exist the temporary
        // file is at index 0, ahead of "in".
        if (during.size() == 2 && ::stat((dir / during[0]).c_str(), &info) == 0) {
            temporaryMode = info.st_mode & 0777;
        }
    });
    EXPECT_EQ(Encrypt(dir / "out", false, &look), "");
    ::umask(saved);
    ASSERT_EQ(during.size(), 2U);
    EXPECT_TRUE(during[0].starts_with(".out.velmora-")) << during[0];
    // The name is the prefix followed by exactly six characters.
    EXPECT_EQ(during[0].size(), std::string(".out.velmora-XXXXXX").size());
    EXPECT_EQ(temporaryMode, 0600U);
    EXPECT_EQ(fs::status(dir / "out").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(TargetTest, ImpossibleTargetsFailBeforeTheSourceIsRead) {
    const struct {
        fs::path target;
        const char* cause;
    } cases[] = {
        {dir / std::string(256, 'n'), "слишком длинное имя файла"},
        {dir / "no-such-folder" / "out", "файл или папка не найдены"},
        {dir / "in" / "out", "часть пути не является папкой"},
    };
    for (const auto& c : cases) {
        RecordingProgress progress;
        EXPECT_NE(Encrypt(c.target, false, &progress).find(c.cause), std::string::npos) << c.target;
        EXPECT_TRUE(progress.reports.empty()) << c.target;
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in"});
}

TEST_F(TargetTest, ARelativeTargetInADeletedWorkingFolderIsNotFound) {
    const fs::path saved = fs::current_path();
    fs::create_directory(dir / "gone");
    fs::current_path(dir / "gone");
    // The working folder is removed while it is still current, so the relative name "out" can no
    // longer be resolved.
    fs::remove(dir / "gone");
    const std::string text = Encrypt("out", false);
    fs::current_path(saved);
    EXPECT_NE(text.find("файл или папка не найдены"), std::string::npos) << text;
}

TEST_F(TargetTest, WriteBackIsStartedAsTheRunGoes) {
    struct Recorder final : CryptMod::WriteBack {
        void Start(int, std::uint64_t offset, std::uint64_t length) override {
            ranges.emplace_back(offset, length);
        }
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    } recorder;
    CryptMod::InstallWriteBack(&recorder);
    WriteFile(dir / "in", SampleBytes(3'000'000)); // about 30 MB encrypted
    const std::string text = Encrypt(dir / "out", false);
    CryptMod::InstallWriteBack(nullptr);
    EXPECT_EQ(text, "");
    const auto size = fs::file_size(dir / "out");
    // A stretch is started only once it is complete, so the count is the size divided by the
    // stretch, rounded down; a shorter tail is not started.
    ASSERT_EQ(recorder.ranges.size(), size / CryptMod::WriteBackStretch) << size;
    std::uint64_t next = 0;
    for (const auto& [offset, length] : recorder.ranges) {
        EXPECT_EQ(offset, next); // each stretch once, in order, from the start
        EXPECT_GE(length, CryptMod::WriteBackStretch);
        // Each range is at least one stretch long and less than two MiB longer.
        EXPECT_LT(length, CryptMod::WriteBackStretch + 2 * 1024 * 1024);
        next = offset + length;
    }
    // Consecutive ranges from offset 0 cover no more than the whole file.
    EXPECT_LE(next, size);
}

TEST_F(TargetTest, BinaryAgeIsNeverWrittenToATerminal) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    // name receives the path of the terminal's slave side, which becomes the target.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    CryptMod::EncryptOptions options = Options(false);
    options.format = CryptMod::FileFormat::Age;
    options.workFactor = 10;
    RecordingProgress quiet;
    const CryptMod::Result result = EncryptFile(dir / "in", name, "key", quiet, options);
    ASSERT_FALSE(result);
    // Binary age output to a terminal is refused with its own cause.
    EXPECT_EQ(result.cause(), CryptMod::Cause::BinaryToTerminal);
    // Armored text may go there.
    options.armor = true;
    // Drains the master side so writes to the terminal do not block once its buffer fills.
    std::thread drain([&] {
        char buffer[4096];
        while (::read(master, buffer, sizeof buffer) > 0) {
        }
    });
    EXPECT_TRUE(EncryptFile(dir / "in", name, "key", quiet, options));
    ::close(slave); // the drain reads to the end, then sees the terminal gone
    drain.join();
    ::close(master);
}
