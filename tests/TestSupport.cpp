#include "TestSupport.h"

#include "cipher/run/SafeOutput.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable to remove them.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::Entries() const {
    return EntriesOf(path_);
}

std::vector<std::string> TempDir::EntriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

NamedTemporaryOnly::NamedTemporaryOnly(bool on) {
    if (on) {
        ::setenv(CryptMod::NamedTemporaryVariable, "1", 1);
    } else {
        ::unsetenv(CryptMod::NamedTemporaryVariable);
    }
}

NamedTemporaryOnly::~NamedTemporaryOnly() {
    ::unsetenv(CryptMod::NamedTemporaryVariable);
}

fs::path DataFile(const std::string& name) {
    return fs::path(VELMORA_TEST_DATA) / name;
}

BoundSocket::BoundSocket(const fs::path& path) : socket_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_ < 0 || path.native().size() >= sizeof(address.sun_path)) {
        if (socket_ >= 0) {
            ::close(socket_);
        }
        throw std::runtime_error("cannot make a socket at " + path.string());
    }
    path.native().copy(address.sun_path, path.native().size());
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(socket_);
        throw std::runtime_error("cannot bind a socket at " + path.string());
    }
}

BoundSocket::~BoundSocket() {
    ::close(socket_);
}

std::string SampleBytes(std::size_t size, std::uint32_t variant) {
    std::mt19937 generator(variant);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

} // namespace testing_support
