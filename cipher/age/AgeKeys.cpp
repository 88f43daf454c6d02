/*
 * Makes and reads age X25519 key text. GenerateIdentity draws a random secret, derives its public
 * key with libsodium, and Bech32-encodes both: the secret under IdentityHrp, uppercased, and the
 * public key through RecipientText under "age". IdentityFileText writes a generated identity after
 * two comment lines: its UTC creation time and its recipient. RecipientKey reverses RecipientText.
 */
#include "AgeKeys.h"

#include "Bech32.h"
#include "Identities.h"
#include "Sodium.h"
#include "cipher/age/KeyBytes.h"

#include <ctime>

namespace CryptMod::age {
namespace {

constexpr std::string_view RecipientHrp = "age";

// Changes ASCII letters only, so the locale does not matter; Bech32 text is ASCII.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

} // namespace

GeneratedIdentity::~GeneratedIdentity() {
    WipeStorage(secretKey);
}

GeneratedIdentity GenerateIdentity() {
    EnsureSodium();
    X25519Identity identity;
    randombytes_buf(identity.secret.data(), identity.secret.size());
    crypto_scalarmult_base(identity.publicKey.data(), identity.secret.data());
    Bech32Words words = BytesToWords(identity.secret.data(), identity.secret.size());
    std::string lower = EncodeBech32(IdentityHrp, words);
    GeneratedIdentity generated;
    generated.secretKey = Upper(lower);
    WipeStorage(lower); // the words wipe themselves
    generated.recipient = RecipientText(identity.publicKey);
    return generated;
}

std::string RecipientText(const PublicKey& publicKey) {
    return EncodeBech32(RecipientHrp, BytesToWords(publicKey.data(), publicKey.size()));
}

SecretText IdentityFileText(const GeneratedIdentity& identity) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The timestamp takes 20 characters for a four-digit year, so 32 holds it and its terminator.
    char created[32] = {};
    std::strftime(created, sizeof created, "%Y-%m-%dT%H:%M:%SZ", &utc);
    const std::string header =
        std::string("# created: ") + created + "\n# public key: " + identity.recipient + "\n";
    SecretText text;
    text.str().reserve(header.size() + identity.secretKey.size() + 1);
    text.str().append(header).append(identity.secretKey).append("\n");
    return text;
}

std::optional<PublicKey> RecipientKey(std::string_view text) {
    const auto decoded = DecodeBech32(text);
    // A valid Bech32 string under another prefix, an identity's for one, is not a recipient.
    if (!decoded || decoded->hrp != RecipientHrp) {
        return std::nullopt;
    }
    const auto bytes = WordsToBytes(decoded->words);
    PublicKey key{};
    // A failed conversion, or any length but 32 bytes, is refused.
    if (!bytes || bytes->size() != key.size()) {
        return std::nullopt;
    }
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

bool IsRecipient(std::string_view text) {
    return RecipientKey(text).has_value();
}

} // namespace CryptMod::age
