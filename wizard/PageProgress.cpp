#include "PageProgress.h"

#include "ProgressAccessible.h"
#include "Shape.h"
#include "frmProc.h"
#include "wizard/ProgressBarModule.h"

namespace wizard {

void PageProgress::Report(std::uint64_t total, std::uint64_t done) {
    QMetaObject::invokeMethod(
        page_,
        [page = page_, total, done] {
            if (page) {
                // Told before drawing: the drawing handles events, and with them the
                // reports queued behind this one.
                SetAccessibleProgress(*page->shpB, ProgressBarModule::Percentage(total, done));
                ProgressBarModule::UpdateProgress(*page->shpB, *page->shpS, total, done);
            }
        },
        Qt::QueuedConnection);
}

} // namespace wizard
