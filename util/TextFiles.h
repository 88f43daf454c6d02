// Not called by the wizard or velmora-cli: kept as part of what this utility module offers.
// Whole text files in and out. Failures are reported to the user, not to the caller.
#pragma once

#include <QString>

namespace Terminal {

// The whole file, every line (CR LF, LF or CR ended, the last one perhaps not) followed
// by CR LF; "" when path is empty, the file is absent or reading fails.
QString ReadTextFile(const QString& path);

// Replaces the file's content with text followed by CR LF. The file is replaced only
// once all of it is written, so a failure leaves the former content.
void WriteTextFile(const QString& path, const QString& text);

} // namespace Terminal
