// Page 1: welcome, and the choice between encrypting and decrypting.
#pragma once

#include "WizardPage.h"

#include <array>

class QRadioButton;

namespace wizard {

class frmStart : public WizardPage {
public:
    explicit frmStart(Wizard& wizard);

    QLabel* Label2;
    QLabel* Label3;
    std::array<QRadioButton*, 2> op; // 0: encrypt, 1: decrypt
    QLabel* lblStat;
    QLabel* lblVersion;

protected:
    QWidget* FocusOnOpen() override;
    QString HelpSection() const override { return QStringLiteral("step-start"); }
    // A file dropped here is taken as if it were given on the command line.
    void FileDropped(const QString& path) override;
    void FilesDropped(const QStringList& paths) override;

private:
    void cmdNext_Click();
};

} // namespace wizard
