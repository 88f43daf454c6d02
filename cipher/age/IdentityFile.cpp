/*
 * Reads an identity file once, decides which of four kinds it is, and turns it into identities,
 * asking for a passphrase only for protected kinds. Read loads the text and recognises a
 * passphrase-encrypted age file, then an OpenSSH private key. Anything else is taken as plain key
 * lines, which are parsed into a throwaway list so format errors show without a passphrase.
 * LoadRead then parses the lines, decrypts them through Decrypt, or loads the SSH key into the
 * caller's IdentitySet. InspectIdentityFile stops after Read, RecipientsOfIdentityFile goes on to
 * public keys, and LoadIdentityFile loads; only LoadIdentityFile passes dashIsStandardInput on.
 */
#include "cipher/age/IdentityFile.h"

#include "cipher/age/AgeCodecs.h"
#include "cipher/age/AgeFormat.h"
#include "cipher/age/AgeKeys.h"
#include "cipher/age/Identities.h"
#include "cipher/age/SshPrivateKey.h"

namespace CryptMod::age {
namespace {

// Holds the text and kind of one read file, passed from Read to LoadRead so the file is read only
// once; encoding matters only for ProtectedAgeKeys.
struct ReadFile {
    SecretText text;
    IdentityFileKind kind = IdentityFileKind::AgeKeys;
    Encoding encoding = Encoding::Binary; // of a protected age file
};

// Reads the file and tells its kind; the key lines of a plain file are checked too.
Fault Read(const std::filesystem::path& path, ReadFile& file, ProgressReporter& progress,
           bool dashIsStandardInput) {
    if (auto failure = ReadIdentityText(path, file.text, progress, dashIsStandardInput)) {
        return failure;
    }
    // The order of tests decides the kind: an encrypted age file is tested first, an OpenSSH key
    // next, and anything else must be key lines.
    if (const auto encoding = LooksLikeAge(file.text.view())) {
        file.kind = IdentityFileKind::ProtectedAgeKeys;
        file.encoding = *encoding;
        return std::nullopt;
    }
    if (LooksLikeSshPrivateKey(file.text.view())) {
        bool isProtected = false;
        // This only tells whether the key is protected; the key itself is loaded later, in
        // LoadRead.
        if (auto failure = InspectSshPrivateKey(file.text, path, isProtected)) {
            return failure;
        }
        file.kind = isProtected ? IdentityFileKind::ProtectedSshKey : IdentityFileKind::SshKey;
        return std::nullopt;
    }
    file.kind = IdentityFileKind::AgeKeys;
    std::vector<X25519Identity> checked;
    // The lines are parsed into a discarded vector only so that bad lines, or a file without keys,
    // are reported here already.
    return ParseIdentityLines(file.text.view(), path, checked);
}

Fault AskFor(const std::filesystem::path& path, const AskIdentityPassphrase& ask,
             SecretText& passphrase) {
    // A missing callback and one that returns false both end as Stopped, so declining the prompt
    // is never reported as a wrong passphrase.
    if (!ask || !ask(path, passphrase)) {
        return Failure{Cause::Stopped, path};
    }
    return std::nullopt;
}

// The key lines inside a protected age file, decrypted in memory that is wiped.
Fault Decrypt(const std::filesystem::path& path, const ReadFile& file,
              const AskIdentityPassphrase& ask, SecretText& plain, ProgressReporter& progress) {
    SecretText passphrase;
    if (auto failure = AskFor(path, ask, passphrase)) {
        return failure;
    }
    DecryptKeys keys;
    keys.passphrase = passphrase.view();
    // Lets the key derivation from the passphrase be cut short when progress asks to stop.
    keys.stopRequested = [&progress] { return progress.StopRequested(); };
    AgeDecoder decoder(file.encoding == Encoding::Armored, std::move(keys));
    const std::size_t size = file.text.size();
    // Room for all of it at once, so that the text never moves and leaves a copy behind.
    plain.str().resize(2 * decoder.OutputCapacity(size));
    char* out = plain.str().data();
    Fault failure = decoder.Feed(file.text.bytes(), size, out);
    if (!failure) {
        failure = decoder.Finish(out);
    }
    if (failure) {
        // Any partial plaintext is dropped with its holder before the cause is mapped.
        plain = SecretText();
        // A wrong key becomes IdentityPassphraseWrong. Stop, empty-passphrase and scrypt failures
        // keep their cause with this file's path, and every other decoder failure is reported as a
        // damaged protected file.
        switch (failure->cause) {
        case Cause::AgeWrongKey:
            return Failure{Cause::IdentityPassphraseWrong, path};
        case Cause::Stopped:
        case Cause::EmptyPassword:
        case Cause::AgeScryptFailed:
            failure->path = path;
            return failure;
        default:
            return Failure{Cause::IdentityProtectedDamaged, path};
        }
    }
    // Feed and Finish advance out past what they wrote, so the distance from the start is the
    // plaintext's length.
    plain.str().resize(static_cast<std::size_t>(out - plain.str().data()));
    return std::nullopt;
}

Fault LoadRead(const std::filesystem::path& path, const ReadFile& file,
               const AskIdentityPassphrase& ask, IdentitySet& identities,
               ProgressReporter& progress) {
    switch (file.kind) {
    case IdentityFileKind::AgeKeys:
        return ParseIdentityLines(file.text.view(), path, identities.x25519);
    case IdentityFileKind::ProtectedAgeKeys: {
        SecretText plain;
        if (auto failure = Decrypt(path, file, ask, plain, progress)) {
            return failure;
        }
        // The decrypted text goes through the same line parser as a plain key file.
        return ParseIdentityLines(plain.view(), path, identities.x25519);
    }
    case IdentityFileKind::SshKey:
    case IdentityFileKind::ProtectedSshKey: {
        SecretText passphrase;
        const bool isProtected = file.kind == IdentityFileKind::ProtectedSshKey;
        // An unprotected SSH key is loaded with a null passphrase and never prompts.
        if (isProtected) {
            if (auto failure = AskFor(path, ask, passphrase)) {
                return failure;
            }
        }
        SshIdentity identity;
        if (auto failure =
                LoadSshPrivateKey(file.text, isProtected ? &passphrase : nullptr, path, identity,
                                  [&progress] { return progress.StopRequested(); })) {
            return failure;
        }
        identities.ssh.push_back(std::move(identity));
        return std::nullopt;
    }
    }
    return std::nullopt;
}

} // namespace

Fault InspectIdentityFile(const std::filesystem::path& file, IdentityFileKind& kind,
                          ProgressReporter& progress) {
    ReadFile read;
    if (auto failure = Read(file, read, progress, false)) {
        return failure;
    }
    kind = read.kind;
    return std::nullopt;
}

Fault RecipientsOfIdentityFile(const std::filesystem::path& file, const AskIdentityPassphrase& ask,
                               std::vector<std::string>& recipients, ProgressReporter& progress) {
    ReadFile read;
    if (auto failure = Read(file, read, progress, false)) {
        return failure;
    }
    SshPublicKey inTheClear;
    // A protected OpenSSH key whose public half can be read gives its recipient without asking for
    // any passphrase. Otherwise the identities are fully loaded, which may prompt.
    if (read.kind == IdentityFileKind::ProtectedSshKey &&
        SshPublicKeyInTheClear(read.text, inTheClear)) {
        recipients.push_back(SshRecipientText(inTheClear));
        return std::nullopt;
    }
    IdentitySet identities;
    if (auto failure = LoadRead(file, read, ask, identities, progress)) {
        return failure;
    }
    for (const X25519Identity& identity : identities.x25519) {
        recipients.push_back(RecipientText(identity.publicKey));
    }
    for (const SshIdentity& identity : identities.ssh) {
        recipients.push_back(SshRecipientText(identity.publicKey));
    }
    return std::nullopt;
}

Fault LoadIdentityFile(const std::filesystem::path& file, const AskIdentityPassphrase& ask,
                       IdentitySet& identities, ProgressReporter& progress,
                       bool dashIsStandardInput) {
    ReadFile read;
    if (auto failure = Read(file, read, progress, dashIsStandardInput)) {
        return failure;
    }
    return LoadRead(file, read, ask, identities, progress);
}

} // namespace CryptMod::age
