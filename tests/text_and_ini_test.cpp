/*
 * Checks three text utilities: a line reader that splits a byte stream on CR, LF or CRLF;
 * whole-file read and write that use CRLF line ends; and lookups in an INI file by key or by
 * value. Each test builds its input, calls the utility and compares the results exactly. The input
 * is an in-memory buffer, a temporary folder or a sample data file. The file tests also record
 * message boxes, so they can assert either that nothing was shown or that exactly one failure
 * report appeared. They also check that no override cursor is left set.
 */
#include "TestSupport.h"
#include "util/IniLookup.h"
#include "util/LineReader.h"
#include "util/TextFiles.h"

#include <QBuffer>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace testing_support;

TEST(LineReader, AcceptsEveryLineEndAndALastLineWithout) {
    // Each case pairs raw bytes with the lines the reader must yield. An empty input gives no
    // lines at all, and a last line needs no terminator. "a\n\r" gives "a" and then an empty line,
    // because LF followed by CR counts as two ends rather than one. The 100000-byte line shows
    // that long lines are not cut.
    const std::pair<QByteArray, QList<QByteArray>> cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"one\rtwo\r", {"one", "two"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\r", {"a", ""}},
        {QByteArray(100000, 'x') + "\r\n" + "y", {QByteArray(100000, 'x'), "y"}},
    };
    for (const auto& [input, expected] : cases) {
        // QBuffer points at a mutable QByteArray, so the const input is copied into a local that
        // outlives the buffer.
        QByteArray data = input;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        util::LineReader reader(buffer);
        QList<QByteArray> lines;
        // Next gives an empty optional at the end of input, so an empty input leaves lines empty.
        while (const auto line = reader.Next()) {
            lines << *line;
        }
        // Only the first 40 bytes label a failure, which keeps the long-line case readable.
        EXPECT_EQ(lines, expected) << input.left(40).toStdString();
        // Reaching the end of the input must not count as a failure.
        EXPECT_FALSE(reader.failed());
    }
}

TEST(TextFiles, ReadGivesEveryLineWithCrLf) {
    TempDir dir;
    RecordingMessageBoxes messages;
    WriteFile(dir / "two.txt", "первая\nвторая");
    // The LF in the file comes back as CRLF, and the last line, which had no end, gets a CRLF too.
    EXPECT_EQ(Terminal::ReadTextFile(Q(dir / "two.txt")),
              QString::fromUtf8("первая\r\nвторая\r\n"));
    // A missing file and an empty path both give an empty string without any message, so read
    // failures stay silent.
    EXPECT_EQ(Terminal::ReadTextFile(Q(dir / "missing.txt")), QString());
    EXPECT_EQ(Terminal::ReadTextFile(""), QString());
    EXPECT_TRUE(messages.shown.empty());
    // The busy cursor must be restored on every path, including the failing ones.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(TextFiles, WriteReplacesTheContentAndReportsFailures) {
    TempDir dir;
    RecordingMessageBoxes messages;
    // The older content is longer, so any leftover tail would show if the write overwrote in place
    // instead of replacing the content.
    WriteFile(dir / "out.txt", "much older and longer content");
    Terminal::WriteTextFile(Q(dir / "out.txt"), QString::fromUtf8("строка"));
    // The written text gets a trailing CRLF, matching what a read gives back.
    EXPECT_EQ(ReadFile(dir / "out.txt"), "строка\r\n");
    EXPECT_TRUE(messages.shown.empty());

    // A path inside a folder that does not exist makes the open fail.
    const QString bad = Q(dir / "no-such-folder" / "out.txt");
    Terminal::WriteTextFile(bad, "text");
    // The failure is reported exactly once. The text holds the path, then a blank line and the
    // reason in words.
    ASSERT_EQ(messages.shown.size(), 1U);
    const ShownMessage& shown = messages.shown.front();
    EXPECT_EQ(shown.text, "Ошибка при записи файла:" + bad.toStdString() +
                              ". Возможно, имя неверное или текст слишком большой.\r\n\r\n"
                              "файл или папка не найдены.");
    EXPECT_EQ(shown.title, "Запись файла");
    EXPECT_EQ(shown.kind, platform::MsgKind::OkExclamation);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(IniLookup, FindsValuesAndKeysAsDescribed) {
    const QString ini = Q(DataFile("sample.ini"));
    struct Case {
        bool byValue; // FindIniKeyByValue, else ReadIniValue
        const char* section;
        const char* name;
        const char* expected;
    };
    // Section and key names match in any case, and an empty section means the lines before the
    // first section. By key, the value is everything after the first '=', so the line
    // Path=C:\Temp=old gives "C:\Temp=old". By value, the match ignores case ("BLUE" finds Color),
    // and the line splits at its last '=': the value "old" gives back "Path=C:\Temp". A blank or
    // partial name matches nothing.
    const Case cases[] = {
        {false, "main", "size", "12"}, // [MAIN] and Size= found in any case
        {false, "", "size", "12"},     // from the top: "size = 99" is no entry
        {false, "", "top", "first"},
        {false, "Main", "color", "Blue"},
        {false, "main", "width", "640"},          // found under a later section
        {false, "other", "color", ""},            // Color stands before [Other]
        {false, "other", "path", "C:\\Temp=old"}, // everything after the first "="
        {false, "other", "colour", "Тёмно-синий"},
        {false, "missing", "top", ""},
        {false, "main", " ", ""},
        {false, "main", "siz", ""},
        {true, "main", "12", "Size"},
        {true, "", "BLUE", "Color"},
        {true, "other", "old", "Path=C:\\Temp"},
        {true, "last", "12", ""}, // the line "12" leaves no key: the lookup gives up
        {true, "main", "nothing", ""},
        {true, "other", " ", ""},
        {true, "missing", "12", ""},
    };
    for (const Case& c : cases) {
        const QString section = QString::fromUtf8(c.section);
        const QString name = QString::fromUtf8(c.name);
        const QString found = c.byValue ? Terminal::FindIniKeyByValue(ini, section, name)
                                        : Terminal::ReadIniValue(ini, section, name);
        EXPECT_EQ(found, QString::fromUtf8(c.expected))
            << (c.byValue ? "by value " : "by key ") << c.section << " / " << c.name;
    }
    // An empty path and a missing file give empty results for both lookups, with nothing thrown or
    // reported.
    EXPECT_EQ(Terminal::ReadIniValue("", "main", "size"), QString());
    EXPECT_EQ(Terminal::ReadIniValue("/no/such/file.ini", "main", "size"), QString());
    EXPECT_EQ(Terminal::FindIniKeyByValue("/no/such/file.ini", "main", "12"), QString());
}
