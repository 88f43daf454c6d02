// Not called by the wizard or velmora-cli: kept as part of what this utility module offers.
// Lookups in INI-style text files: "[Section]" header lines and "Key=Value" entries.
// Section and key names compare without regard to letter case; values come back as
// written. Both lookups are silent: any failure answers "".
#pragma once

#include <QIODevice>
#include <QString>

namespace Terminal {

// The value of the first entry for key at or after the section's header. The search
// goes on past later headers, so a key missing from its section may be found under a
// later one. An empty section searches the whole file; a key of one space answers ""
// as soon as the section is found.
QString ReadIniValue(const QString& path, const QString& section, const QString& key);

// The key of the first entry at or after the section's header whose line ends with
// value: the line without the value and the one separator character before it.
QString FindIniKeyByValue(const QString& path, const QString& section, const QString& value);

// The same lookups over text already open for reading.
QString ReadIniValueIn(QIODevice& text, const QString& section, const QString& key);
QString FindIniKeyByValueIn(QIODevice& text, const QString& section, const QString& value);

} // namespace Terminal
