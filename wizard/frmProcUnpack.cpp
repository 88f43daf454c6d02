// The processing page after a decryption whose result is a tar archive: the offer to
// unpack it into a new folder beside it, checked entry by entry by the engine.
#include "PageProgress.h"
#include "PasswordText.h"
#include "ProgressAccessible.h"
#include "Shape.h"
#include "Twips.h"
#include "Wizard.h"
#include "cipher/text/FailureText.h"
#include "cipher/run/FolderCipher.h"
#include "frmProc.h"
#include "platform/MessageBox.h"
#include "util/NativePath.h"
#include "wizard/ProgressBarModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>


namespace wizard {
namespace {

// A new folder for the archive's entries beside it: its name without ".tar", else with
// ".unpacked"; " (2)", " (3)"... when that is taken.
QString UnpackFolderFor(const QString& archive) {
    const QString name = QFileInfo(archive).fileName();
    const QString suffix = QStringLiteral(".tar");
    const QString base = name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive)
                             ? archive.chopped(suffix.size())
                             : archive + QStringLiteral(".unpacked");
    QString folder = base;
    for (int n = 2; QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(); ++n) {
        folder = QStringLiteral("%1 (%2)").arg(base).arg(n);
    }
    return folder;
}

} // namespace

void frmProc::SetUpUnpack() {
    cmdUnpack = new QPushButton(QStringLiteral("&Распаковать архив в новую папку"), frame);
    cmdUnpack->setObjectName(QStringLiteral("cmdUnpack"));
    cmdUnpack->setAccessibleName(QStringLiteral("Распаковать архив в новую папку"));
    cmdUnpack->setAutoDefault(false);
    SetColor(cmdUnpack, Peach);
    Place(cmdUnpack, 120, 840, 5295, 375);
    cmdUnpack->hide();
    setTabOrder(Command1, cmdUnpack);
    connect(cmdUnpack, &QPushButton::clicked, this, [this] { UnpackResult(); });
}

void frmProc::OfferUnpack(bool decrypted) {
    cmdUnpack->setVisible(decrypted &&
                          CryptMod::IsTarFile(util::ToNativePath(wizard_.State.TargetFile)));
    cmdUnpack->setEnabled(true);
}

void frmProc::UnpackResult() {
    const QString folder = UnpackFolderFor(wizard_.State.TargetFile);
    const std::filesystem::path archive = util::ToNativePath(wizard_.State.TargetFile);
    const std::filesystem::path into = util::ToNativePath(folder);
    SetTaggedEnabled(false);
    cmdUnpack->setEnabled(false);
    SetStatus(QStringLiteral("Распаковка архива..."));
    PageProgress progress(*this, stop_);
    CryptMod::Result result;
    RunOnWorker([&] { result = CryptMod::UnpackArchive(archive, into, progress); });
    SetTaggedEnabled(true);
    if (result) {
        SetStatus(
            QStringLiteral("Архив распакован в папку «%1».").arg(QFileInfo(folder).fileName()));
    } else if (result.Stopped()) {
        cmdUnpack->setEnabled(true);
        SetStatus(QStringLiteral("Распаковка остановлена: папка не создана."));
    } else {
        cmdUnpack->setEnabled(true);
        SetStatus(QStringLiteral("Архив не распакован."));
        platform::MsgBox("Не удалось распаковать архив." + std::string(platform::DoubleBreak) +
                             CryptMod::Describe(result.failure()),
                         platform::MsgKind::OkExclamation);
    }
    if (endAfterRun_) {
        wizard_.EndProgram();
    }
}

} // namespace wizard
