/*
 * Builds the password page's recipients box: a label, a plain-text box and a warning label below
 * it, stacked inside a 6855-by-1455 twip area. Every change to the text runs Check, which passes
 * the whole text through CheckRecipientLines and ProblemsText and puts the result in the warning
 * label. Problems reads that label back, so it reflects the text as of the last change.
 */
#include "RecipientsEditor.h"

#include "RecipientLines.h"
#include "Twips.h"
#include "WizardPage.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace wizard {

RecipientsEditor::RecipientsEditor(QWidget* page, int left, int top) : QWidget(page) {
    setObjectName(QStringLiteral("recipientsEditor"));
    Place(this, left, top, 6855, 1455);
    lblRecipients = new QLabel(
        QStringLiteral("Открытые ключи получателей (age1..., ssh-...), по одному в с&троке:"),
        this);
    lblRecipients->setObjectName(QStringLiteral("lblRecipients"));
    // Stacked without overlap: label 0–255, box 270–1065, warning 1080–1455, which fills the
    // editor's height.
    Place(lblRecipients, 0, 0, 6855, 255);
    txtRecipients = new QPlainTextEdit(this);
    txtRecipients->setObjectName(QStringLiteral("txtRecipients"));
    // Tab leaves the box, as in the page's other boxes; keys never hold a tab.
    txtRecipients->setTabChangesFocus(true);
    txtRecipients->setLineWrapMode(QPlainTextEdit::NoWrap);
    Place(txtRecipients, 0, 270, 6855, 795);
    // Makes the label the box's buddy, so its mnemonic moves focus to the box, and names the box
    // after the label's text without the ampersand and trailing colon.
    WizardPage::NameAfter(txtRecipients, lblRecipients);
    lblRecipientsCheck = new QLabel(this);
    lblRecipientsCheck->setObjectName(QStringLiteral("lblRecipientsCheck"));
    lblRecipientsCheck->setWordWrap(true);
    lblRecipientsCheck->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(lblRecipientsCheck, 0, 1080, 6855, 375);
    WizardPage::MarkAsWarning(lblRecipientsCheck);
    // Stays hidden until Check finds a problem, since the text starts empty.
    lblRecipientsCheck->hide();

    connect(txtRecipients, &QPlainTextEdit::textChanged, this, [this] { Check(); });
}

QString RecipientsEditor::Text() const {
    return txtRecipients->toPlainText();
}

QString RecipientsEditor::Problems() const {
    return lblRecipientsCheck->text();
}

void RecipientsEditor::Check() {
    const QString problems = ProblemsText(CheckRecipientLines(Text()));
    // An unchanged result leaves the label, description and visibility as they are, so typing
    // within an already wrong line does not reset them.
    if (problems == lblRecipientsCheck->text()) {
        return;
    }
    lblRecipientsCheck->setText(problems);
    // Told to screen readers as the box's description, which changes with it.
    txtRecipients->setAccessibleDescription(problems);
    lblRecipientsCheck->setVisible(!problems.isEmpty());
}

} // namespace wizard
