#include "frmStep1.h"

#include "PathEdit.h"
#include "TargetName.h"
#include "Twips.h"
#include "Wizard.h"
#include "frmStart.h"
#include "frmStep2.h"
#include "platform/ComDlg.h"
#include "platform/MessageBox.h"
#include "util/NativePath.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <filesystem>

namespace wizard {
namespace {

QString AllFilesFilter() {
    return QStringLiteral("Все файлы") + QChar(u'\0') + QStringLiteral("*.*");
}

// Whether the source path, taken literally, names something to read (not a folder).
bool SourceThere(const QString& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(util::ToNativePath(path), ec);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// Whether anything at all is at the target path, taken literally: a file, a folder, a
// link (even to nothing), a FIFO, a device.
bool TargetThere(const QString& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(util::ToNativePath(path), ec));
}

// "~" and "~/..." name the home folder, as in a shell; anything else stays as typed.
QString ExpandHome(const QString& path) {
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

} // namespace

frmStep1::frmStep1(Wizard& wizard) : WizardPage(wizard, QStringLiteral("frmStep1"), true) {
    Label4 = AddLabel(QStringLiteral("Label4"),
                      QStringLiteral("Задайте обрабатываемый файл и файл, куда будет записан "
                                     "результат шифрования/ дешифрования. Для явного выбора файла "
                                     "нажмите \"Обзор\"."),
                      120, 720, 6855, 975);
    Label2 =
        AddLabel(QStringLiteral("Label2"),
                 QStringLiteral("&Выберите файл, с которым будет проводиться выбранное действие:"),
                 120, 1440, 6855, 255);
    txtIn = new PathEdit(this, QStringLiteral("txtIn"));
    Place(txtIn, 120, 1800, 6855, 285);
    // Two different Alt+letters for the two browse buttons, and two different names for
    // screen readers.
    const auto browseButton = [this](const QString& name, const QString& caption,
                                     const QString& accessibleName, int top) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        button->setAccessibleName(accessibleName);
        SetColor(button, Peach);
        Place(button, 5880, top, 1095, 375);
        return button;
    };
    cmdViewIn = browseButton(QStringLiteral("cmdViewIn"), QStringLiteral("О&бзор..."),
                             QStringLiteral("Обзор: файл-источник"), 2160);
    Label3 = AddLabel(QStringLiteral("Label3"),
                      QStringLiteral("&Укажите файл, куда будет записан результат:"), 120, 2520,
                      6015, 255);
    txtOut = new PathEdit(this, QStringLiteral("txtOut"));
    Place(txtOut, 120, 2880, 6855, 285);
    cmdViewOut = browseButton(QStringLiteral("cmdViewOut"), QStringLiteral("Об&зор..."),
                              QStringLiteral("Обзор: файл-приемник"), 3240);
    NameAfter(txtIn, Label2);
    NameAfter(txtOut, Label3);
    txtIn->Dropped = [this](const QString& path) { SetSource(path); };
    setAcceptDrops(true);
    Label5 = AddLabel(QStringLiteral("Label5"),
                      QStringLiteral("Для продолжения нажмите \"Далее\"."), 120, 4680, 5175, 255);

    setTabOrder(txtIn, cmdViewIn);
    setTabOrder(cmdViewIn, txtOut);
    setTabOrder(txtOut, cmdViewOut);
    setTabOrder(cmdViewOut, cmdNext);
    setTabOrder(cmdNext, cmdBack);
    setTabOrder(cmdBack, cmdExit);
    setTabOrder(cmdExit, cmdHelp);

    // A source typed by hand gets a proposed target as one given by the desktop does.
    connect(txtIn, &QLineEdit::textEdited, this, [this] { ProposeTarget(); });
    connect(cmdViewIn, &QPushButton::clicked, this, [this] {
        const QString path = ComDlg::ShowOpenDialogInDir(
            this, AllFilesFilter(), QStringLiteral("Выбор файла-источника"), QStringLiteral("*.*"),
            BrowseFolder(txtIn->text(), txtOut->text()));
        if (!path.isEmpty()) {
            SetSource(path);
        }
    });
    connect(cmdViewOut, &QPushButton::clicked, this, [this] {
        const QString path = ComDlg::ShowSaveDialogInDir(
            this, AllFilesFilter(), QStringLiteral("Выбор файла-приемника"), QStringLiteral("*.*"),
            BrowseFolder(txtOut->text(), txtIn->text()));
        if (!path.isEmpty()) {
            txtOut->setText(path);
        }
    });
    connect(cmdBack, &QPushButton::clicked, this, [this] {
        wizard_.StartPage().show();
        hide();
    });
    connect(cmdNext, &QPushButton::clicked, this, [this] { cmdNext_Click(); });
}

void frmStep1::cmdNext_Click() {
    using platform::MsgKind;
    if (txtIn->text().isEmpty() || txtOut->text().isEmpty()) {
        platform::MsgBox("Необходимо указать файл источник и файл приемник!",
                         MsgKind::OkExclamation);
        return;
    }
    TakeTypedPaths();
    // The paths are taken literally: "?" and "*" are ordinary characters of a name here.
    if (!SourceThere(txtIn->text())) {
        platform::MsgBox("Файл-источник не найден!", MsgKind::OkExclamation);
        return;
    }
    if (!MayReplace(txtOut->text())) {
        return;
    }
    wizard_.State.SourceFile = txtIn->text();
    wizard_.State.TargetFile = txtOut->text();
    frmStep2& password = wizard_.PasswordPage();
    password.show();
    hide();
    // Changing the box runs its handler, which sets the mask to match.
    password.chkShowSym->setChecked(wizard_.State.EncryptMode);
}

bool frmStep1::MayReplace(const QString& target) {
    // Anything at the target's path is asked about: a file, a link, a FIFO, a device.
    // The answer is the run's leave to replace; what was not asked about is never
    // replaced, not even when it appears during the run.
    const bool there = TargetThere(target);
    if (there && platform::MsgBox("Файл-приемник уже существует. Удалить его и записать новый?",
                                  platform::MsgKind::YesNoInformation) == platform::MsgAnswer::No) {
        return false;
    }
    wizard_.State.ReplaceTarget = there;
    wizard_.State.TargetChecked = true;
    return true;
}

bool frmStep1::ConfirmTarget() {
    return wizard_.State.TargetChecked || MayReplace(wizard_.State.TargetFile);
}

QString frmStep1::BrowseFolder(const QString& box, const QString& other) {
    for (const QString& path : {box, other}) {
        if (path.isEmpty()) {
            continue;
        }
        const QFileInfo typed(ExpandHome(path));
        const QString folder = typed.isDir() ? typed.absoluteFilePath() : typed.absolutePath();
        if (QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    return {};
}

void frmStep1::TakeTypedPaths() {
    const bool proposed = txtOut->text() == proposedTarget_;
    txtIn->setText(ExpandHome(txtIn->text()));
    txtOut->setText(ExpandHome(txtOut->text()));
    if (proposed) {
        proposedTarget_ = txtOut->text(); // still the wizard's proposal, not a typed one
    }
}

void frmStep1::SetSource(const QString& path) {
    txtIn->setText(path);
    ProposeTarget();
}

void frmStep1::ProposeTarget() {
    if (txtIn->text().isEmpty() ||
        (!txtOut->text().isEmpty() && txtOut->text() != proposedTarget_)) {
        return;
    }
    proposedTarget_ =
        ProposedTarget(txtIn->text(), wizard_.State.EncryptMode, wizard_.State.AgeFormat);
    txtOut->setText(proposedTarget_);
}

bool frmStep1::FollowFormat() {
    const QString before = txtOut->text();
    if (before.isEmpty() || before != proposedTarget_) {
        return true; // typed by the user: the user's choice stands
    }
    ProposeTarget();
    if (txtOut->text() == before) {
        return true;
    }
    if (!MayReplace(txtOut->text())) {
        txtOut->setText(before);
        proposedTarget_ = before;
        return false;
    }
    wizard_.State.TargetFile = txtOut->text();
    return true;
}

void frmStep1::FileDropped(const QString& path) {
    SetSource(path);
}

void frmStep1::showEvent(QShowEvent* event) {
    // The operation may have changed on the start page since the target was proposed.
    ProposeTarget();
    WizardPage::showEvent(event);
}

QWidget* frmStep1::FocusOnOpen() {
    return txtIn;
}

} // namespace wizard
