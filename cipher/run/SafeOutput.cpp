#include "cipher/run/SafeOutput.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

namespace CryptMod {
namespace {

// The longest name a folder entry may have on the file systems the program meets.
constexpr std::size_t LongestName = 255;
constexpr std::string_view TemporaryMark = ".velmora-";
constexpr std::size_t RandomLetters = 6;

} // namespace

std::string SafeOutput::TemporaryName(const std::string& name) {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t room = LongestName - 1 - TemporaryMark.size() - RandomLetters;
    std::size_t keep = std::min(name.size(), room);
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    std::random_device random;
    std::string result = "." + name.substr(0, keep) + std::string(TemporaryMark);
    for (std::size_t i = 0; i < RandomLetters; ++i) {
        result += Letters[random() % (sizeof Letters - 1)];
    }
    return result;
}

SafeOutput::SafeOutput(std::filesystem::path target, const FileOptions& options,
                       ProgressReporter& progress)
    : target_(std::move(target)), place_(target_), options_(options), progress_(progress) {}

SafeOutput::~SafeOutput() {
    Discard();
}

Failure SafeOutput::Fail(Cause cause, int error) const {
    Failure failure{cause, target_};
    failure.error = error;
    return failure;
}

Outcome SafeOutput::FinishWriting() {
    WaitForWriting();
    return std::exchange(writeFailure_, std::nullopt);
}

void SafeOutput::WaitForWriting() {
    if (writing_) {
        writer_->Wait();
        writing_ = false;
    }
}

Outcome SafeOutput::OpenDirect(int fd) {
    if (fd < 0) {
        return Fail(Cause::CreateTarget, errno);
    }
    fd_ = fd;
    direct_ = true;
    return std::nullopt;
}

} // namespace CryptMod
