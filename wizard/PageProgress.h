// Hands a job's progress, reported on the run's worker thread, to the run page on the
// window's thread (the bar; with several files also the line above the list and each
// file's outcome in it), and the page's wish to stop back to the engine. Once a stop is
// asked the bar stays where it was: what the runs report on their way out is no progress.
#pragma once

#include "BatchBytes.h"
#include "cipher/core/ProgressReporter.h"
#include "cipher/jobs/RunJob.h"

#include <QPointer>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace wizard {

class frmProc;

class PageProgress final : public CryptMod::BatchProgress {
public:
    // several: the page shows the files' list.
    PageProgress(frmProc& page, const std::atomic<bool>& stop, bool several = false)
        : page_(&page), stop_(stop), several_(several), bar_(*this) {}

    void ItemStarted(std::size_t index, std::size_t count, const CryptMod::BatchItem&) override;
    void Report(std::uint64_t total, std::uint64_t done, std::uint64_t itemTotal,
                std::uint64_t itemDone) override;
    void ItemFinished(std::size_t index, const CryptMod::BatchOutcome& outcome) override;
    bool StopRequested() override { return stop_.load(); }

    // The bar alone, for work that reports as one run: key files read, an archive unpacked.
    CryptMod::ProgressReporter& Bar() { return bar_; }
    // Several files: their bytes, counted as the page shows them; read once the run is over.
    const BatchBytes& Bytes() const { return bytes_; }

private:
    // Runs update on the window's thread, unless the page has gone by then.
    void Post(std::function<void(frmProc&)> update);

    QPointer<frmProc> page_;
    const std::atomic<bool>& stop_;
    bool several_;
    std::size_t index_ = 0;
    std::size_t count_ = 0;
    BatchBytes bytes_;
    CryptMod::ItemProgress bar_;
};

} // namespace wizard
