/*
 * Registers itself with the source as its block preparer. Each block's slot is scanned up to
 * share_ percent of its bytes, and that scan is handed to the decoder when the block is handed
 * out.
 */
#include "cipher/digits/LinesFoundAhead.h"

#include <algorithm>

namespace CryptMod {

LinesFoundAhead::LinesFoundAhead(LineDecoder& decoder, RunSource& source)
    : decoder_(decoder), source_(source) {
    source_.SetPreparer(this);
}

LinesFoundAhead::~LinesFoundAhead() {
    source_.EndPreparing();
}

void LinesFoundAhead::Prepare(std::string_view block, int slot) {
    scanned_[static_cast<std::size_t>(slot)].Scan(
        reinterpret_cast<const unsigned char*>(block.data()), block.size(),
        block.size() / 100 * share_);
}

void LinesFoundAhead::HandingOut(int slot, bool waited) {
    decoder_.UseScanned(slot < 0 ? nullptr : &scanned_[static_cast<std::size_t>(slot)]);
    // Set between the reader's tasks, never during one.
    share_ =
        waited ? std::max(share_, ShareStep) - ShareStep : std::min(share_ + ShareStep, MostShare);
}

} // namespace CryptMod
