// What a file format gives the run: one codec a direction, fed the source block by
// block. Adding a format means a folder beside cipher/digits and cipher/age whose
// encoder and decoder meet FormatCodec; RunFormat (RunLoop.h) drives either.
//
// - OutputCapacity(block): the room the codec may write into for a Feed of up to
//   `block` bytes, and for Finish.
// - Feed(data, size, out): takes the next `size` bytes of the source, in pieces of any
//   split, writes at `out` what they make ready and advances `out`. A failure ends the
//   run: nothing more is fed, and the target is not replaced.
// - Finish(out): the source is over; writes what was held back (a last chunk, a last
//   line without its end) and says whether the input ended where the format allows.
//
// A codec whose header takes long to make (age's scrypt for a passphrase) may also meet
// PostponedHeader: the run then leaves room at the start of a target of its own, feeds
// the payload while the header is still being made and writes it there at the end.
// - PostponeHeader(): before the first Feed; the room to leave, 0 to write as usual.
// - TakeHeader(header): after Finish; waits for the header and gives its bytes.
#pragma once

#include "cipher/core/Failure.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>

namespace CryptMod {

template <typename Codec>
concept FormatCodec = requires(Codec& codec, const Codec& constant, const unsigned char* data,
                               std::size_t size, char*& out) {
    { constant.OutputCapacity(size) } -> std::same_as<std::size_t>;
    { codec.Feed(data, size, out) } -> std::same_as<Fault>;
    { codec.Finish(out) } -> std::same_as<Fault>;
};

template <typename Codec>
concept PostponedHeader = FormatCodec<Codec> && requires(Codec& codec, std::string& header) {
    { codec.PostponeHeader() } -> std::same_as<std::size_t>;
    { codec.TakeHeader(header) } -> std::same_as<Fault>;
};

// A codec whose output for the input's whole units (all but the last) has fixed places
// may also meet BulkCodec: the run then has BulkLanes threads read, code and write
// blocks of a regular source side by side, each at its own place, and feeds only the
// rest. Each thread codes with its own lane. An encoder's units follow its postponed
// header (PostponedHeader); a decoder's follow a prefix of the source (BulkPrefix).
// - BulkUnit, BulkCodedUnit: the bytes of a unit in and out.
// - BulkUnits(total): how many of the first units of `total` bytes of input may go that
//   way; 0 for none.
// - CodeUnit(lane, index, in, out): codes unit number `index`; a failure names it.
// - SkipUnits(count): before the next Feed, the first `count` units went that way.
//
// A decoder's prefix (the header of its format) is taken first:
// - FeedPrefix(data, size, used): takes the prefix from the source's first block, as
//   far as it goes and no further; `used` is the bytes it took. Once the whole prefix is
//   taken, units follow it; Feed then goes on after them, or right after `used`.
template <typename Codec>
concept BulkCodec = FormatCodec<Codec> &&
    requires(Codec& codec, const Codec& constant, std::size_t lane, std::uint64_t index,
             const unsigned char* in, unsigned char* out) {
    { Codec::BulkUnit } -> std::convertible_to<std::size_t>;
    { Codec::BulkCodedUnit } -> std::convertible_to<std::size_t>;
    { Codec::BulkLanes } -> std::convertible_to<std::size_t>;
    { constant.BulkUnits(index) } -> std::same_as<std::uint64_t>;
    { codec.CodeUnit(lane, index, in, out) } -> std::same_as<Fault>;
    codec.SkipUnits(index);
};

template <typename Codec>
concept BulkPrefix = BulkCodec<Codec> &&
    requires(Codec& codec, const unsigned char* data, std::size_t size, std::size_t& used) {
    { codec.FeedPrefix(data, size, used) } -> std::same_as<Fault>;
};

} // namespace CryptMod
