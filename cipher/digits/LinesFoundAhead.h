// Decryption of digit lines: the lines of the first part of each block read ahead are
// found on the reader's thread, so that the run only looks up their bytes. The reader
// also copies the whole block out of the page cache, and how long that takes against
// decoding depends on the file's line ends and on the machine. So the share follows the
// run: larger while the run finds its next block ready, smaller while it waits for it.
#pragma once

#include "cipher/digits/LineCodecs.h"
#include "cipher/run/RunSource.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace CryptMod {

class LinesFoundAhead final : public BlockPreparer {
public:
    // Prepares the blocks of source for decoder until it goes away.
    LinesFoundAhead(LineDecoder& decoder, RunSource& source);
    // No read ahead prepares lines once they are gone.
    ~LinesFoundAhead();
    LinesFoundAhead(const LinesFoundAhead&) = delete;
    LinesFoundAhead& operator=(const LinesFoundAhead&) = delete;

    void Prepare(std::string_view block, int slot) override;
    void HandingOut(int slot, bool waited) override;

private:
    // Percent of each block.
    static constexpr std::size_t ShareStep = 2;
    static constexpr std::size_t MostShare = 60;

    LineDecoder& decoder_;
    RunSource& source_;
    std::array<ScannedLines, RunSource::Buffers> scanned_;
    std::size_t share_ = 20;
};

} // namespace CryptMod
