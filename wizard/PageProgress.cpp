/*
 * Forwards the engine's callbacks from the worker thread. ItemStarted records which file is
 * running, Report feeds the byte counter and posts a bar update, and ItemFinished posts each
 * file's outcome to the list.
 */
#include "PageProgress.h"

#include "BatchResults.h"
#include "frmProc.h"

#include <QLabel>

namespace wizard {

void PageProgress::Post(std::function<void(frmProc&)> update) {
    // The update is queued to page_'s thread, and the lambda keeps its own QPointer copy, so a
    // page destroyed before the call runs is skipped rather than touched.
    QMetaObject::invokeMethod(
        page_,
        [page = page_, update = std::move(update)] {
            if (page) {
                update(*page);
            }
        },
        Qt::QueuedConnection);
}

void PageProgress::ItemStarted(std::size_t index, std::size_t count,
                               const CryptMod::BatchItem& item) {
    index_ = index;
    count_ = count;
    bytes_.Started(index, item);
}

void PageProgress::Report(std::uint64_t total, std::uint64_t done, std::uint64_t itemTotal,
                          std::uint64_t) {
    // Bytes are counted before the stop check, so the byte tally keeps up after a stop is asked
    // even though the bar no longer moves.
    bytes_.Reported(total, done, itemTotal);
    if (stop_.load()) {
        return;
    }
    // With several files, the engine's done figure is replaced by the batch's counted bytes.
    if (several_) {
        done = bytes_.Counted();
    }
    Post([several = several_, index = index_, count = count_, total, done](frmProc& page) {
        if (several) {
            page.Label2->setText(BatchProgressText(index, count, total, done));
        }
        page.ShowBar(total, done);
    });
}

void PageProgress::ItemFinished(std::size_t index, const CryptMod::BatchOutcome& outcome) {
    // A single run has no list, so its outcome is neither counted nor shown.
    if (!several_) {
        return;
    }
    bytes_.Finished(index, outcome);
    Post([index, outcome](frmProc& page) { page.results->SetOutcome(index, outcome); });
}

} // namespace wizard
