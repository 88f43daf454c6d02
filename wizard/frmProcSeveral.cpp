// The processing page with several files: one run each, one after another, on the
// run's worker thread; then the list of outcomes and the folder of the results.
#include "BatchResults.h"
#include "BatchRun.h"
#include "PasswordText.h"
#include "ProgressAccessible.h"
#include "Shape.h"
#include "TargetName.h"
#include "Wizard.h"
#include "cipher/FailureText.h"
#include "cipher/FileCipher.h"
#include "frmProc.h"
#include "platform/Launcher.h"
#include "platform/MessageBox.h"
#include "util/NativePath.h"
#include "wizard/ProgressBarModule.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

#include <memory>

namespace wizard {
namespace {

std::vector<BatchItem> ItemsOf(const WizardState& state) {
    std::vector<BatchItem> items;
    for (const QString& source : state.SourceFiles) {
        const QString target =
            ResultInFolder(source, state.TargetFolder, state.EncryptMode, state.AgeFormat);
        BatchItem item;
        item.source = util::ToNativePath(source);
        item.target = util::ToNativePath(target);
        const auto asked = state.ReplaceResults.constFind(target);
        if (asked != state.ReplaceResults.constEnd()) {
            item.replace = *asked;
            item.skip = !*asked;
        }
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

void frmProc::SetUpSeveral() {
    results = new BatchResults(this);
    results->hide();
    results->setProperty("Tag", QStringLiteral("a"));
    setTabOrder(Command1, results->list);
    setTabOrder(results->list, results->cmdOpenFolder);
    connect(results->cmdOpenFolder, &QPushButton::clicked, this, [this] {
        QString error;
        if (!platform::OpenWithDefaultProgram(wizard_.State.WindowsDir, wizard_.State.TargetFolder,
                                              error)) {
            platform::MsgBox("Ошибка при запуске explorer'a!" + std::string(platform::DoubleBreak) +
                                 error.toStdString(),
                             platform::MsgKind::OkPlain);
        }
    });
}

void frmProc::GoSeveral() {
    WizardState& state = wizard_.State;
    const bool encrypting = state.EncryptMode;
    std::vector<BatchItem> items = ItemsOf(state);
    Label1->setText(QStringLiteral("Выполнение..."));
    Label2->setText(BatchProgressText(0, items.size(), 0, 0));
    frame->hide();
    results->Show(items, encrypting);
    results->show();
    SetAccessibleProgress(*shpB, 0);
    ProgressBarModule::UpdateProgress(*shpB, *shpS, 1, 0);
    SetStatus(encrypting ? QStringLiteral("Кодирование файлов...")
                         : QStringLiteral("Расшифровка файлов..."));
    SetTaggedEnabled(false);
    QCoreApplication::processEvents();

    // Hands the batch's progress, reported on the worker thread, to the page: the bar
    // for the bytes, the line above the list for the files and bytes.
    class PageProgress final : public BatchProgress {
    public:
        PageProgress(frmProc& page, const std::atomic<bool>& stop) : page_(&page), stop_(stop) {}
        void Report(std::size_t index, std::size_t count, std::uint64_t total,
                    std::uint64_t done) override {
            QMetaObject::invokeMethod(
                page_,
                [page = page_, index, count, total, done] {
                    if (page) {
                        page->Label2->setText(BatchProgressText(index, count, total, done));
                        SetAccessibleProgress(*page->shpB,
                                              ProgressBarModule::Percentage(total, done));
                        ProgressBarModule::UpdateProgress(*page->shpB, *page->shpS, total, done);
                    }
                },
                Qt::QueuedConnection);
        }
        bool StopRequested() override { return stop_.load(); }

    private:
        QPointer<frmProc> page_;
        const std::atomic<bool>& stop_;
    };

    const CryptMod::SecretText password = Utf8Of(state.Password);
    CryptMod::EncryptOptions encryptOptions;
    if (state.AgeFormat) {
        encryptOptions.format = CryptMod::FileFormat::Age;
    }
    CryptMod::DecryptOptions decryptOptions;
    const RunOne runOne = [&](const BatchItem& item, CryptMod::ProgressReporter& progress) {
        if (encrypting) {
            CryptMod::EncryptOptions options = encryptOptions;
            options.files.replaceTarget = item.replace;
            return CryptMod::EncryptFile(item.source, item.target, password.view(), progress,
                                         options);
        }
        CryptMod::DecryptOptions options = decryptOptions;
        options.files.replaceTarget = item.replace;
        return CryptMod::DecryptFile(item.source, item.target, password.view(), progress, options);
    };

    stop_ = false;
    running_ = true;
    PageProgress progress(*this, stop_);
    const std::unique_ptr<QThread> worker(
        QThread::create([&] { RunBatch(items, runOne, progress); }));
    QEventLoop loop;
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    if (!worker->isFinished()) {
        stop_ = true;
        while (!worker->wait(10)) {
            QCoreApplication::processEvents();
        }
    }
    QCoreApplication::processEvents();
    running_ = false;

    // The answers about results were for this run: the next one asks again.
    state.ReplaceTarget = false;
    state.TargetChecked = false;
    results->Show(items, encrypting);
    const std::size_t done = CountOutcome(items, ItemOutcome::Done);
    const std::size_t skipped = CountOutcome(items, ItemOutcome::Skipped);
    const bool stopped = CountOutcome(items, ItemOutcome::Stopped) > 0 ||
                         (CountOutcome(items, ItemOutcome::Waiting) > 0 &&
                          CountOutcome(items, ItemOutcome::Failed) == 0);
    const auto failed = std::find_if(items.begin(), items.end(), [](const BatchItem& item) {
        return item.outcome == ItemOutcome::Failed;
    });
    if (failed != items.end() && failed->failure) {
        const CryptMod::Operation operation =
            encrypting ? CryptMod::Operation::Encrypt : CryptMod::Operation::Decrypt;
        platform::MsgBox(
            CryptMod::RunFailureMessage(operation, *failed->failure, platform::DoubleBreak),
            encrypting ? platform::MsgKind::OkCritical : platform::MsgKind::OkExclamation);
    }
    const bool ok = done + skipped == items.size();
    if (stopped) {
        SetStatus(QStringLiteral("Остановлено: готовые файлы сохранены, остальные не тронуты."));
    } else if (!ok) {
        SetStatus(QStringLiteral("Ошибка в файле %1: готовые файлы сохранены, остальные не "
                                 "тронуты.")
                      .arg(QFileInfo(QString::fromStdString(failed->source.string())).fileName()));
    } else {
        SetStatus(QStringLiteral("Операция проведена успешно! Готово файлов: %1, пропущено: %2.")
                      .arg(done)
                      .arg(skipped));
    }
    Label1->setText(ok ? QStringLiteral("Готово") : QStringLiteral("Не выполнено"));
    SetTaggedEnabled(true);
    results->cmdOpenFolder->setEnabled(done > 0);
    QPushButton* next = !ok ? cmdBack : done > 0 ? results->cmdOpenFolder : cmdExit;
    next->setFocus(Qt::OtherFocusReason);
    if (endAfterRun_) {
        wizard_.EndProgram();
    }
}

} // namespace wizard
