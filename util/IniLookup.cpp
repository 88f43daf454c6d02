#include "IniLookup.h"

#include "LineReader.h"

#include <QFile>

#include <optional>

namespace Terminal {
namespace {

enum class Found { Section, End, Stop };

// Reads up to the header of section (nothing to do for an empty section). Stop when
// the section was found and name is a single space, which asks for nothing more.
Found SkipToSection(util::LineReader& lines, const QString& section, const QString& name) {
    if (section.isEmpty()) {
        return Found::Section;
    }
    const QString header = (QLatin1Char('[') + section + QLatin1Char(']')).toUpper();
    while (const auto line = lines.Next()) {
        if (QString::fromUtf8(*line).left(header.size()).toUpper() == header) {
            return name == QLatin1String(" ") ? Found::Stop : Found::Section;
        }
    }
    return Found::End;
}

// Runs match over every line after the section's header until it gives an answer.
template <typename Match>
QString Lookup(QIODevice& text, const QString& section, const QString& name, Match match) {
    util::LineReader lines(text);
    if (SkipToSection(lines, section, name) != Found::Section) {
        return {};
    }
    while (const auto line = lines.Next()) {
        if (const std::optional<QString> answer = match(QString::fromUtf8(*line))) {
            return *answer;
        }
    }
    return {};
}

template <typename Match>
QString LookupInFile(const QString& path, const QString& section, const QString& name,
                     Match match) {
    if (path.isEmpty()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return Lookup(file, section, name, match);
}

auto KeyMatcher(const QString& key) {
    return
        [wanted = key.toUpper(), size = key.size()](const QString& line) -> std::optional<QString> {
            if (line.left(size).toUpper() == wanted && line.mid(size, 1) == QLatin1String("=")) {
                return line.mid(size + 1);
            }
            return std::nullopt;
        };
}

auto ValueMatcher(const QString& value) {
    return [wanted = value.toUpper(),
            size = value.size()](const QString& line) -> std::optional<QString> {
        if (line.right(size).toUpper() != wanted) {
            return std::nullopt;
        }
        // A line that is the value alone leaves no key to cut out: the lookup fails.
        if (line.size() < size + 1) {
            return QString();
        }
        return line.left(line.size() - size - 1);
    };
}

} // namespace

QString ReadIniValueIn(QIODevice& text, const QString& section, const QString& key) {
    return Lookup(text, section, key, KeyMatcher(key));
}

QString FindIniKeyByValueIn(QIODevice& text, const QString& section, const QString& value) {
    return Lookup(text, section, value, ValueMatcher(value));
}

QString ReadIniValue(const QString& path, const QString& section, const QString& key) {
    return LookupInFile(path, section, key, KeyMatcher(key));
}

QString FindIniKeyByValue(const QString& path, const QString& section, const QString& value) {
    return LookupInFile(path, section, value, ValueMatcher(value));
}

} // namespace Terminal
