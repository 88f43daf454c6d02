// Page 3: the password, or the keys of the age format: the user's key file for a file
// that opens only with keys, the recipients' public keys for an encryption to keys.
#pragma once

#include "WizardPage.h"

#include "cipher/core/Failure.h"
#include "cipher/jobs/Preflight.h"

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QRadioButton;

namespace wizard {

class KeyFileChooser;
class PathEdit;
class RecipientsEditor;

class frmStep2 : public WizardPage {
public:
    explicit frmStep2(Wizard& wizard);

    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QCheckBox* chkShowSym;
    QLineEdit* txtPass;
    // Encrypting with a password: makes a strong one, and how strong the typed one is.
    QPushButton* cmdMakePassword;
    QProgressBar* barStrength;
    QLabel* lblStrength;
    // Encrypting only: write the file in the age format instead of digit lines.
    QCheckBox* chkAge;
    QLabel* lblAgeWhy;
    // Beside the age box, one line: that digit lines protect weakly, or that a folder is
    // always written in age (the box locked).
    QLabel* lblFormatNote;

    // The age format: protect the file with the password, or encrypt it to public keys.
    QRadioButton* optPassword;
    QRadioButton* optKeys;
    // Encrypting to keys.
    RecipientsEditor* recipients;
    QLabel* lblRecipientsFile;
    PathEdit* txtRecipientsFile;
    QPushButton* cmdViewRecipients;
    QCheckBox* chkAlsoMe; // the user's own key file can open the result too
    QLabel* lblAlsoMeWhy; // why the box is locked, while it is
    QPushButton* cmdNewKey;
    // Decrypting a file that opens only with keys.
    KeyFileChooser* keyChooser;

    // What the page asks for now: with several files to decrypt, some may open only
    // with keys and others with the password, and the page asks for both.
    enum class Mode { Password, KeyFile, KeyFileAndPassword, Recipients };
    Mode CurrentMode() const;

    // Wipes the passphrase of a key file from the page and the state.
    void ForgetKeyPassphrase();

protected:
    QWidget* FocusOnOpen() override;
    QString HelpSection() const override { return QStringLiteral("step-password"); }
    void showEvent(QShowEvent* event) override;

private:
    void chkShowSym_Click();
    void cmdNext_Click();
    void cmdMakePassword_Click();
    // Shows how strong the typed password is.
    void ShowStrength();
    // The line beside the age box, and the box's description, for the format chosen.
    void ShowFormatNote();
    void cmdNewKey_Click();
    // Shows the controls, titles and texts of the current mode.
    void ShowMode();
    // "Также для меня" needs the user's key file: offered only when one is remembered.
    void FollowRememberedKey();
    // A folder goes into the age format whatever was chosen: the box says so and cannot
    // be cleared; for files the choice is the user's again.
    void FollowSourceKind();
    // Decrypting: whether every source that takes the password is an age file, which
    // takes any character in it.
    bool PasswordOnlyForAge() const;
    // The job with the keys the page took, checked as a whole: true when it may run, with
    // its plan, which the run takes; else the user is told why (a key file chosen as the
    // result, for one).
    bool JobFits(CryptMod::Plan& plan);
    // Puts the key file's controls before the password box in the Tab order, or after it.
    void OrderPasswordAndKey(bool keyFirst);
    // Each takes what the page holds for its mode into the state; false, after telling
    // the user why, when it will not do.
    bool TakePassword();
    bool TakeKeyFile();
    bool TakeRecipients();
    // After a run: a key file that worked is remembered; one that did not is named on the
    // page, which the run's page goes back to (true).
    bool TakeKeyOutcome(const CryptMod::Result& result);

    // What the sources need, as the engine planned them when the page was shown.
    CryptMod::Plan plan_;
    // Whether a folder locked the age box, and the choice the box held before, which
    // comes back once the sources are files again.
    bool formatForced_ = false;
    bool ageChosen_ = false;
};

} // namespace wizard
