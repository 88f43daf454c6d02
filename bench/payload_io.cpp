// What each way of moving a payload through the cipher costs in processor time on this
// machine: a file read, sealed in 64 KiB chunks with OpenSSL's ChaCha20-Poly1305 and
// written into a new file, one thread, by
//   copy          pread and pwrite alone, no cipher (the copying any reader pays)
//   seal          the cipher alone, over one buffer (no file)
//   read-write    pread, seal, pwrite: what velmora-cli does on each of its two lanes
//   map-source    the source mapped in 4 MiB windows instead of read
//   map-populate  the same, the windows' pages mapped in advance (MAP_POPULATE)
//   map-target    the target sized first, mapped in windows and sealed into
// Built and run by bench/payload_io.sh; prints user + system seconds of each way.
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Chunk = 64 * 1024;
constexpr std::size_t Sealed = Chunk + 16;
constexpr std::size_t BlockChunks = 4;   // a lane's block: 256 KiB
constexpr std::size_t WindowChunks = 64; // a mapped window: 4 MiB

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "payload_io: %s failed: %s\n", what, std::strerror(errno));
    std::exit(1);
}

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

class Sealer {
public:
    Sealer() : context_(EVP_CIPHER_CTX_new()) {
        if (!context_ || EVP_EncryptInit_ex(context_.get(), EVP_chacha20_poly1305(), nullptr, key_,
                                            nonce_) != 1) {
            Die("EVP_EncryptInit_ex");
        }
    }
    void Seal(const unsigned char* in, unsigned char* out) {
        int written = 0;
        nonce_[10]++;
        if (EVP_EncryptInit_ex(context_.get(), nullptr, nullptr, nullptr, nonce_) != 1 ||
            EVP_EncryptUpdate(context_.get(), out, &written, in, Chunk) != 1 ||
            EVP_EncryptFinal_ex(context_.get(), out + written, &written) != 1 ||
            EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_AEAD_GET_TAG, 16, out + Chunk) != 1) {
            Die("sealing");
        }
    }

private:
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context_;
    unsigned char key_[32] = {1};
    unsigned char nonce_[12] = {};
};

struct Fd {
    explicit Fd(int value) : fd(value) {}
    ~Fd() {
        if (fd >= 0) {
            close(fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int fd;
};

void ReadAll(int fd, unsigned char* to, std::size_t size, off_t at) {
    if (pread(fd, to, size, at) != static_cast<ssize_t>(size)) {
        Die("pread");
    }
}

void WriteAll(int fd, const unsigned char* from, std::size_t size, off_t at) {
    if (pwrite(fd, from, size, at) != static_cast<ssize_t>(size)) {
        Die("pwrite");
    }
}

struct Mapping {
    Mapping(std::size_t size, int protection, int flags, int fd, off_t at)
        : size(size), address(mmap(nullptr, size, protection, flags, fd, at)) {
        if (address == MAP_FAILED) {
            Die("mmap");
        }
    }
    ~Mapping() { munmap(address, size); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    unsigned char* bytes() const { return static_cast<unsigned char*>(address); }
    std::size_t size;
    void* address;
};

// Runs one way over the source's whole chunks into target.
void Run(const std::string& way, int in, int out, std::size_t chunks) {
    Sealer sealer;
    std::vector<unsigned char> read(BlockChunks * Sealed);
    std::vector<unsigned char> sealed(BlockChunks * Sealed);
    if (way == "copy" || way == "read-write") {
        for (std::size_t first = 0; first < chunks; first += BlockChunks) {
            const std::size_t count = std::min(BlockChunks, chunks - first);
            ReadAll(in, read.data(), count * Chunk, static_cast<off_t>(first * Chunk));
            if (way == "copy") {
                WriteAll(out, read.data(), count * Chunk, static_cast<off_t>(first * Chunk));
                continue;
            }
            for (std::size_t i = 0; i < count; ++i) {
                sealer.Seal(read.data() + i * Chunk, sealed.data() + i * Sealed);
            }
            WriteAll(out, sealed.data(), count * Sealed, static_cast<off_t>(first * Sealed));
        }
    } else if (way == "seal") {
        for (std::size_t i = 0; i < chunks; ++i) {
            sealer.Seal(read.data(), sealed.data());
        }
    } else if (way == "map-source" || way == "map-populate") {
        const int flags = MAP_SHARED | (way == "map-populate" ? MAP_POPULATE : 0);
        for (std::size_t first = 0; first < chunks; first += WindowChunks) {
            const std::size_t count = std::min(WindowChunks, chunks - first);
            const Mapping window(count * Chunk, PROT_READ, flags, in,
                                 static_cast<off_t>(first * Chunk));
            for (std::size_t block = 0; block < count; block += BlockChunks) {
                const std::size_t inBlock = std::min(BlockChunks, count - block);
                for (std::size_t i = 0; i < inBlock; ++i) {
                    sealer.Seal(window.bytes() + (block + i) * Chunk, sealed.data() + i * Sealed);
                }
                WriteAll(out, sealed.data(), inBlock * Sealed,
                         static_cast<off_t>((first + block) * Sealed));
            }
        }
    } else if (way == "map-target") {
        if (ftruncate(out, static_cast<off_t>(chunks * Sealed)) != 0) {
            Die("ftruncate");
        }
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        for (std::size_t first = 0; first < chunks; first += WindowChunks) {
            const std::size_t count = std::min(WindowChunks, chunks - first);
            const std::size_t start = first * Sealed;
            const std::size_t aligned = start / page * page;
            const Mapping window(count * Sealed + (start - aligned), PROT_READ | PROT_WRITE,
                                 MAP_SHARED | MAP_POPULATE, out, static_cast<off_t>(aligned));
            unsigned char* const to = window.bytes() + (start - aligned);
            for (std::size_t block = 0; block < count; block += BlockChunks) {
                const std::size_t inBlock = std::min(BlockChunks, count - block);
                ReadAll(in, read.data(), inBlock * Chunk,
                        static_cast<off_t>((first + block) * Chunk));
                for (std::size_t i = 0; i < inBlock; ++i) {
                    sealer.Seal(read.data() + i * Chunk, to + (block + i) * Sealed);
                }
            }
        }
    } else {
        std::fprintf(stderr, "payload_io: unknown way %s\n", way.c_str());
        std::exit(2);
    }
}

} // namespace

// payload_io WAY SOURCE TARGET: the processor seconds of one way.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: payload_io WAY SOURCE TARGET\n");
        return 2;
    }
    const Fd in(open(argv[2], O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (in.fd < 0 || fstat(in.fd, &info) != 0) {
        Die("opening the source");
    }
    unlink(argv[3]);
    const Fd out(open(argv[3], O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0) {
        Die("creating the target");
    }
    const double before = ProcessorSeconds();
    Run(argv[1], in.fd, out.fd, static_cast<std::size_t>(info.st_size) / Chunk);
    std::printf("%.3f\n", ProcessorSeconds() - before);
    return 0;
}
