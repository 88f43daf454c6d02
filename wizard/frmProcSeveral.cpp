// The processing page with several files: the job run on the run's worker thread; then
// the list of outcomes and the folder of the results.
#include "BatchResults.h"
#include "PageProgress.h"
#include "ProgressAccessible.h"
#include "Shape.h"
#include "Wizard.h"
#include "cipher/jobs/Preflight.h"
#include "cipher/text/FailureText.h"
#include "frmProc.h"
#include "frmStep2.h"
#include "platform/MessageBox.h"
#include "util/NativePath.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace wizard {

void frmProc::SetUpSeveral() {
    results = new BatchResults(this);
    results->hide();
    results->setProperty("Tag", QStringLiteral("a"));
    setTabOrder(Command1, results->list);
    setTabOrder(results->list, results->txtDetails);
    setTabOrder(results->txtDetails, results->cmdOpenFolder);
    // The results put in place, selected in the folder they went into.
    connect(results->cmdOpenFolder, &QPushButton::clicked, this,
            [this] { ShowInFolder(severalResults_, wizard_.State.TargetFile()); });
}

void frmProc::GoSeveral(const CryptMod::Result& planned, const CryptMod::Plan& plan) {
    WizardState& state = wizard_.State;
    const bool encrypting = state.EncryptMode();
    std::vector<CryptMod::BatchItem> items;
    for (const CryptMod::PlannedItem& item : plan.items) {
        items.push_back({item.source, item.target, item.kind});
    }

    Label1->setText(QStringLiteral("Выполнение..."));
    Label2->setText(BatchProgressText(0, items.size(), 0, 0));
    frame->hide();
    results->Show(items, {}, encrypting);
    results->show();
    ShowBar(1, 0);
    SetStatus(encrypting ? QStringLiteral("Кодирование файлов...")
                         : QStringLiteral("Расшифровка файлов..."));
    SetTaggedEnabled(false);
    QCoreApplication::processEvents();

    // Items the file page found unfit fail in their turn; the answers it took about
    // results already there stand, and a result that appeared since is left alone.
    runKind_ = CryptMod::ItemKind::File;
    PageProgress progress(*this, stop_, true);
    CryptMod::Fault keyFailure;
    CryptMod::BatchResult outcome;
    if (planned) {
        outcome = RunJobOnWorker(plan, progress, keyFailure);
    } else {
        keyFailure = planned.failure();
    }

    // The answers about results were for this run: the next one asks again.
    state.Job.answers.clear();
    state.TargetChecked = false;
    results->Show(items, outcome.outcomes, encrypting);
    severalResults_.clear();
    for (const CryptMod::BatchOutcome& item : outcome.outcomes) {
        if (!item.fault && !item.skipped) {
            severalResults_ << util::FromNativePath(item.target);
        }
    }
    const std::size_t done = outcome.Done();
    // Keys that could not be made ready fail every file, none of which was touched.
    const std::size_t failed =
        keyFailure ? std::max<std::size_t>(items.size(), 1) : outcome.Failed();
    // The key file the user chose did not open: the password page names it.
    const bool keyRefused = keyFailure && TakeKeyOutcome && TakeKeyOutcome(*keyFailure);
    if (keyFailure && !keyRefused) {
        // The keys could not be made ready, or the job not planned: no file was touched.
        outcome.outcomes.push_back({state.Job.sources.front(), {}, keyFailure});
    }
    const auto firstFailure = std::find_if(
        outcome.outcomes.begin(), outcome.outcomes.end(), [](const CryptMod::BatchOutcome& item) {
            return item.fault && item.fault->cause != CryptMod::Cause::Stopped;
        });
    if (firstFailure != outcome.outcomes.end()) {
        // One message for the run, about its first failure; the list tells of each.
        std::string message = CryptMod::RunFailureMessage(state.Job.operation, *firstFailure->fault,
                                                          platform::DoubleBreak);
        if (failed > 1) {
            message += std::string(platform::DoubleBreak) +
                       "Не удалось обработать файлов: " + std::to_string(failed) + ".";
        }
        platform::MsgBox(message, encrypting ? platform::MsgKind::OkCritical
                                             : platform::MsgKind::OkExclamation);
    }
    const bool ok = !outcome.stopped && failed == 0 && !keyFailure;
    if (keyFailure) {
        // Nothing ran: the reason is the one the message gave.
        ShowBar(1, 0);
        SetStatus(
            QStringLiteral("Ни один файл не обработан. ") +
            QString::fromStdString(CryptMod::RunFailureLine(state.Job.operation, *keyFailure)));
    } else if (!ok) {
        ShowSeveralEnd(outcome, items.size(), failed, progress.Bytes());
    } else {
        SetStatus(QStringLiteral("Операция проведена успешно! Готово файлов: %1, пропущено: %2.")
                      .arg(done)
                      .arg(outcome.outcomes.size() - done));
    }
    results->ShowFirstFailure();
    Label1->setText(ok ? QStringLiteral("Готово") : QStringLiteral("Не выполнено"));
    SetTaggedEnabled(true);
    results->cmdOpenFolder->setEnabled(done > 0);
    QPushButton* next = !ok ? cmdBack : done > 0 ? results->cmdOpenFolder : cmdExit;
    next->setFocus(Qt::OtherFocusReason);
    if (endAfterRun_) {
        wizard_.EndProgram();
    } else if (keyRefused) {
        wizard_.PasswordPage().show();
        hide();
    }
}

void frmProc::ShowSeveralEnd(const CryptMod::BatchResult& outcome, std::size_t count,
                             std::size_t failed, const BatchBytes& bytes) {
    // Only files finished without a fault count: after a stop the bar stays where it was,
    // after failures it shows the files done.
    Label2->setText(BatchSettledText(bytes.Total(), bytes.Settled()));
    if (!outcome.stopped) {
        ShowBar(bytes.Total(), bytes.Settled());
    }
    const std::size_t done = outcome.Done();
    const std::size_t skipped = static_cast<std::size_t>(
        std::count_if(outcome.outcomes.begin(), outcome.outcomes.end(),
                      [](const CryptMod::BatchOutcome& item) { return item.skipped; }));
    QString others;
    if (failed > 0) {
        others += QStringLiteral(", с ошибкой: %1").arg(failed);
    }
    if (skipped > 0) {
        others += QStringLiteral(", пропущено: %1").arg(skipped);
    }
    if (outcome.stopped) {
        SetStatus(QStringLiteral("Остановлено: завершено файлов %1 из %2 (готово: %3%4). Готовые "
                                 "файлы сохранены, остальные не тронуты.")
                      .arg(done + failed + skipped)
                      .arg(count)
                      .arg(done)
                      .arg(others));
    } else {
        SetStatus(QStringLiteral("Готово файлов: %1 из %2%3 (причины — в списке итогов).")
                      .arg(done)
                      .arg(count)
                      .arg(others));
    }
}

} // namespace wizard
