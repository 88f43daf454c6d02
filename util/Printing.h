// Not called by the wizard or velmora-cli: kept as part of what this utility module offers.
// Printing a text on the default printer, with a question to retry when the printer
// fails.
#pragma once

#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QPrinter;

namespace Terminal {

// What went wrong at the printer: a number and a short Russian description.
struct PrintError {
    int number;
    QString description;
};

// The printer as PrintText drives it, one step at a time so that a failed step can be
// tried again.
class PrinterDevice {
public:
    virtual ~PrinterDevice() = default;
    virtual std::optional<PrintError> SetFontSize(int points) = 0;
    virtual std::optional<PrintError> Print(const QString& text) = 0;
    // Ends the document and sends it to the printer.
    virtual std::optional<PrintError> EndDocument() = 0;
};

// A Qt printer: the system's default printer, or a PDF file when outputFile is given.
class QtPrinterDevice final : public PrinterDevice {
public:
    explicit QtPrinterDevice(const QString& outputFile = {});
    ~QtPrinterDevice() override;
    QtPrinterDevice(const QtPrinterDevice&) = delete;
    QtPrinterDevice& operator=(const QtPrinterDevice&) = delete;

    std::optional<PrintError> SetFontSize(int points) override;
    std::optional<PrintError> Print(const QString& text) override;
    std::optional<PrintError> EndDocument() override;

private:
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    int fontSize_ = 10;
    int top_ = 0; // where the next line goes on the current page
};

// Prints text followed by a line end as one document in an 8-point font. When a step
// fails the user is asked to fix the printer: Retry runs that step again and goes on,
// Cancel gives up. An empty text prints nothing.
void PrintText(const QString& text);
void PrintText(const QString& text, PrinterDevice& printer);

} // namespace Terminal
