#include "PageProgress.h"

#include "BatchResults.h"
#include "ProgressAccessible.h"
#include "Shape.h"
#include "frmProc.h"
#include "wizard/ProgressBarModule.h"

#include <QLabel>
#include <QTreeWidget>

namespace wizard {

void PageProgress::Post(std::function<void(frmProc&)> update) {
    QMetaObject::invokeMethod(
        page_,
        [page = page_, update = std::move(update)] {
            if (page) {
                update(*page);
            }
        },
        Qt::QueuedConnection);
}

void PageProgress::ItemStarted(std::size_t index, std::size_t count, const CryptMod::BatchItem&) {
    index_ = index;
    count_ = count;
}

void PageProgress::Report(std::uint64_t total, std::uint64_t done, std::uint64_t, std::uint64_t) {
    Post([several = several_, index = index_, count = count_, total, done](frmProc& page) {
        if (several) {
            page.Label2->setText(BatchProgressText(index, count, total, done));
        }
        // Told before drawing: the drawing handles events, and with them the reports
        // queued behind this one.
        SetAccessibleProgress(*page.shpB, ProgressBarModule::Percentage(total, done));
        ProgressBarModule::UpdateProgress(*page.shpB, *page.shpS, total, done);
    });
}

void PageProgress::ItemFinished(std::size_t index, const CryptMod::BatchOutcome& outcome) {
    if (!several_) {
        return;
    }
    Post([index, text = OutcomeText(&outcome, encrypt_)](frmProc& page) {
        if (QTreeWidgetItem* row = page.results->list->topLevelItem(static_cast<int>(index))) {
            row->setText(1, text);
        }
    });
}

} // namespace wizard
