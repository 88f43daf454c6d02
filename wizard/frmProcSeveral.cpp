// The processing page with several files: one run each, one after another, on the
// run's worker thread; then the list of outcomes and the folder of the results.
#include "BatchResults.h"
#include "KeyRun.h"
#include "PasswordText.h"
#include "ProgressAccessible.h"
#include "Shape.h"
#include "Wizard.h"
#include "cipher/jobs/Batch.h"
#include "cipher/text/FailureText.h"
#include "cipher/run/FileCipher.h"
#include "frmProc.h"
#include "platform/Launcher.h"
#include "platform/MessageBox.h"
#include "util/NativePath.h"
#include "wizard/ProgressBarModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace wizard {
namespace {

std::vector<std::filesystem::path> NativePaths(const QStringList& paths) {
    std::vector<std::filesystem::path> native;
    for (const QString& path : paths) {
        native.push_back(util::ToNativePath(path));
    }
    return native;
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
    CryptMod::BatchSettings settings;
    settings.operation =
        encrypting ? CryptMod::Operation::Encrypt : CryptMod::Operation::Decrypt;
    if (state.AgeFormat) {
        settings.encrypt.format = CryptMod::FileFormat::Age;
    }
    const std::vector<CryptMod::BatchItem> items =
        CryptMod::ItemsInto(NativePaths(state.SourceFiles), util::ToNativePath(state.TargetFolder),
                            settings.operation, settings.encrypt.format);
    // The file page asked about every result that was there: those answers stand. A
    // result that appeared since was not asked about, and is left alone.
    QHash<QString, bool> answers = state.ReplaceResults;
    const CryptMod::ExistingTarget existing = [answers](const std::filesystem::path& target) {
        const auto asked = answers.constFind(util::FromNativePath(target));
        return asked != answers.constEnd() && *asked ? CryptMod::ExistingChoice::Replace
                                                     : CryptMod::ExistingChoice::Skip;
    };

    Label1->setText(QStringLiteral("Выполнение..."));
    Label2->setText(BatchProgressText(0, items.size(), 0, 0));
    frame->hide();
    results->Show(items, {}, encrypting);
    results->show();
    SetAccessibleProgress(*shpB, 0);
    ProgressBarModule::UpdateProgress(*shpB, *shpS, 1, 0);
    SetStatus(encrypting ? QStringLiteral("Кодирование файлов...")
                         : QStringLiteral("Расшифровка файлов..."));
    SetTaggedEnabled(false);
    QCoreApplication::processEvents();

    // Hands the batch's progress, reported on the worker thread, to the page: the bar
    // for the bytes, the line above the list for the files and bytes, the list for each
    // file's outcome.
    class PageProgress final : public CryptMod::BatchProgress {
    public:
        PageProgress(frmProc& page, const std::atomic<bool>& stop, bool encrypt)
            : page_(&page), stop_(stop), encrypt_(encrypt) {}
        void ItemStarted(std::size_t index, std::size_t count,
                         const CryptMod::BatchItem&) override {
            index_ = index;
            count_ = count;
        }
        void Report(std::uint64_t total, std::uint64_t done, std::uint64_t,
                    std::uint64_t) override {
            QMetaObject::invokeMethod(
                page_,
                [page = page_, index = index_, count = count_, total, done] {
                    if (page) {
                        page->Label2->setText(BatchProgressText(index, count, total, done));
                        SetAccessibleProgress(*page->shpB,
                                              ProgressBarModule::Percentage(total, done));
                        ProgressBarModule::UpdateProgress(*page->shpB, *page->shpS, total, done);
                    }
                },
                Qt::QueuedConnection);
        }
        void ItemFinished(std::size_t index, const CryptMod::BatchOutcome& outcome) override {
            QMetaObject::invokeMethod(
                page_,
                [page = page_, index, text = OutcomeText(&outcome, encrypt_)] {
                    if (page) {
                        if (QTreeWidgetItem* row =
                                page->results->list->topLevelItem(static_cast<int>(index))) {
                            row->setText(1, text);
                        }
                    }
                },
                Qt::QueuedConnection);
        }
        bool StopRequested() override { return stop_.load(); }

    private:
        QPointer<frmProc> page_;
        const std::atomic<bool>& stop_;
        bool encrypt_;
        std::size_t index_ = 0;
        std::size_t count_ = 0;
    };

    // One password, or one choice of keys, for the whole run.
    const CryptMod::SecretText password =
        RunUsesPassword(state) ? Utf8Of(state.Password) : CryptMod::SecretText();
    UseKeyFile(state, settings.decrypt);
    PageProgress progress(*this, stop_, encrypting);
    CryptMod::BatchResult outcome;
    CryptMod::Outcome keyFailure;
    RunOnWorker([&] {
        if (encrypting) {
            CryptMod::NullProgress quiet;
            keyFailure = AddRecipients(state, settings.encrypt, quiet);
            if (keyFailure) {
                return;
            }
        }
        outcome = CryptMod::RunBatch(items, password.view(), settings, existing, progress);
    });

    // The answers about results were for this run: the next one asks again.
    state.ReplaceTarget = false;
    state.TargetChecked = false;
    results->Show(items, outcome.outcomes, encrypting);
    const std::size_t done = outcome.Done();
    const std::size_t failed = outcome.Failed();
    if (keyFailure) {
        // The recipients could not be gathered: no file was touched.
        outcome.outcomes.push_back({items.front().source, items.front().target, keyFailure});
    }
    const auto firstFailure = std::find_if(
        outcome.outcomes.begin(), outcome.outcomes.end(), [](const CryptMod::BatchOutcome& item) {
            return item.outcome && item.outcome->cause != CryptMod::Cause::Stopped;
        });
    if (firstFailure != outcome.outcomes.end()) {
        // One message for the run, about its first failure; the list tells of each.
        const CryptMod::Operation operation =
            encrypting ? CryptMod::Operation::Encrypt : CryptMod::Operation::Decrypt;
        std::string message =
            CryptMod::RunFailureMessage(operation, *firstFailure->outcome, platform::DoubleBreak);
        if (failed > 1) {
            message += std::string(platform::DoubleBreak) +
                       "Не удалось обработать файлов: " + std::to_string(failed) + ".";
        }
        platform::MsgBox(message, encrypting ? platform::MsgKind::OkCritical
                                             : platform::MsgKind::OkExclamation);
    }
    const bool ok = !outcome.stopped && failed == 0;
    if (outcome.stopped) {
        SetStatus(QStringLiteral("Остановлено: готовые файлы сохранены, остальные не тронуты."));
    } else if (failed > 0) {
        SetStatus(
            QStringLiteral("Готово файлов: %1, с ошибкой: %2 (см. список).").arg(done).arg(failed));
    } else {
        SetStatus(QStringLiteral("Операция проведена успешно! Готово файлов: %1, пропущено: %2.")
                      .arg(done)
                      .arg(outcome.outcomes.size() - done));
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
