/*
 * Draws text on a QPrinter through a QPainter, and drives that device with a loop that can repeat
 * a failed step after asking the user. QtPrinterDevice opens its painter on the first Print and
 * keeps top_ as the height already used on the current page. It closes the painter in EndDocument
 * or in its destructor. PrintText runs its steps in order: font, wait cursor, text, end of
 * document, cursor restored.
 */
#include "Printing.h"

#include "BusyCursor.h"
#include "platform/MessageBox.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

namespace Terminal {
namespace {

// The number the program has always shown for a printer error.
constexpr int PrinterErrorNumber = 482;

PrintError PrinterError(const char* description) {
    return PrintError{PrinterErrorNumber, QString::fromUtf8(description)};
}

// Asks whether to try the failed step again.
bool AskRetry(const PrintError& error) {
    // The message is built with the platform's line breaks, and ends with the error's number and
    // description.
    const std::string text =
        "Ошибка при попытке печати текста. " + std::string(platform::LineBreak) +
        "Устраните неполадку и нажмите 'Повтор'." + std::string(platform::DoubleBreak) +
        std::to_string(error.number) + ".  " + error.description.toStdString();
    // Only Retry gives true; any other answer gives up.
    return platform::MsgBox(text, platform::MsgKind::RetryCancelExclamation) ==
           platform::MsgAnswer::Retry;
}

} // namespace

QtPrinterDevice::QtPrinterDevice(const QString& outputFile)
    : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    // An empty name keeps native output on the default printer; a name switches to writing a PDF
    // file.
    if (!outputFile.isEmpty()) {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(outputFile);
    }
    printer_->setDocName(QStringLiteral("Velmora"));
}

QtPrinterDevice::~QtPrinterDevice() {
    if (painter_ && painter_->isActive()) {
        painter_->end();
    }
}

std::optional<PrintError> QtPrinterDevice::SetFontSize(int points) {
    // Only native output needs a default printer. The size is only stored here and is applied at
    // the next Print.
    if (printer_->outputFormat() == QPrinter::NativeFormat &&
        QPrinterInfo::defaultPrinter().isNull()) {
        return PrinterError("принтер по умолчанию не найден");
    }
    fontSize_ = points;
    return std::nullopt;
}

std::optional<PrintError> QtPrinterDevice::Print(const QString& text) {
    if (!painter_) {
        painter_ = std::make_unique<QPainter>();
    }
    // Beginning the painter starts the document, so top_ goes back to the top of page one; later
    // Print calls carry on below what was drawn before.
    if (!painter_->isActive()) {
        if (!painter_->begin(printer_.get())) {
            return PrinterError("принтер не принимает задание");
        }
        top_ = 0;
    }
    QFont font = painter_->font();
    font.setPointSize(fontSize_);
    painter_->setFont(font);
    const QFontMetrics metrics(font, printer_.get());
    const QRect page = painter_->viewport();
    // Each CR LF, CR or LF is one break, so "a\r\nb" gives two lines, not three.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& line : lines) {
        // An empty line is measured as a space so that it still takes one line's height.
        const QRect needed = metrics.boundingRect(QRect(0, 0, page.width(), page.height()),
                                                  Qt::TextWordWrap, line.isEmpty() ? " " : line);
        // With top_ at 0 no new page is asked for, so a line taller than the page is drawn on the
        // fresh page instead of starting page after page.
        if (top_ > 0 && top_ + needed.height() > page.height()) {
            if (!printer_->newPage()) {
                return PrinterError("не удается начать новую страницу");
            }
            top_ = 0;
        }
        painter_->drawText(QRect(0, top_, page.width(), needed.height()), Qt::TextWordWrap, line);
        top_ += needed.height();
    }
    return std::nullopt;
}

std::optional<PrintError> QtPrinterDevice::EndDocument() {
    // A painter that never began means nothing was printed, and ending counts as done.
    if (painter_ && painter_->isActive() && !painter_->end()) {
        return PrinterError("не удается завершить печать документа");
    }
    return std::nullopt;
}

void PrintText(const QString& text) {
    QtPrinterDevice printer;
    PrintText(text, printer);
}

void PrintText(const QString& text, PrinterDevice& printer) {
    if (text.isEmpty()) {
        return;
    }
    // The guard ensures the cursor is restored on every return, but the cursor is taken down at
    // once: the ShowBusy step shows it again only after the font step succeeds.
    util::BusyCursor busy;
    busy.Restore();
    // The steps in order; a failed one is run again after Retry.
    enum Step { Font, ShowBusy, Text, End, RestoreBusy, Done };
    // Success moves one step on; an error leaves step where it is. ShowBusy and RestoreBusy never
    // set an error.
    for (int step = Font; step != Done;) {
        std::optional<PrintError> error;
        switch (step) {
        case Font:
            error = printer.SetFontSize(8);
            break;
        case ShowBusy:
            busy.Show();
            break;
        case Text:
            // Because of the appended CR LF, the split gives an empty last line, so "a" prints as
            // "a" followed by one blank line.
            error = printer.Print(text + QStringLiteral("\r\n"));
            break;
        case End:
            error = printer.EndDocument();
            break;
        case RestoreBusy:
            busy.Restore();
            break;
        }
        if (!error) {
            ++step;
            continue;
        }
        // The cursor is restored before the question. A retried Text or End step then runs without
        // the wait cursor, since ShowBusy is not run again.
        busy.Restore();
        if (!AskRetry(*error)) {
            return;
        }
    }
}

} // namespace Terminal
