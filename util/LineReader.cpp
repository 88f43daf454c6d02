/*
 * Splits a device's bytes into lines through one growing buffer. Next scans from position_ for CR
 * or LF, and when the buffer runs out it calls Fill, which drops the consumed bytes and appends
 * the next chunk.
 */
#include "LineReader.h"

#include <algorithm>

namespace util {

bool LineReader::Fill() {
    constexpr qsizetype Chunk = 64 * 1024;
    if (atEnd_) {
        return false;
    }
    // After this the buffer holds only the unfinished line plus the new chunk, which is why
    // position_ goes back to 0.
    buffer_.remove(0, position_);
    position_ = 0;
    const qsizetype kept = buffer_.size();
    buffer_.resize(kept + Chunk);
    const qint64 got = device_.read(buffer_.data() + kept, Chunk);
    buffer_.resize(kept + std::max<qint64>(got, 0));
    if (got <= 0) {
        atEnd_ = true;
        failed_ = got < 0;
        return false;
    }
    return true;
}

std::optional<QByteArray> LineReader::Next() {
    qsizetype scanned = position_;
    for (;;) {
        // A CR may have been the buffer's last byte, so its LF is looked for once more data is
        // there; CR LF split across two chunks still ends one line.
        if (skipLineFeed_ && position_ < buffer_.size()) {
            if (buffer_[position_] == '\n') {
                ++position_;
                ++scanned;
            }
            skipLineFeed_ = false;
        }
        for (; scanned < buffer_.size(); ++scanned) {
            const char c = buffer_[scanned];
            if (c == '\r' || c == '\n') {
                QByteArray line = buffer_.mid(position_, scanned - position_);
                position_ = scanned + 1;
                skipLineFeed_ = c == '\r';
                return line;
            }
        }
        // Fill moves the data to the buffer's start, so the scan keeps its distance from position_
        // rather than its index.
        const qsizetype offset = scanned - position_;
        if (!Fill()) {
            // After a read error, an unfinished last line is not returned.
            if (position_ < buffer_.size() && !failed_) {
                QByteArray line = buffer_.mid(position_);
                position_ = buffer_.size();
                return line;
            }
            return std::nullopt;
        }
        scanned = position_ + offset;
    }
}

} // namespace util
