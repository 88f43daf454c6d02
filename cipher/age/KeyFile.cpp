#include "cipher/age/KeyFile.h"

#include "cipher/age/AgeCodecs.h"
#include "cipher/age/AgeKeys.h"

#include <memory>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CryptMod::age {
namespace {

// The new file, removed again unless Keep() was called; only while the name still
// leads to it, so that a file put there by someone else meanwhile stays.
class NewFile {
public:
    // mode: the key itself is the owner's alone; its public half anyone may read.
    NewFile(const std::filesystem::path& path, mode_t mode)
        : path_(path),
          fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)) {}
    ~NewFile() {
        if (fd_ < 0) {
            return;
        }
        struct stat opened {};
        struct stat named {};
        if (!kept_ && ::fstat(fd_, &opened) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            ::unlink(path_.c_str());
        }
        ::close(fd_);
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    int fd() const { return fd_; }
    void Keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    int fd_;
    bool kept_ = false;
};

// 0 when all of text is on the disk, else the error number.
int WriteDurably(int fd, std::string_view text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t got = ::write(fd, text.data() + written, text.size() - written);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got < 0 ? errno : ENOSPC;
        }
        written += static_cast<std::size_t>(got);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// The identity file's text encrypted with the passphrase, as a binary age file.
Fault Protect(const SecretText& text, const SecretText& passphrase, std::string& file) {
    EncryptSettings settings;
    settings.workFactor = DefaultWorkFactor; // what age -p writes
    std::unique_ptr<AgeEncoder> encoder;
    if (auto failure = AgeEncoder::Create(settings, passphrase.view(), encoder)) {
        return failure;
    }
    file.resize(encoder->OutputCapacity(text.size()) * 2);
    char* out = file.data();
    if (auto failure = encoder->Feed(text.bytes(), text.size(), out)) {
        return failure;
    }
    if (auto failure = encoder->Finish(out)) {
        return failure;
    }
    file.resize(static_cast<std::size_t>(out - file.data()));
    return std::nullopt;
}

Failure CreateFailure(const std::filesystem::path& path, int error) {
    // A dangling symbolic link counts as existing too: O_EXCL never follows it.
    return Failure{error == EEXIST ? Cause::KeyFileExists : Cause::KeyFileCreate, path, error};
}

} // namespace

Result WriteNewIdentity(const std::filesystem::path& path, const ShowRecipient& show,
                        const NewIdentityOptions& options) {
    NewFile file(path, 0600);
    if (file.fd() < 0) {
        return CreateFailure(path, errno);
    }
    std::optional<NewFile> publicFile;
    const std::filesystem::path publicPath = path.string() + ".pub";
    if (options.writePublicFile) {
        publicFile.emplace(publicPath, 0644);
        if (publicFile->fd() < 0) {
            return CreateFailure(publicPath, errno);
        }
    }
    const GeneratedIdentity identity = GenerateIdentity();
    // Holds the secret key: wiped when it goes away.
    const SecretText text = IdentityFileText(identity);
    // Encrypted, the file holds nothing secret.
    std::string protectedText;
    if (options.passphrase != nullptr) {
        if (auto failure = Protect(text, *options.passphrase, protectedText)) {
            failure->path = path;
            return *failure;
        }
    }
    if (const int failure =
            WriteDurably(file.fd(), options.passphrase != nullptr ? std::string_view(protectedText)
                                                                  : text.view())) {
        return Failure{Cause::KeyFileWrite, path, failure};
    }
    if (publicFile) {
        if (const int failure = WriteDurably(publicFile->fd(), identity.recipient + "\n")) {
            return Failure{Cause::KeyFileWrite, publicPath, failure};
        }
    }
    if (const int failure = show(identity.recipient)) {
        return Failure{Cause::KeyNotShown, path, failure};
    }
    file.Keep();
    if (publicFile) {
        publicFile->Keep();
    }
    return {};
}

} // namespace CryptMod::age
