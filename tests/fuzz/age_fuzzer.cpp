// Reads arbitrary bytes as an age file (header, armor, stream), fed in pieces of a
// size the input chooses. Besides not crashing: a file that opens must give back the
// same bytes after writing them again and reading that.
//
// Input: one byte m, then the file. m's lowest bit picks the key: the X25519 identity
// whose recipient is age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj
// (32 bytes 0x42) together with the SSH keys of tests/data/age (ssh-ed25519.key,
// ssh-rsa.key), or the passphrase "fuzz" with work factors above 4 refused, so that
// scrypt stays cheap. The other bits give the piece size.

#include "cipher/run/FormatDetection.h"
#include "cipher/age/AgeCodecs.h"
#include "cipher/age/Identities.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace CryptMod;
using namespace CryptMod::age;

constexpr const char* Recipient = "age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj";
constexpr const char* Passphrase = "fuzz";

DecryptKeys Keys(bool byPassphrase) {
    DecryptKeys keys;
    keys.maxWorkFactor = 4;
    if (byPassphrase) {
        keys.passphrase = Passphrase;
        return keys;
    }
    X25519Identity identity;
    if (!ParseIdentity("AGE-SECRET-KEY-1GFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPQ4EGAEX",
                       identity)) {
        std::abort();
    }
    keys.identities.x25519.push_back(identity);
    // Read once: libssh's import is slow beside a run over a few bytes.
    static const IdentitySet ssh = [] {
        IdentitySet loaded;
        NullProgress quiet;
        if (LoadIdentities({VELMORA_AGE_DATA "/ssh-ed25519.key", VELMORA_AGE_DATA "/ssh-rsa.key"},
                           {}, loaded, quiet)) {
            std::abort();
        }
        return loaded;
    }();
    keys.identities.ssh = ssh.ssh;
    return keys;
}

// The decoded bytes, or nothing when the file does not open.
std::optional<std::string> Decode(const std::string& file, bool byPassphrase, std::size_t piece) {
    const bool armored = DetectFormat(file) == DetectedFormat::AgeArmored;
    AgeDecoder decoder(armored, Keys(byPassphrase));
    std::string plain;
    std::string out(decoder.OutputCapacity(piece), '\0');
    const auto* data = reinterpret_cast<const unsigned char*>(file.data());
    for (std::size_t at = 0; at < file.size(); at += piece) {
        char* end = out.data();
        if (decoder.Feed(data + at, std::min(piece, file.size() - at), end)) {
            return std::nullopt;
        }
        plain.append(out.data(), end);
    }
    char* end = out.data();
    if (decoder.Finish(end)) {
        return std::nullopt;
    }
    plain.append(out.data(), end);
    return plain;
}

std::string Encode(const std::string& plain, bool byPassphrase, bool armor) {
    EncryptSettings settings{armor, {}, 2, {}};
    if (!byPassphrase) {
        settings.recipients = {Recipient};
    }
    std::unique_ptr<AgeEncoder> encoder;
    if (AgeEncoder::Create(settings, Passphrase, encoder)) {
        std::abort();
    }
    std::string out(encoder->OutputCapacity(plain.size()), '\0');
    char* end = out.data();
    if (encoder->Feed(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), end) ||
        encoder->Finish(end)) {
        std::abort();
    }
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool byPassphrase = (data[0] & 1) != 0;
    const std::size_t piece =
        (data[0] >> 1) == 0 ? size : static_cast<std::size_t>(data[0] >> 1) * 997;
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto plain = Decode(file, byPassphrase, piece);
    if (!plain) {
        return 0;
    }
    for (const bool armor : {false, true}) {
        if (Decode(Encode(*plain, byPassphrase, armor), byPassphrase, piece) != plain) {
            std::fprintf(stderr, "writing and reading again changed the bytes\n");
            std::abort();
        }
    }
    return 0;
}
