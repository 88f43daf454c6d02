// Page 4: runs the chosen operation, shows its progress and outcome, offers to open a
// decrypted file and shows the results in their folder.
#pragma once

#include "WizardPage.h"

#include "cipher/core/Failure.h"
#include "cipher/jobs/Batch.h"
#include "cipher/jobs/Preflight.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>

class QGroupBox;

namespace wizard {

class BatchBytes;
class BatchResults;
class PageProgress;
class Shape;

class frmProc : public WizardPage {
public:
    explicit frmProc(Wizard& wizard);

    // Runs the operation the wizard state describes. Returns when the run has ended;
    // the window stays responsive meanwhile, since the work runs on a thread of its own.
    void Go();
    // The same with the plan the password page made of the job a moment before.
    void Go(CryptMod::Plan plan);
    bool Running() const { return running_; }
    // Fills the bar to done of total and tells screen readers the percentage.
    void ShowBar(std::uint64_t total, std::uint64_t done);
    // Given each run's result before it is shown: true when the failure is the key file's
    // the user chose, which the password page then names; this page goes back to it
    // without a message.
    std::function<bool(const CryptMod::Result&)> TakeKeyOutcome;

    QLabel* Label2;
    QGroupBox* frame;
    QPushButton* Command1;
    // The result selected in its folder by the desktop's file manager.
    QPushButton* cmdShowInFolder;
    QLabel* Label3;
    QLabel* lblStatus;
    Shape* shpB;
    Shape* shpS;
    // Several files: each one's outcome, and the folder of the results.
    BatchResults* results;
    // A decrypted file that is a tar archive: unpack it into a new folder beside it.
    QPushButton* cmdUnpack;

protected:
    QString HelpSection() const override { return QStringLiteral("step-run"); }
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // One source: its run's result.
    CryptMod::Result RunOne(const CryptMod::Plan& plan);
    // The job's keys made ready, then the job run, on the worker thread; keyFailure says
    // why the keys could not be made ready (and nothing ran).
    CryptMod::BatchResult RunJobOnWorker(const CryptMod::Plan& plan, PageProgress& progress,
                                         CryptMod::Fault& keyFailure);
    // Runs work on a thread of its own while the window stays responsive, and returns
    // when it has ended; stop_ is cleared before, and set should the wait end early.
    void RunOnWorker(const std::function<void()>& work);
    void SetStatus(const QString& text);
    // The run's end over several files: the line above the list, the bar and the status.
    void ShowSeveralEnd(const CryptMod::BatchResult& outcome, std::size_t count, std::size_t failed,
                        const BatchBytes& bytes);
    // Asks whether to stop the run; true for yes.
    bool MayStop();
    void SetTaggedEnabled(bool enabled);
    // What the frame's button opens: the decrypted file, or a folder unpacked.
    void OfferToOpen(const QString& path, bool folder);
    void Command1_Click();
    // Shows items selected in the file manager, or opens folder where none takes them.
    void ShowInFolder(const QStringList& items, const QString& folder);
    // The desktop's launcher could not be started: error says why.
    static void ShowLaunchFailure(const QString& error);
    // Several files, one after another (frmProcSeveral.cpp).
    void SetUpSeveral();
    // Runs the planned job (planned: preflight's verdict on the whole job).
    void Run(const CryptMod::Result& planned, const CryptMod::Plan& plan);
    void GoSeveral(const CryptMod::Result& planned, const CryptMod::Plan& plan);
    // A decrypted archive (frmProcUnpack.cpp): the offer, and the unpacking.
    void SetUpUnpack();
    void OfferUnpack(bool decrypted);
    void UnpackResult();
    // The status line's words once an archive is unpacked: the folder it went into.
    static QString UnpackedText(const std::filesystem::path& folder);

    bool running_ = false;
    // What the run makes: a folder is told apart from a file in the page's words.
    CryptMod::ItemKind runKind_ = CryptMod::ItemKind::File;
    bool endAfterRun_ = false;
    QString opened_; // what Command1 opens
    // The results a run over several files put in place.
    QStringList severalResults_;
    // What the last one-item run's packed folder could not store (sockets).
    std::vector<std::filesystem::path> leftOut_;
    std::atomic<bool> stop_{false};
};

} // namespace wizard
