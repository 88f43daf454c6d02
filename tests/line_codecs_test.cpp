// The decoder must not depend on how its input is cut: fed one large block or small
// pieces, with or without part of each block's lines found ahead, with or without the
// wide scan, it gives the same bytes, or the same failure on the same line.

#include "TestSupport.h"
#include "cipher/digits/LineCodecs.h"
#include "cipher/digits/LineTables.h"
#include "cipher/digits/WideLineScan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace CryptMod;
using testing_support::SampleBytes;

namespace {

struct Decoded {
    std::string bytes;
    std::optional<Cause> cause;
    std::uint64_t line = 0;
};

// Decodes text fed in pieces of `piece` bytes. With `scanned`, the text comes in blocks
// of `block` bytes and the lines of the first `scanned` bytes of each are found ahead.
Decoded Decode(const std::string& text, std::size_t piece, const PasswordTables& tables,
               std::size_t block = 0, std::size_t scanned = 0) {
    LineDecoder decoder(tables, "encrypted");
    std::string out(text.size() / 7 + 2, '\0');
    char* o = out.data();
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    block = block == 0 ? text.size() : block;
    ScannedLines ahead;
    Fault failure;
    for (std::size_t start = 0; start < text.size() && !failure; start += block) {
        const std::size_t end = std::min(start + block, text.size());
        if (scanned > 0) {
            ahead.Scan(data + start, end - start, scanned);
            decoder.UseScanned(&ahead);
        }
        for (std::size_t offset = start; offset < end && !failure; offset += piece) {
            failure = decoder.Feed(data + offset, std::min(piece, end - offset), o);
        }
    }
    if (!failure) {
        failure = decoder.Finish(o);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    if (failure) {
        return {out, failure->cause, failure->position};
    }
    return {out, std::nullopt, 0};
}

// The portable scan alone while it exists: the reference the wide scan is held to.
class PortableOnly {
public:
    PortableOnly() { SwitchWideLineScan(false); }
    ~PortableOnly() { SwitchWideLineScan(true); }
    PortableOnly(const PortableOnly&) = delete;
    PortableOnly& operator=(const PortableOnly&) = delete;
};

Decoded DecodePortably(const std::string& text, std::size_t piece, const PasswordTables& tables) {
    const PortableOnly portable;
    return Decode(text, piece, tables);
}

std::string Encode(const std::string& data, const PasswordTables& tables) {
    LineEncoder encoder(tables);
    std::string text(LineEncoder::OutputCapacity(data.size()), '\0');
    char* o = text.data();
    encoder.Feed(reinterpret_cast<const unsigned char*>(data.data()), data.size(), o);
    text.resize(static_cast<std::size_t>(o - text.data()));
    return text;
}

// Calls check(text, name of the fault, data) for texts of every line-end style with
// faults at several places, and without any.
template <typename Check> void ForEachFaultyText(const PasswordTables& tables, Check check) {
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
            SCOPED_TRACE(std::string(fault.name) + ", " + std::to_string(text->size()));
            check(fault.apply(*text, at), std::string(fault.name), data);
        }
    }
}

void ExpectSame(const Decoded& tried, const Decoded& serial) {
    EXPECT_TRUE(tried.bytes == serial.bytes);
    EXPECT_EQ(tried.cause, serial.cause);
    EXPECT_EQ(tried.line, serial.line);
}

} // namespace

TEST(LineDecoder, OneLargeBlockDecodesAsSmallPiecesDo) {
    const PasswordTables tables("two halves");
    ForEachFaultyText(
        tables, [&](const std::string& faulty, const std::string& fault, const std::string& data) {
            const Decoded serial = DecodePortably(faulty, 4096, tables);
            ExpectSame(Decode(faulty, faulty.size(), tables), serial);
            ExpectSame(Decode(faulty, 4096, tables), serial);
            if (fault == "none") {
                EXPECT_EQ(serial.bytes, data);
                EXPECT_FALSE(serial.cause);
            } else {
                EXPECT_TRUE(serial.cause);
            }
        });
}

TEST(LineDecoder, LinesFoundAheadDecodeAsLineByLine) {
    const PasswordTables tables("two halves");
    ForEachFaultyText(tables, [&](const std::string& faulty, const std::string&,
                                  const std::string&) {
        const Decoded serial = DecodePortably(faulty, 4096, tables);
        // Blocks of an odd size cut lines and CR LF pairs anywhere; pieces smaller than a
        // block end inside the scanned part, as the progress steps do.
        struct Way {
            std::size_t block, scanned, piece;
        };
        for (const Way way :
             {Way{65'537, 30'000, 65'537}, Way{65'537, 65'537, 65'537}, Way{65'537, 30'000, 7'001},
              Way{1'000'003, 500'000, 333'333}, Way{4'099, 100, 4'099}}) {
            SCOPED_TRACE(std::to_string(way.block) + "/" + std::to_string(way.scanned) + "/" +
                         std::to_string(way.piece));
            ExpectSame(Decode(faulty, way.piece, tables, way.block, way.scanned), serial);
            // The portable scan finds lines ahead on its own on processors without the
            // wide one.
            const PortableOnly portable;
            ExpectSame(Decode(faulty, way.piece, tables, way.block, way.scanned), serial);
        }
    });
}

// The wide scan takes 64-byte windows with the next one read too, and stops before a window
// with anything irregular: a fault at each place of the first windows, of every kind, with
// each line-end style, must give what the portable scan gives.
TEST(LineDecoder, WideScanMatchesPortableScanAtEveryOffset) {
    if (!WideLineScanAvailable()) {
        GTEST_SKIP() << "no AVX-512 here: only the portable scan runs";
    }
    const PasswordTables tables("wide");
    const std::string crlf = Encode(SampleBytes(60, 5), tables);
    const auto without = [&crlf](char dropped) {
        std::string text = crlf;
        std::erase(text, dropped);
        return text;
    };
    const std::string lf = without('\r');
    const std::string cr = without('\n');
    struct Change {
        const char* name;
        std::string (*apply)(std::string text, std::size_t at);
    };
    const Change changes[] = {
        {"a letter", [](std::string text, std::size_t at) { return text.replace(at, 1, "x"); }},
        {"a byte less", [](std::string text, std::size_t at) { return text.erase(at, 1); }},
        {"an empty line", [](std::string text, std::size_t at) { return text.insert(at, "\n"); }},
        {"an empty CR line",
         [](std::string text, std::size_t at) { return text.insert(at, "\r"); }},
        {"a digit more", [](std::string text, std::size_t at) { return text.insert(at, "0"); }},
        {"ten digits",
         [](std::string text, std::size_t at) { return text.insert(at, "0000000000\n"); }},
    };
    for (const std::string* text : {&crlf, &lf, &cr}) {
        for (const Change& change : changes) {
            for (std::size_t at = 0; at < 300; ++at) {
                SCOPED_TRACE(std::string(change.name) + " at " + std::to_string(at) + " of " +
                             std::to_string(text->size()));
                // Cut at several distances after the change, where the wide scan stops, and
                // ended by a bad line: its number counts every line before it.
                const std::string changed = change.apply(*text, at);
                for (const std::size_t kept : {at + 70, at + 140, changed.size()}) {
                    const std::string cut = changed.substr(0, kept) + "\n01x\n";
                    ExpectSame(Decode(cut, cut.size(), tables),
                               DecodePortably(cut, cut.size(), tables));
                }
            }
        }
    }
}

// A run of lines is decoded eight at a time with the password's position moving on: any
// password length against the eight, any count of lines against them, from any position;
// a line that does not decode fails the run and leaves the position.
TEST(PasswordTables, DecodeRunFollowsThePasswordAtAnyLength) {
    for (const std::string password :
         {"a", "abc", "eight ch", "nine char", "a password of 33 characters here"}) {
        const PasswordTables tables(password);
        for (const std::size_t count : {0, 1, 7, 8, 9, 15, 16, 17, 100}) {
            for (const std::size_t first : {std::size_t{0}, tables.size() - 1}) {
                SCOPED_TRACE(password + ", " + std::to_string(count) + " lines from " +
                             std::to_string(first));
                const std::string data = SampleBytes(count, static_cast<std::uint32_t>(count + 1));
                // Each byte's table index under the position that encrypts it.
                std::vector<std::uint16_t> indices;
                for (std::size_t i = 0; i < count; ++i) {
                    const EncodedLine& line = tables.at((first + i) % tables.size())
                                                  .encode[static_cast<unsigned char>(data[i])];
                    const int digits = line.length - 2;
                    unsigned index = 1U << digits;
                    for (int bit = 0; bit < digits; ++bit) {
                        index |= (line.bytes[static_cast<std::size_t>(bit)] == '1' ? 1U : 0U)
                                 << bit;
                    }
                    indices.push_back(static_cast<std::uint16_t>(index));
                }
                std::string out(count, '\0');
                std::size_t position = first;
                ASSERT_TRUE(tables.DecodeRun(indices.data(), count, position, out.data()));
                EXPECT_EQ(out, data);
                EXPECT_EQ(position, (first + count) % tables.size());
                if (count > 0) {
                    // Seven ones: no byte encrypts to it under a character from code 28 up.
                    indices[count - 1] = 0b11111111;
                    position = first;
                    EXPECT_FALSE(tables.DecodeRun(indices.data(), count, position, out.data()));
                    EXPECT_EQ(position, first);
                }
            }
        }
    }
}
