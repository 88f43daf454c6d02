// Hands the engine's progress, reported on the worker thread, to the run page's bar on
// the window's thread, and the page's wish to stop back to the engine.
#pragma once

#include "cipher/core/ProgressReporter.h"

#include <QPointer>

#include <atomic>

namespace wizard {

class frmProc;

class PageProgress final : public CryptMod::ProgressReporter {
public:
    PageProgress(frmProc& page, const std::atomic<bool>& stop) : page_(&page), stop_(stop) {}

    void Report(std::uint64_t total, std::uint64_t done) override;
    bool StopRequested() override { return stop_.load(); }

private:
    QPointer<frmProc> page_;
    const std::atomic<bool>& stop_;
};

} // namespace wizard
