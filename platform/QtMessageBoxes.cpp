#include "QtMessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace platform {
namespace {

struct BoxLook {
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    // What Esc and the window's close box answer; none lets Qt choose.
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
};

BoxLook LookOf(MsgKind kind) {
    switch (kind) {
    case MsgKind::OkExclamation:
        return {QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok};
    case MsgKind::OkCritical:
        return {QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok};
    case MsgKind::OkPlain:
        return {QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok};
    case MsgKind::YesNoInformation:
        return {QMessageBox::Information, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes};
    case MsgKind::RetryCancelExclamation:
        return {QMessageBox::Warning, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry};
    case MsgKind::YesNoAllInformation:
        return {QMessageBox::Information,
                QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll,
                QMessageBox::Yes, QMessageBox::No};
    }
    return {QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok};
}

MsgAnswer AnswerOf(int button) {
    switch (button) {
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    case QMessageBox::Retry:
        return MsgAnswer::Retry;
    case QMessageBox::Cancel:
        return MsgAnswer::Cancel;
    case QMessageBox::YesToAll:
        return MsgAnswer::YesToAll;
    case QMessageBox::NoToAll:
        return MsgAnswer::NoToAll;
    default:
        return MsgAnswer::Ok;
    }
}

} // namespace

MsgAnswer QtMessageBoxes::Show(std::string_view text, MsgKind kind, std::string_view title) {
    // Boxes belong to the window thread: runs on worker threads return their outcome,
    // which the page shows from there.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    const BoxLook look = LookOf(kind);
    // Messages carry CR LF line ends; Qt wants plain LF.
    QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(look.icon,
                    QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())), message,
                    look.buttons, QApplication::activeWindow());
    box.setDefaultButton(look.defaultButton);
    if (look.escapeButton != QMessageBox::NoButton) {
        box.setEscapeButton(look.escapeButton);
    }
    box.setTextFormat(Qt::PlainText);
    // Qt's own words for these two differ between translations; the program's are fixed.
    if (QAbstractButton* all = box.button(QMessageBox::YesToAll)) {
        all->setText(QStringLiteral("Да для &всех"));
    }
    if (QAbstractButton* none = box.button(QMessageBox::NoToAll)) {
        none->setText(QStringLiteral("Нет для вс&ех"));
    }
    return AnswerOf(box.exec());
}

} // namespace platform
