// The decoder must not depend on how its input is cut: fed one large block or small
// pieces, it gives the same bytes, or the same failure on the same line.

#include "TestSupport.h"
#include "cipher/LineCodecs.h"
#include "cipher/LineTables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace CryptMod;
using testing_support::SampleBytes;

namespace {

struct Decoded {
    std::string bytes;
    std::optional<Cause> cause;
    std::uint64_t line = 0;
};

Decoded Decode(const std::string& text, std::size_t piece, const PasswordTables& tables) {
    LineDecoder decoder(tables);
    std::string out(text.size() / 7 + 2, '\0');
    char* o = out.data();
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    Outcome failure;
    for (std::size_t offset = 0; offset < text.size() && !failure; offset += piece) {
        failure = decoder.Feed(data + offset, std::min(piece, text.size() - offset), o);
    }
    if (!failure) {
        failure = decoder.Finish("encrypted", o);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    if (failure) {
        return {out, failure->cause, failure->position};
    }
    return {out, std::nullopt, 0};
}

std::string Encode(const std::string& data, const PasswordTables& tables) {
    LineEncoder encoder(tables);
    std::string text(LineEncoder::OutputCapacity(data.size()), '\0');
    char* o = text.data();
    encoder.Feed(reinterpret_cast<const unsigned char*>(data.data()), data.size(), o);
    text.resize(static_cast<std::size_t>(o - text.data()));
    return text;
}

} // namespace

TEST(LineDecoder, OneLargeBlockDecodesAsSmallPiecesDo) {
    const PasswordTables tables("two halves");
    const std::string data = SampleBytes(300'000, 3);
    std::string crlf = Encode(data, tables);
    std::string lf;
    std::string cr;
    std::string mixed; // every third line end LF, every fifth CR, and empty lines
    for (std::size_t i = 0, line = 0; i < crlf.size(); ++i) {
        if (crlf[i] == '\r') {
            ++i;
            ++line;
            lf += '\n';
            cr += '\r';
            mixed += line % 3 == 0 ? "\n" : line % 5 == 0 ? "\r" : "\r\n";
            if (line % 7 == 0) {
                mixed += "\r\n\n";
            }
        } else {
            lf += crlf[i];
            cr += crlf[i];
            mixed += crlf[i];
        }
    }
    // Faults in the second half, where the halves meet, and at the end.
    struct Fault {
        const char* name;
        double where; // fraction of the text
        std::string (*apply)(std::string text, std::size_t at);
    };
    const Fault faults[] = {
        {"none", 0, [](std::string text, std::size_t) { return text; }},
        {"letter", 0.75,
         [](std::string text, std::size_t at) {
             text[at] = 'x';
             return text;
         }},
        {"letter where the halves meet", 0.5,
         [](std::string text, std::size_t at) {
             text[at] = 'x';
             return text;
         }},
        {"two lines run together", 0.6,
         [](std::string text, std::size_t at) {
             at = text.find_last_not_of("\r\n", text.find_first_of("\r\n", at)) + 1;
             text.erase(at, text.find_first_not_of("\r\n", at) - at);
             return text;
         }},
        {"a line of six digits", 0.3,
         [](std::string text, std::size_t at) {
             at = text.find_first_not_of("\r\n", text.find_first_of("\r\n", at));
             const std::size_t end = text.find_first_of("\r\n", at);
             return text.erase(at, end - at - 6);
         }},
        {"a line no byte encrypts to", 0.9,
         [](std::string text, std::size_t at) {
             // Seven ones stand for a value below 100 under any password character
             // from code 28 up.
             at = text.find_first_not_of("\r\n", text.find_first_of("\r\n", at));
             return text.replace(at, text.find_first_of("\r\n", at) - at, "1111111");
         }},
        {"cut in the last line", 1.0,
         [](std::string text, std::size_t) { return text.substr(0, text.size() - 4); }},
    };
    for (const std::string* text : {&crlf, &lf, &cr, &mixed}) {
        ASSERT_GT(text->size(), 2U * 1024 * 1024);
        for (const Fault& fault : faults) {
            const auto at =
                static_cast<std::size_t>(fault.where * static_cast<double>(text->size() - 1));
            const std::string faulty = fault.apply(*text, at);
            const Decoded serial = Decode(faulty, 4096, tables);
            const Decoded whole = Decode(faulty, faulty.size(), tables);
            EXPECT_TRUE(whole.bytes == serial.bytes) << fault.name << ", " << text->size();
            EXPECT_EQ(whole.cause, serial.cause) << fault.name << ", " << text->size();
            EXPECT_EQ(whole.line, serial.line) << fault.name << ", " << text->size();
            if (std::string(fault.name) == "none") {
                EXPECT_EQ(whole.bytes, data);
                EXPECT_FALSE(whole.cause);
            } else {
                EXPECT_TRUE(serial.cause) << fault.name;
            }
        }
    }
}
