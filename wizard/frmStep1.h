// Page 2: the file to process and the file that receives the result.
#pragma once

#include "WizardPage.h"

namespace wizard {

class PathEdit;

class frmStep1 : public WizardPage {
public:
    explicit frmStep1(Wizard& wizard);

    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    PathEdit* txtIn;
    QPushButton* cmdViewIn;
    PathEdit* txtOut;
    QPushButton* cmdViewOut;

protected:
    QWidget* FocusOnOpen() override;

private:
    void cmdNext_Click();
};

} // namespace wizard
