#include "Keygen.h"

#include "cipher/ErrorText.h"
#include "cipher/age/AgeKeys.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cli {
namespace {

// The new file, removed again unless Keep() was called.
class NewFile {
public:
    explicit NewFile(const std::filesystem::path& path)
        : path_(path),
          fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) {}
    ~NewFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (fd_ >= 0 && !kept_) {
            ::unlink(path_.c_str());
        }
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

} // namespace

std::optional<std::string> WriteNewIdentity(const std::filesystem::path& path, std::string& error) {
    const std::string name = "«" + path.string() + "»";
    NewFile file(path);
    if (file.fd() < 0) {
        // A dangling symbolic link counts as existing too: O_EXCL never follows it.
        error = errno == EEXIST ? "Файл " + name + " уже существует: новый ключ в него не записан."
                                : "Не удается создать файл ключа " + name + ": " +
                                      CryptMod::DescribeError(errno) + ".";
        return std::nullopt;
    }
    const CryptMod::age::GeneratedIdentity identity = CryptMod::age::GenerateIdentity();
    // Holds the secret key: wiped when it goes away.
    const CryptMod::SecretText text = CryptMod::age::IdentityFileText(identity);
    if (const int failure = WriteDurably(file.fd(), text.view())) {
        error = "Не удается записать файл ключа " + name + ": " + CryptMod::DescribeError(failure) +
                ".";
        return std::nullopt;
    }
    file.Keep();
    return identity.recipient;
}

} // namespace cli
