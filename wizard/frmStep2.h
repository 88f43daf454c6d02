// Page 3: the password.
#pragma once

#include "WizardPage.h"

class QCheckBox;
class QLineEdit;

namespace wizard {

class frmStep2 : public WizardPage {
public:
    explicit frmStep2(Wizard& wizard);

    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QCheckBox* chkShowSym;
    QLineEdit* txtPass;
    // Encrypting only: write the file in the age format instead of digit lines.
    QCheckBox* chkAge;
    QLabel* lblAgeWhy;

protected:
    QWidget* FocusOnOpen() override;
    void showEvent(QShowEvent* event) override;

private:
    void chkShowSym_Click();
    void cmdNext_Click();
};

} // namespace wizard
