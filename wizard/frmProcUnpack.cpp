// The processing page after a decryption whose result is a tar archive: the offer to
// unpack it into a new folder beside it, checked entry by entry by the engine.
#include "PageProgress.h"
#include "PasswordText.h"
#include "ProgressAccessible.h"
#include "Shape.h"
#include "Twips.h"
#include "Wizard.h"
#include "cipher/jobs/ResultName.h"
#include "cipher/jobs/SourceLook.h"
#include "cipher/text/FailureText.h"
#include "frmProc.h"
#include "platform/MessageBox.h"
#include "util/NativePath.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace wizard {

void frmProc::SetUpUnpack() {
    cmdUnpack = new QPushButton(QStringLiteral("&Распаковать архив в новую папку"), frame);
    cmdUnpack->setObjectName(QStringLiteral("cmdUnpack"));
    cmdUnpack->setAccessibleName(QStringLiteral("Распаковать архив в новую папку"));
    cmdUnpack->setAutoDefault(false);
    SetColor(cmdUnpack, Peach);
    Place(cmdUnpack, 120, 1320, 5295, 375);
    cmdUnpack->hide();
    connect(cmdUnpack, &QPushButton::clicked, this, [this] { UnpackResult(); });
}

void frmProc::OfferUnpack(bool decrypted) {
    cmdUnpack->setVisible(
        decrypted && CryptMod::HoldsTarArchive(util::ToNativePath(wizard_.State.TargetFile())));
    cmdUnpack->setEnabled(true);
}

QString frmProc::UnpackedText(const std::filesystem::path& folder) {
    return QStringLiteral("Архив распакован в папку «%1».").arg(util::ShownPath(folder.filename()));
}

void frmProc::UnpackResult() {
    // A new folder beside the archive: nothing there is ever replaced or mixed in.
    const std::filesystem::path archive = util::ToNativePath(wizard_.State.TargetFile());
    const std::filesystem::path into = CryptMod::UnpackFolderBeside(archive);
    SetTaggedEnabled(false);
    cmdUnpack->setEnabled(false);
    SetStatus(QStringLiteral("Распаковка архива..."));
    runKind_ = CryptMod::ItemKind::Unpack;
    PageProgress progress(*this, stop_);
    CryptMod::Result result;
    RunOnWorker([&] { result = CryptMod::UnpackTarArchive(archive, into, progress.Bar()); });
    SetTaggedEnabled(true);
    if (result) {
        SetStatus(UnpackedText(into));
        OfferToOpen(util::FromNativePath(into), true);
        Command1->setFocus(Qt::OtherFocusReason);
    } else if (result.Stopped()) {
        cmdUnpack->setEnabled(true);
        SetStatus(QStringLiteral("Распаковка остановлена: папка не создана."));
    } else {
        cmdUnpack->setEnabled(true);
        const std::string reason = CryptMod::Describe(result.failure());
        // Nothing was unpacked: the bar says so, and the status line why.
        ShowBar(1, 0);
        SetStatus(QStringLiteral("Архив не распакован. ") + QString::fromStdString(reason));
        platform::MsgBox("Не удалось распаковать архив." + std::string(platform::DoubleBreak) +
                             reason,
                         platform::MsgKind::OkExclamation);
    }
    if (endAfterRun_) {
        wizard_.EndProgram();
    }
}

} // namespace wizard
