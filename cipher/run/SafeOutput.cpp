/*
 * Holds the parts of SafeOutput that both platforms share. TemporaryName builds a random name
 * beside the target, and Fail ties a cause and an errno to the target as given. OpenDirect adopts
 * a descriptor for output that is written into directly. FinishWriting and WaitForWriting end the
 * background writer's current write, and the destructor's Discard waits for it before removing
 * anything.
 */
#include "cipher/run/SafeOutput.h"

#include "cipher/core/LocalFiles.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

namespace CryptMod {
namespace {

constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

} // namespace

std::string SafeOutput::TemporaryName(const std::string& name) {
    std::random_device random;
    std::string result = TemporaryStem(name);
    for (std::size_t i = 0; i < TemporaryLetters; ++i) {
        // sizeof Letters - 1 is 62, the 26+26+10 characters without the terminating null, so each
        // letter added is one of them.
        result += Letters[random() % (sizeof Letters - 1)];
    }
    return result;
}

SafeOutput::SafeOutput(std::filesystem::path target, const FileOptions& options,
                       ProgressReporter& progress)
    : target_(std::move(target)), place_(target_), options_(options), progress_(progress) {}

SafeOutput::~SafeOutput() {
    // Without Commit, this removes a named temporary file and closes what is open.
    Discard();
}

Failure SafeOutput::Fail(Cause cause, int error) const {
    Failure failure{cause, target_};
    failure.error = error;
    return failure;
}

Fault SafeOutput::FinishWriting() {
    WaitForWriting();
    // The failure is handed over only once: it is cleared here, so a later call returns nothing
    // unless a new write fails.
    return std::exchange(writeFailure_, std::nullopt);
}

void SafeOutput::WaitForWriting() {
    // The flag guards Wait, and writeFailure_ is left for FinishWriting to report.
    if (writing_) {
        writer_->Wait();
        writing_ = false;
    }
}

Fault SafeOutput::OpenDirect(int fd) {
    if (fd < 0) {
        // errno still holds the error from the failed dup or open that produced fd.
        return Fail(Cause::CreateTarget, errno);
    }
    fd_ = fd;
    // direct_ turns Commit into a no-op and makes CanWriteStartLater false.
    direct_ = true;
    return std::nullopt;
}

} // namespace CryptMod
