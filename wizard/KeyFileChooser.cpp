/*
 * Builds the password page's key-file part at fixed twip positions. It holds a path box with a
 * browse button, a passphrase row that shows only for a locked key file, and a warning label for
 * the last problem. Every change to the path clears the status and checks the lock again. The page
 * reads KeyFile and Locked, offers a path through Propose and reports problems through SetStatus.
 */
#include "KeyFileChooser.h"

#include "PasswordText.h"
#include "PathEdit.h"
#include "ProgressAccessible.h"
#include "Twips.h"
#include "TypedPath.h"
#include "WizardPage.h"
#include "cipher/jobs/Keys.h"
#include "platform/ComDlg.h"
#include "util/NativePath.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace wizard {

KeyFileChooser::KeyFileChooser(QWidget* page, int left, int top) : QWidget(page) {
    setObjectName(QStringLiteral("keyChooser"));
    // Positions and sizes are in twips, as Place takes them; the children below are placed
    // relative to this widget.
    Place(this, left, top, 6855, 1935);
    // Every label is wrapped and top-aligned, so a long text grows downward inside the height it
    // is given.
    const auto label = [this](const QString& name, const QString& text, int y, int width,
                              int height) {
        auto* created = new QLabel(text, this);
        created->setObjectName(name);
        created->setWordWrap(true);
        created->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Place(created, 0, y, width, height);
        return created;
    };
    lblKeyFile = label(QStringLiteral("lblKeyFile"),
                       QStringLiteral("Файл вашего секретного &ключа:"), 0, 6855, 255);
    txtKeyFile = new PathEdit(this, QStringLiteral("txtKeyFile"));
    Place(txtKeyFile, 0, 300, 5655, 285);
    WizardPage::NameAfter(txtKeyFile, lblKeyFile);
    cmdViewKey = new QPushButton(QStringLiteral("О&бзор..."), this);
    cmdViewKey->setObjectName(QStringLiteral("cmdViewKey"));
    cmdViewKey->setAccessibleName(QStringLiteral("Обзор: файл ключа"));
    WizardPage::SetColor(cmdViewKey, Peach);
    Place(cmdViewKey, 5760, 255, 1095, 375);
    lblKeyPass =
        label(QStringLiteral("lblKeyPass"), QStringLiteral("Па&роль ключа:"), 795, 1575, 255);
    txtKeyPass = new QLineEdit(this);
    txtKeyPass->setObjectName(QStringLiteral("txtKeyPass"));
    txtKeyPass->setEchoMode(QLineEdit::Password);
    Place(txtKeyPass, 1620, 780, 4035, 285);
    WizardPage::NameAfter(txtKeyPass, lblKeyPass);
    txtKeyPass->setAccessibleDescription(
        QStringLiteral("Этот файл ключа защищен паролем: введите его."));
    // The status label gets room for several wrapped lines, and stays empty and hidden until
    // SetStatus gives it text.
    lblKeyStatus = label(QStringLiteral("lblKeyStatus"), {}, 1215, 6855, 705);
    WizardPage::MarkAsWarning(lblKeyStatus);
    // Hidden from the start to match locked_ being false; FollowLock shows the passphrase row.
    lblKeyPass->hide();
    txtKeyPass->hide();
    lblKeyStatus->hide();

    setTabOrder(txtKeyFile, cmdViewKey);
    setTabOrder(cmdViewKey, txtKeyPass);

    // Fires for typing, browsing and Propose alike, so an old problem never stays beside a new
    // path.
    connect(txtKeyFile, &QLineEdit::textChanged, this, [this] {
        SetStatus({});
        FollowLock();
    });
    connect(cmdViewKey, &QPushButton::clicked, this, [this] {
        // The dialog opens in the folder of the key typed, if there is one.
        const QString folder =
            KeyFile().isEmpty() ? QString() : QFileInfo(KeyFile()).absolutePath();
        const QString path = ComDlg::ShowOpenDialogInDir(
            window(), QStringLiteral("Все файлы") + QChar(u'\0') + QStringLiteral("*.*"),
            QStringLiteral("Выбор файла ключа"), QStringLiteral("*.*"),
            QFileInfo(folder).isDir() ? folder : QString());
        if (!path.isEmpty()) {
            txtKeyFile->setText(path);
            txtKeyFile->setFocus();
        }
    });
}

QString KeyFileChooser::KeyFile() const {
    return ExpandTypedHome(txtKeyFile->text().trimmed());
}

void KeyFileChooser::Propose(const QString& path) {
    if (txtKeyFile->text().isEmpty() && !path.isEmpty()) {
        txtKeyFile->setText(path);
    }
}

void KeyFileChooser::SetStatus(const QString& text) {
    // Screen readers are told of a problem once, as the processing page tells its status.
    AnnounceName(*lblKeyStatus, text);
    lblKeyStatus->setText(text);
    lblKeyStatus->setVisible(!text.isEmpty());
}

void KeyFileChooser::FollowLock() {
    // An empty path counts as unlocked without any file being looked at.
    const bool locked =
        !KeyFile().isEmpty() && CryptMod::KeyFileLocked(util::ToNativePath(KeyFile()));
    // Only a change of state acts. Moving from one locked file to another therefore keeps the
    // passphrase typed.
    if (locked == locked_) {
        return;
    }
    locked_ = locked;
    if (!locked) {
        WipeLineEdit(*txtKeyPass); // the passphrase of another file is of no use here
    }
    lblKeyPass->setVisible(locked);
    txtKeyPass->setVisible(locked);
}

} // namespace wizard
