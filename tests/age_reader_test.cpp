// The age reader's strictness below the file routines: canonical base64, the armor's
// whitespace and line ends, and chunk rules no writer at hand breaks.
#include "cipher/age/AgeCodecs.h"
#include "cipher/age/AgeKeys.h"
#include "cipher/age/Armor.h"
#include "cipher/age/Base64.h"
#include "cipher/age/Header.h"
#include "cipher/age/Identities.h"

#include <gtest/gtest.h>

#include <array>

using namespace CryptMod;
using namespace CryptMod::age;

namespace {

// Runs the decoder over text in one piece; the output, or the failure's cause.
std::optional<Cause> Decode(const std::string& text, const X25519Identity& identity,
                            std::string* plain = nullptr) {
    DecryptKeys keys;
    keys.identities.x25519.push_back(identity);
    AgeDecoder decoder(text.find("-----BEGIN") != std::string::npos, std::move(keys));
    std::string out(decoder.OutputCapacity(text.size()), '\0');
    char* end = out.data();
    auto failure =
        decoder.Feed(reinterpret_cast<const unsigned char*>(text.data()), text.size(), end);
    if (!failure) {
        failure = decoder.Finish(end);
    }
    if (failure) {
        return failure->cause;
    }
    if (plain != nullptr) {
        *plain = out.substr(0, static_cast<std::size_t>(end - out.data()));
    }
    return std::nullopt;
}

std::string Encode(const std::string& plain, const std::string& recipient, bool armor) {
    std::unique_ptr<AgeEncoder> encoder;
    EXPECT_FALSE(AgeEncoder::Create({armor, {recipient}, 18, {}}, "", encoder));
    std::string out(encoder->OutputCapacity(plain.size()), '\0');
    char* end = out.data();
    EXPECT_FALSE(
        encoder->Feed(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), end));
    EXPECT_FALSE(encoder->Finish(end));
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace

TEST(AgeReader, OnlyCanonicalUnpaddedBase64) {
    const std::pair<const char*, bool> cases[] = {
        {"AA", true}, {"AB", false},  {"AA==", false}, {"AAA", true},   {"AAB", false},
        {"A", false}, {"AAAA", true}, {"AA\n", false}, {"A-A_", false}, {"", true},
    };
    for (const auto& [text, ok] : cases) {
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(DecodeBase64(text, bytes), ok) << text;
    }
    std::array<unsigned char, 2> two{};
    EXPECT_TRUE(DecodeBase64Exact("AAA", two.data(), two.size()));
    EXPECT_FALSE(DecodeBase64Exact("AA", two.data(), two.size()));
}

TEST(AgeReader, ArmorAllowsOnlyWhitespaceAroundAndLineEndsOfEitherKind) {
    const GeneratedIdentity generated = GenerateIdentity();
    X25519Identity identity;
    ASSERT_TRUE(ParseIdentity(generated.secretKey, identity));
    // A size whose armor ends in a padded group.
    std::string plain(1000, 'x');
    std::string armored = Encode(plain, generated.recipient, true);
    while (armored.find("=\n") == std::string::npos) {
        plain += 'x';
        armored = Encode(plain, generated.recipient, true);
    }
    const std::string binary = Encode(plain, generated.recipient, false);

    const std::pair<std::string, std::optional<Cause>> cases[] = {
        {armored, std::nullopt},
        {Replace(armored, "\n", "\r\n"), std::nullopt},
        {" \n\t\r\n" + armored + "\n \n", std::nullopt},
        {"\n\r   \t\n" + armored + "\r\n \t\n\r", std::nullopt}, // a lone CR among them
        {armored.substr(0, armored.size() - 1), std::nullopt},   // no line end after the end line
        {armored + "x", Cause::AgeArmor},
        {"x" + armored, Cause::AgeArmor},
        {Replace(armored, "\n", "\r"), Cause::AgeArmor},
        {Replace(armored, "-----\n", "-----\n\n"), Cause::AgeArmor}, // empty line in the block
        {Replace(armored, "=\n", "\n"), Cause::AgeArmor},            // padding missing
        {binary, std::nullopt},
        {Replace(binary, "\n-> ", "\r\n-> "), Cause::AgeHeader},
        {Replace(binary, "-> X25519 ", "-> X25519  "), Cause::AgeHeader},
        {Replace(binary, "-> X25519", "-> X25519 extra"), Cause::AgeHeader},
        {binary + "x", Cause::AgeLastChunkDamaged},
    };
    for (const auto& [text, expected] : cases) {
        std::string out;
        EXPECT_EQ(Decode(text, identity, &out), expected) << text.substr(0, 200);
        if (!expected) {
            EXPECT_EQ(out, plain);
        }
    }
}

namespace {

// The armor alone, fed in pieces of `piece` bytes: the failure, or the bytes.
std::pair<Fault, std::string> ReadArmor(const std::string& text, std::size_t piece) {
    ArmorReader reader;
    std::string out(text.size(), '\0');
    auto* end = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t at = 0; at < text.size(); at += piece) {
        if (auto failure = reader.Feed(reinterpret_cast<const unsigned char*>(text.data() + at),
                                       std::min(piece, text.size() - at), end)) {
            return {failure, {}};
        }
    }
    if (auto failure = reader.Finish(end)) {
        return {failure, {}};
    }
    out.resize(static_cast<std::size_t>(end - reinterpret_cast<unsigned char*>(out.data())));
    return {std::nullopt, out};
}

} // namespace

// Full lines go as whole blocks both ways. The armor of bytes of a size past one block
// reads back with either line end, fed in one piece or in pieces that split lines and
// blocks; every byte value in a full line's first, middle and last column, early, past
// the first block and on the last full line, is taken exactly when it is of the
// alphabet, and a refused one is named by its line.
TEST(AgeReader, FullLinesOnlyOfTheAlphabetWithEitherLineEnd) {
    std::string bytes(60 * 1024 + 5, '\0');
    randombytes_buf(bytes.data(), bytes.size());
    std::string lf(ArmorWriter::OutputCapacity(bytes.size()), '\0');
    char* written = lf.data();
    ArmorWriter writer;
    writer.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), written);
    writer.Finish(written);
    lf.resize(static_cast<std::size_t>(written - lf.data()));
    for (const std::string& armored : {lf, Replace(lf, "\n", "\r\n")}) {
        const std::size_t lineEnd = armored.find('\n') + 1 - ArmorBeginLine.size();
        const std::size_t stride = ArmorColumns + lineEnd;
        const std::size_t dataStart = ArmorBeginLine.size() + lineEnd;
        const std::size_t dataLines =
            (armored.find(ArmorEndLine) - dataStart + stride - 1) / stride; // lines 2, 3...
        ASSERT_GT(dataLines, 1100U);
        for (const std::size_t piece : {armored.size(), std::size_t{1}, std::size_t{63},
                                        std::size_t{4099}, std::size_t{65 * 1024 + 3}}) {
            const auto [failure, out] = ReadArmor(armored, piece);
            EXPECT_FALSE(failure) << piece;
            EXPECT_EQ(out, bytes) << piece;
        }
        // Line 2 is the first of data; line dataLines is the last full one before the
        // last line.
        const std::pair<std::uint64_t, std::size_t> places[] = {
            {2, 0}, {1100, ArmorColumns / 2}, {dataLines, ArmorColumns - 1}};
        std::string changed = armored;
        for (const auto& [line, column] : places) {
            const std::size_t at = dataStart + (line - 2) * stride + column;
            for (int value = 0; value < 256; ++value) {
                const char c = static_cast<char>(value);
                changed[at] = c;
                const auto [failure, out] = ReadArmor(changed, 64 * 1024);
                changed[at] = armored[at];
                if (IsBase64Char(c)) {
                    EXPECT_FALSE(failure) << line << ":" << column << " " << value;
                    continue;
                }
                ASSERT_TRUE(failure) << line << ":" << column << " " << value;
                EXPECT_EQ(failure->cause, Cause::AgeArmor) << line << " " << value;
                // A line end, or padding in the last column, may leave a line that
                // could be the last one; the line after it is refused then.
                const bool maybeLast = c == '\n' || (c == '=' && column == ArmorColumns - 1);
                if (!(maybeLast && failure->position == line + 1)) {
                    EXPECT_EQ(failure->position, line) << line << ":" << column << " " << value;
                }
            }
        }
    }
}

TEST(AgeReader, EmptyLastChunkOnlyForAnEmptyPayload) {
    Key32 key;
    randombytes_buf(key.data(), key.size());
    const auto seal = [&](const std::string& chunk, std::uint8_t counter, bool last) {
        std::array<unsigned char, 12> nonce{};
        nonce[10] = counter;
        nonce[11] = last ? 1 : 0;
        std::string sealed(chunk.size() + TagSize, '\0');
        crypto_aead_chacha20poly1305_ietf_encrypt(
            reinterpret_cast<unsigned char*>(sealed.data()), nullptr,
            reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size(), nullptr, 0, nullptr,
            nonce.data(), key.data());
        return sealed;
    };
    const auto open = [&](const std::string& payload) -> std::optional<Failure> {
        PayloadOpener opener(key);
        std::string out(PayloadOpener::OutputCapacity(payload.size()), '\0');
        auto* end = reinterpret_cast<unsigned char*>(out.data());
        if (auto failure = opener.Feed(reinterpret_cast<const unsigned char*>(payload.data()),
                                       payload.size(), end)) {
            return failure;
        }
        return opener.Finish(end);
    };
    EXPECT_FALSE(open(seal("", 0, true)));
    const std::string full(ChunkSize, 'a');
    EXPECT_FALSE(open(seal(full, 0, true)));
    const auto failure = open(seal(full, 0, false) + seal("", 1, true));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause, Cause::AgeEmptyLastChunk);
    EXPECT_EQ(failure->position, 2U);
}

TEST(AgeReader, HeadersBeyondAMebibyteAreReadAndOnlyTheLargestRefused) {
    const GeneratedIdentity generated = GenerateIdentity();
    X25519Identity identity;
    ASSERT_TRUE(ParseIdentity(generated.secretKey, identity));
    // 11,000 stanzas take some 1.1 MB; the key that opens the file is the last one.
    EncryptSettings settings;
    settings.recipients.assign(11'000, GenerateIdentity().recipient);
    settings.recipients.push_back(generated.recipient);
    std::unique_ptr<AgeEncoder> encoder;
    ASSERT_FALSE(AgeEncoder::Create(settings, "", encoder));
    const std::string plain = "many keys";
    std::string file(encoder->OutputCapacity(plain.size()), '\0');
    char* end = file.data();
    ASSERT_FALSE(
        encoder->Feed(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), end));
    ASSERT_FALSE(encoder->Finish(end));
    file.resize(static_cast<std::size_t>(end - file.data()));
    ASSERT_GT(file.find("\n--- "), std::size_t{1024 * 1024});
    std::string out;
    EXPECT_EQ(Decode(file, identity, &out), std::nullopt);
    EXPECT_EQ(out, plain);

    // Past the bound the header is refused as too large for this program, not as damaged.
    const std::string stanza = file.substr(file.find("-> X25519"), 98);
    ASSERT_TRUE(stanza.ends_with("\n"));
    std::string huge(VersionLine);
    huge += '\n';
    while (huge.size() <= MaxHeaderSize) {
        huge += stanza;
    }
    HeaderReader reader;
    std::size_t used = 0;
    const auto failure =
        reader.Feed(reinterpret_cast<const unsigned char*>(huge.data()), huge.size(), used);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause, Cause::AgeHeaderTooLarge);
}
