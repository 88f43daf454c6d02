#include "SafeOutput.h"

#include <QFile>

#include <cerrno>

namespace CryptMod {
namespace {

// The temporary name used to replace an existing file is the target's name plus
// seven characters; names this long or longer cannot be replaced that way.
constexpr std::size_t LongestReplaceableName = 248;

} // namespace

SafeOutput::SafeOutput(std::filesystem::path target) : target_(std::move(target)) {}

Failure SafeOutput::Fail(Cause cause, int error) const {
    Failure failure{cause, target_};
    failure.error = error;
    return failure;
}

bool SafeOutput::NameTooLongToReplace() const {
    return targetExisted_ && target_.filename().native().size() > LongestReplaceableName;
}

std::optional<Failure> SafeOutput::Open() {
#ifdef _WIN32
    const QString name = QString::fromStdWString(target_.native());
#else
    const QByteArray native(target_.native().data(),
                            static_cast<qsizetype>(target_.native().size()));
    const QString name = QFile::decodeName(native);
    // A name that does not survive the trip through Qt's file names would be written
    // under another name: refuse it rather than create a different file.
    if (QFile::encodeName(name) != native) {
        return Fail(Cause::TargetName, 0);
    }
#endif
    std::error_code ec;
    const auto status = std::filesystem::status(target_, ec);
    if (std::filesystem::is_directory(status)) {
        return Fail(Cause::TargetIsDir, EISDIR);
    }
    targetExisted_ = std::filesystem::exists(status);

    file_.setFileName(name);
    errno = 0;
    // Unbuffered: the engine hands over large blocks and wants each write's errno.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return Fail(NameTooLongToReplace() ? Cause::LongNameReplace : Cause::CreateTarget, errno);
    }
    return std::nullopt;
}

std::optional<Failure> SafeOutput::Write(const char* data, std::size_t size) {
    while (size > 0) {
        errno = 0;
        const qint64 written = file_.write(data, static_cast<qint64>(size));
        if (written <= 0) {
            const int error = errno != 0 ? errno : EIO;
            file_.cancelWriting();
            return Fail(Cause::WriteTarget, error);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

std::optional<Failure> SafeOutput::Commit() {
    errno = 0;
    if (file_.commit()) {
        return std::nullopt;
    }
    return Fail(NameTooLongToReplace() ? Cause::LongNameReplace : Cause::SaveTarget, errno);
}

} // namespace CryptMod
