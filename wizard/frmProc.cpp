#include "frmProc.h"

#include "BatchResults.h"
#include "PageProgress.h"
#include "PasswordText.h"
#include "ProgressAccessible.h"
#include "Shape.h"
#include "Twips.h"
#include "Wizard.h"
#include "cipher/jobs/Keys.h"
#include "cipher/jobs/RunJob.h"
#include "cipher/text/FailureText.h"
#include "frmStart.h"
#include "frmStep2.h"
#include "platform/FileManager.h"
#include "platform/Launcher.h"
#include "platform/MessageBox.h"
#include "util/NativePath.h"
#include "wizard/ProgressBarModule.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QThread>

#include <cerrno>
#include <memory>

namespace wizard {
namespace {

// Controls that are locked while a run goes on carry this tag.
const char* const TagProperty = "Tag";

// The status line after a failed run of one source: what was not done, and why in the
// words the message gave.
QString FailureStatus(CryptMod::Operation operation, CryptMod::ItemKind kind,
                      const CryptMod::Failure& failure) {
    const QString undone = kind == CryptMod::ItemKind::Folder
                               ? QStringLiteral("Не удалось упаковать и зашифровать папку.")
                           : kind == CryptMod::ItemKind::Unpack
                               ? QStringLiteral("Не удалось расшифровать и распаковать файл.")
                           : operation == CryptMod::Operation::Encrypt
                               ? QStringLiteral("Не удалось зашифровать файл.")
                               : QStringLiteral("Не удалось расшифровать файл.");
    return undone + QLatin1Char(' ') +
           QString::fromStdString(CryptMod::RunFailureLine(operation, failure));
}

} // namespace

frmProc::frmProc(Wizard& wizard) : WizardPage(wizard, QStringLiteral("frmProc"), false) {
    Label1->setText(QStringLiteral("Выполнение..."));
    Label2 = AddLabel(QStringLiteral("Label2"),
                      QStringLiteral("Подождите, пока Velmora выполнит выбранную операцию..."), 120,
                      840, 6735, 375);
    frame = new QGroupBox(QStringLiteral("Операции с расшифрованным файлом"), this);
    frame->setObjectName(QStringLiteral("frame"));
    SetBackground(frame, Qt::white);
    Place(frame, 120, 1320, 6855, 2175);
    Command1 =
        new QPushButton(QStringLiteral("&Открыть полученный файл программой по умолчанию"), frame);
    Command1->setObjectName(QStringLiteral("Command1"));
    SetColor(Command1, Peach);
    Place(Command1, 120, 360, 5295, 375);
    cmdShowInFolder = new QPushButton(QStringLiteral("Пока&зать в папке"), frame);
    cmdShowInFolder->setObjectName(QStringLiteral("cmdShowInFolder"));
    cmdShowInFolder->setAccessibleName(QStringLiteral("Показать результат в папке"));
    cmdShowInFolder->setAutoDefault(false);
    SetColor(cmdShowInFolder, Peach);
    Label3 = AddLabel(QStringLiteral("Label3"), QStringLiteral("Состояние:"), 240, 3840, 975, 255);
    // A failure's reason may take more than one line: it wraps down to the bar.
    lblStatus =
        AddLabel(QStringLiteral("lblStatus"), QStringLiteral("Загрузка..."), 1200, 3840, 5775, 780);
    lblStatus->setWordWrap(true);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    shpB = new Shape(this, QStringLiteral("shpB"), Shape::Kind::Rectangle,
                     palette().color(QPalette::Base), palette().color(QPalette::Text));
    Place(shpB, 240, 4680, 6735, 255);
    shpS = new Shape(this, QStringLiteral("shpS"), Shape::Kind::Rectangle, QColor(0, 0, 192),
                     palette().color(QPalette::Text));
    Place(shpS, 240, 4680, 15, 255);
    shpS->raise();
    MarkDecorative(shpS);
    MakeAccessibleProgressBar(*shpB);
    shpB->setAccessibleName(QStringLiteral("Ход выполнения"));
    lblStatus->setAccessibleDescription(Label3->text());

    cmdNext->setText(QStringLiteral("На&чало"));
    cmdNext->setAccessibleName(QStringLiteral("Начало"));
    cmdExit->setText(QStringLiteral("&Выход"));
    cmdExit->setAccessibleName(QStringLiteral("Выход"));
    frame->hide();
    for (QWidget* tagged : {static_cast<QWidget*>(frame), static_cast<QWidget*>(cmdHelp),
                            static_cast<QWidget*>(cmdBack), static_cast<QWidget*>(cmdNext),
                            static_cast<QWidget*>(cmdExit)}) {
        tagged->setProperty(TagProperty, QStringLiteral("a"));
    }
    SetTaggedEnabled(false);

    setTabOrder(cmdNext, cmdBack);
    setTabOrder(cmdBack, cmdExit);
    setTabOrder(cmdExit, cmdHelp);
    setTabOrder(cmdHelp, Command1);

    SetUpSeveral();
    SetUpUnpack();
    setTabOrder(Command1, cmdShowInFolder);
    setTabOrder(cmdShowInFolder, cmdUnpack);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(cmdShowInFolder, &QPushButton::clicked, this,
            [this] { ShowInFolder({opened_}, QFileInfo(opened_).absolutePath()); });
    connect(cmdNext, &QPushButton::clicked, this, [this] {
        wizard_.StartPage().show();
        WipeLineEdit(*wizard_.PasswordPage().txtPass);
        hide();
    });
    connect(cmdBack, &QPushButton::clicked, this, [this] {
        wizard_.PasswordPage().show();
        hide();
    });
}

void frmProc::SetStatus(const QString& text) {
    // Screen readers are told once: of the name, which quiets the label's own telling.
    AnnounceName(*lblStatus, text);
    lblStatus->setText(text);
}

void frmProc::ShowBar(std::uint64_t total, std::uint64_t done) {
    // Told before drawing: the drawing handles events, and with them the reports queued
    // behind this one.
    SetAccessibleProgress(*shpB, ProgressBarModule::Percentage(total, done));
    ProgressBarModule::UpdateProgress(*shpB, *shpS, total, done);
}

bool frmProc::MayStop() {
    return platform::MsgBox(runKind_ == CryptMod::ItemKind::Unpack
                                ? "Остановить выполнение? Папка-приемник не будет создана."
                                : "Остановить выполнение? Файл-приемник останется прежним.",
                            platform::MsgKind::YesNoInformation) == platform::MsgAnswer::Yes;
}

void frmProc::SetTaggedEnabled(bool enabled) {
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->property(TagProperty).toString() == QLatin1String("a")) {
            child->setEnabled(enabled);
        }
    }
}

void frmProc::Go() {
    // Checked as the run starts: what is on disk now is what the run meets.
    CryptMod::Plan plan;
    const CryptMod::Result planned = CryptMod::Preflight(wizard_.State.Job, plan);
    Run(planned, plan);
}

void frmProc::Go(CryptMod::Plan plan) {
    Run(CryptMod::Result(), plan);
}

void frmProc::Run(const CryptMod::Result& planned, const CryptMod::Plan& plan) {
    WizardState& state = wizard_.State;
    if (state.Several()) {
        GoSeveral(planned, plan);
        return;
    }
    const CryptMod::ItemKind kind =
        plan.items.empty() ? CryptMod::ItemKind::File : plan.items.front().kind;
    runKind_ = kind;
    const bool folderResult = kind == CryptMod::ItemKind::Unpack;
    OfferToOpen(state.TargetFile(), folderResult);
    results->hide();
    Label1->setText(QStringLiteral("Выполнение..."));
    Label2->setText(QStringLiteral("Подождите, пока Velmora выполнит выбранную операцию..."));
    // Every run starts from an empty bar.
    ShowBar(1, 0);
    SetStatus(kind == CryptMod::ItemKind::Folder ? QStringLiteral("Упаковка и кодирование папки...")
              : state.EncryptMode() ? QStringLiteral("Кодирование файла...")
              : kind == CryptMod::ItemKind::Unpack ? QStringLiteral("Расшифровка и распаковка...")
                                                   : QStringLiteral("Расшифровка файла..."));
    frame->setVisible(!state.EncryptMode());
    // An encrypted file is only shown in its folder; a decrypted one is opened as well.
    Command1->setVisible(!state.EncryptMode());
    Place(cmdShowInFolder, 120, state.EncryptMode() ? 360 : 840, 5295, 375);
    // Every run locks the page's buttons, so that no second run starts inside it.
    SetTaggedEnabled(false);
    QCoreApplication::processEvents();

    const CryptMod::Result result = planned ? RunOne(plan) : planned;
    const bool ok = static_cast<bool>(result);
    // The answers about the target were for this run: the next one asks again.
    state.Job.answers.clear();
    state.Job.existing = CryptMod::ExistingResults::AsAnswered;
    state.TargetChecked = false;
    const bool keyRefused = TakeKeyOutcome && TakeKeyOutcome(result);
    // A stop is the user's own doing and needs no message.
    if (!ok && !result.Stopped() && !keyRefused) {
        platform::MsgBox(CryptMod::RunFailureMessage(state.Job.operation, result.failure(),
                                                     platform::DoubleBreak),
                         state.EncryptMode() ? platform::MsgKind::OkCritical
                                             : platform::MsgKind::OkExclamation);
    }
    if (result.Stopped()) {
        // The bar stays where the run was stopped.
        SetStatus(folderResult ? QStringLiteral("Операция остановлена: папка не создана.")
                               : QStringLiteral("Операция остановлена: файл-приемник не изменен."));
    } else if (!ok) {
        // Nothing was made: the bar says so, and the status line what the message said.
        ShowBar(1, 0);
        SetStatus(FailureStatus(state.Job.operation, kind, result.failure()));
    } else if (folderResult) {
        SetStatus(QStringLiteral("Операция проведена успешно! ") +
                  UnpackedText(util::ToNativePath(opened_)));
    } else {
        // What a packed folder could not hold is said where the success is.
        SetStatus(QStringLiteral("Операция проведена успешно!") + LeftOutText(leftOut_).mid(1));
    }
    // The title, which screen readers take as the page's name, says the run is over.
    Label1->setText(ok ? QStringLiteral("Готово") : QStringLiteral("Не выполнено"));
    Label2->setText(QStringLiteral("Работа Velmora завершена, ее итог указан ниже."));
    SetTaggedEnabled(true);
    // Only a result can be opened: after a failure the target is the user's old file.
    Command1->setEnabled(ok);
    cmdShowInFolder->setEnabled(ok);
    if (ok && state.EncryptMode()) {
        frame->show();
    }
    OfferUnpack(ok && !state.EncryptMode() && kind != CryptMod::ItemKind::Unpack);
    // Enter then does the natural next thing: open the decrypted file, end the program
    // after an encryption, go back to the password after a failure.
    QPushButton* next = !ok ? cmdBack : state.EncryptMode() ? cmdExit : Command1;
    next->setFocus(Qt::OtherFocusReason);
    if (endAfterRun_) {
        wizard_.EndProgram();
    } else if (keyRefused) {
        wizard_.PasswordPage().show();
        hide();
    }
}

CryptMod::Result frmProc::RunOne(const CryptMod::Plan& plan) {
    PageProgress progress(*this, stop_);
    CryptMod::Fault keyFailure;
    const CryptMod::BatchResult run = RunJobOnWorker(plan, progress, keyFailure);
    if (keyFailure) {
        return *keyFailure;
    }
    if (run.outcomes.empty()) {
        return CryptMod::Failure{CryptMod::Cause::Stopped};
    }
    const CryptMod::BatchOutcome& item = run.outcomes.front();
    leftOut_ = item.leftOut;
    if (item.skipped) {
        // There since the question about the target: nobody agreed to replace it.
        return CryptMod::Failure{CryptMod::Cause::TargetExists, item.target, EEXIST};
    }
    return item.fault;
}

CryptMod::BatchResult frmProc::RunJobOnWorker(const CryptMod::Plan& plan, PageProgress& progress,
                                              CryptMod::Fault& keyFailure) {
    const WizardState& state = wizard_.State;
    // One password, or one choice of keys, for the whole job.
    const CryptMod::SecretText password =
        plan.NeedsPassword() ? Utf8Of(state.Password) : CryptMod::SecretText();
    // A locked key file's passphrase was taken on the password page: nothing more is asked.
    const CryptMod::AskIdentityPassphrase ask = [&state](const std::filesystem::path&,
                                                         CryptMod::SecretText& passphrase) {
        if (state.KeyPassphrase.empty()) {
            return false;
        }
        passphrase = CryptMod::SecretText(state.KeyPassphrase.view());
        return true;
    };
    CryptMod::BatchResult outcome;
    RunOnWorker([&] {
        CryptMod::JobKeys keys;
        if (const CryptMod::Result gathered =
                CryptMod::GatherKeys(state.Job, ask, progress.Bar(), keys);
            !gathered) {
            keyFailure = gathered.failure();
            return;
        }
        outcome = CryptMod::RunJob(state.Job, plan, keys, password.view(), progress);
    });
    return outcome;
}

void frmProc::RunOnWorker(const std::function<void()>& work) {
    stop_ = false;
    running_ = true;
    const std::unique_ptr<QThread> worker(QThread::create(work));
    QEventLoop loop;
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // Should something end the loop early (the application quitting), the run is
    // stopped and waited for: it must be over before its data goes away.
    if (!worker->isFinished()) {
        stop_ = true;
        while (!worker->wait(10)) {
            QCoreApplication::processEvents();
        }
    }
    // Progress still queued for the bar arrives before the run's end is shown.
    QCoreApplication::processEvents();
    running_ = false;
}

void frmProc::closeEvent(QCloseEvent* event) {
    if (running_) {
        // Asked first; then the run is stopped: nothing of it is kept, an existing target
        // stays as it was. The program ends when the run has.
        if (!MayStop()) {
            event->ignore();
            return;
        }
        if (running_) {
            stop_ = true;
            endAfterRun_ = true;
            event->ignore();
            return;
        }
    }
    WizardPage::closeEvent(event);
}

void frmProc::keyPressEvent(QKeyEvent* event) {
    // Esc during a run asks whether to stop it, as closing the window does.
    if (event->key() == Qt::Key_Escape && running_) {
        if (MayStop() && running_) {
            stop_ = true;
        }
        return;
    }
    WizardPage::keyPressEvent(event);
}

void frmProc::OfferToOpen(const QString& path, bool folder) {
    opened_ = path;
    frame->setTitle(folder ? QStringLiteral("Операции с полученной папкой")
                    : wizard_.State.EncryptMode()
                        ? QStringLiteral("Операции с зашифрованным файлом")
                        : QStringLiteral("Операции с расшифрованным файлом"));
    Command1->setText(folder ? QStringLiteral("&Открыть полученную папку")
                             : QStringLiteral("&Открыть полученный файл программой по умолчанию"));
}

void frmProc::Command1_Click() {
    QString error;
    if (!platform::OpenWithDefaultProgram(wizard_.State.WindowsDir, opened_, error)) {
        ShowLaunchFailure(error);
    }
}

void frmProc::ShowInFolder(const QStringList& items, const QString& folder) {
    platform::ShowInFolder(wizard_.State.WindowsDir, items, folder, &frmProc::ShowLaunchFailure);
}

void frmProc::ShowLaunchFailure(const QString& error) {
    platform::MsgBox("Ошибка при запуске explorer'a!" + std::string(platform::DoubleBreak) +
                         error.toStdString(),
                     platform::MsgKind::OkPlain);
}

} // namespace wizard
