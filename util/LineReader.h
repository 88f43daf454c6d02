// Reads text a line at a time from a device, accepting CR LF, LF and lone CR line
// ends. A last line without a line end is still a line.
#pragma once

#include <QByteArray>
#include <QIODevice>

#include <optional>

namespace util {

class LineReader {
public:
    explicit LineReader(QIODevice& device) : device_(device) {}

    // The next line without its line end; nothing at the end of the text or when
    // reading fails, which failed() then tells.
    std::optional<QByteArray> Next();
    bool failed() const { return failed_; }

private:
    bool Fill();

    QIODevice& device_;
    QByteArray buffer_;
    qsizetype position_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
    bool skipLineFeed_ = false; // the previous line ended in CR; a LF right after belongs to it
};

} // namespace util
