/*
 * Tests Terminal::PrintText through the PrinterDevice interface. StandInPrinter records each call
 * in order and fails one chosen step a set number of times, while RecordingMessageBoxes supplies
 * the answers to the retry prompt; the recorded calls show which steps were repeated or skipped.
 * The last test prints through QtPrinterDevice into a real PDF and reads it back with the external
 * pdftotext tool.
 */
#include "TestSupport.h"
#include "util/Printing.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>

using namespace testing_support;
using Terminal::PrintError;

namespace {

// A printer that fails a given step a number of times before it works.
class StandInPrinter final : public Terminal::PrinterDevice {
public:
    std::optional<PrintError> SetFontSize(int points) override {
        calls.push_back("font " + std::to_string(points));
        return Next("font");
    }
    std::optional<PrintError> Print(const QString& text) override {
        calls.push_back("print " + text.toStdString());
        return Next("print");
    }
    std::optional<PrintError> EndDocument() override {
        calls.push_back("end");
        return Next("end");
    }

    std::string failingStep;
    int failures = 0;
    std::vector<std::string> calls;
    bool busyWhileFailing = false;

private:
    // Each call to the failing step uses up one failure while any remain; other steps, and that
    // step once failures reach zero, succeed.
    std::optional<PrintError> Next(const std::string& step) {
        if (step == failingStep && failures > 0) {
            --failures;
            return PrintError{482, QString::fromUtf8("принтер выключен")};
        }
        return std::nullopt;
    }
};

// The prompt ends with the device's error number and text after a blank line, as "482.  принтер
// выключен".
const std::string RetryMessage = "Ошибка при попытке печати текста. \r\nУстраните неполадку и "
                                 "нажмите 'Повтор'.\r\n\r\n482.  принтер выключен";

// Returns what pdftotext -layout writes to standard output; if popen fails the result is empty and
// the text checks that use it fail.
std::string PdfText(const fs::path& pdf) {
    const std::string command = "pdftotext -layout '" + pdf.string() + "' -";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            text.append(buffer, got);
        }
        ::pclose(pipe);
    }
    return text;
}

} // namespace

TEST(PrintText, RetryRunsTheFailedStepAgainAndPrintsOnce) {
    RecordingMessageBoxes messages;
    messages.answers = {platform::MsgAnswer::Retry};
    StandInPrinter printer;
    printer.failingStep = "print";
    printer.failures = 1;
    Terminal::PrintText("Hello", printer);
    EXPECT_EQ(printer.calls,
              (std::vector<std::string>{"font 8", "print Hello\r\n", "print Hello\r\n", "end"}));
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(messages.shown[0].text, RetryMessage);
    EXPECT_EQ(messages.shown[0].kind, platform::MsgKind::RetryCancelExclamation);
    EXPECT_EQ(messages.shown[0].title, "Velmora");
    // No override cursor may be left set once printing ends, whatever the outcome.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(PrintText, CancelGivesUpAtTheFailedStep) {
    RecordingMessageBoxes messages;
    messages.answers = {platform::MsgAnswer::Retry, platform::MsgAnswer::Cancel};
    StandInPrinter printer;
    printer.failingStep = "font";
    printer.failures = 5;
    Terminal::PrintText("Hello", printer);
    // The first prompt is answered Retry and the second Cancel, so the font step runs twice and
    // nothing is printed or ended.
    EXPECT_EQ(printer.calls, (std::vector<std::string>{"font 8", "font 8"}));
    EXPECT_EQ(messages.shown.size(), 2U);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(PrintText, EmptyTextPrintsNothing) {
    StandInPrinter printer;
    Terminal::PrintText("", printer);
    // Empty text makes no call at all, not even the font step.
    EXPECT_TRUE(printer.calls.empty());
}

TEST(PrintText, PrintsIntoAPdfThatReadsBack) {
    TempDir dir;
    RecordingMessageBoxes messages;
    QString text = QString::fromUtf8("Привет, Velmora!\nВторая строка");
    for (int i = 1; i <= 150; ++i) {
        text += QStringLiteral("\nline %1").arg(i);
    }
    {
        // The inner scope ends the printer's life before the PDF is read back.
        Terminal::QtPrinterDevice printer(QString::fromStdString((dir / "out.pdf").string()));
        Terminal::PrintText(text, printer);
    }
    EXPECT_TRUE(messages.shown.empty());
    const std::string read = PdfText(dir / "out.pdf");
    EXPECT_NE(read.find("Привет, Velmora!"), std::string::npos) << read.substr(0, 200);
    EXPECT_NE(read.find("Вторая строка"), std::string::npos);
    EXPECT_NE(read.find("line 150"), std::string::npos);
    // pdftotext marks a page break with a form feed, so one in the output shows the text ran onto
    // a second page.
    EXPECT_NE(read.find('\f'), std::string::npos) << "150 lines of 8 points fill more than a page";
}
