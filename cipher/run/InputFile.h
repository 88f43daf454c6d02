// A file opened for reading in large blocks, closed when the object goes away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace CryptMod {

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens path; false with error() set when it cannot be opened (EINTR when a signal
    // arrived while the open waited, as it does for a FIFO without a writer).
    bool Open(const std::filesystem::path& path);
    // Reads the process's standard input, which stays open when the object goes away.
    bool OpenStandardInput();
    bool IsDirectory() const { return isDirectory_; }
    bool IsRegular() const { return isRegular_; }
    std::uint64_t Size() const { return size_; }
    // Reads up to capacity bytes; the count read, 0 at the end, -1 with error() set
    // (EINTR when a signal arrived first, so that the caller can decide to go on).
    std::int64_t Read(char* buffer, std::size_t capacity);
    int error() const { return error_; }
    // Whether ReadAt() works here: reads at offsets that leave the file's place alone,
    // from any thread.
    static bool ReadsAtOffsets();
    // Reads up to size bytes from offset; the count, 0 at the end, -1 with `error` set.
    std::int64_t ReadAt(char* buffer, std::size_t size, std::uint64_t offset, int& error) const;
    // Moves the place the next Read() starts at; false with error() set when it cannot.
    bool SeekTo(std::uint64_t offset);
    // True when the open file is a regular file that path also names (under any name:
    // a link, "/dev/stdout" on a redirected output).
    bool SameFileAs(const std::filesystem::path& path) const;

private:
    bool TakeOver(int fd);
    // What the system said of the open file.
    void Record(bool isDirectory, bool isRegular, std::uint64_t device, std::uint64_t inode,
                std::int64_t size) {
        isDirectory_ = isDirectory;
        isRegular_ = isRegular;
        device_ = device;
        inode_ = inode;
        size_ = isRegular_ && size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }

    int fd_ = -1;
    int error_ = 0;
    bool isDirectory_ = false;
    bool isRegular_ = false;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::uint64_t size_ = 0;
};

} // namespace CryptMod
