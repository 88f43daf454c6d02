// The one dispatcher: runs a job that Preflight planned, with the keys GatherKeys made
// ready and the password (empty where no item needs one). One source without `into` runs
// on the caller's thread as one run; anything else runs as a batch (Batch.h). Items the
// plan refused fail in their turn without a run.
#pragma once

#include "cipher/core/ProgressReporter.h"
#include "cipher/jobs/Batch.h"
#include "cipher/jobs/Job.h"
#include "cipher/jobs/Keys.h"
#include "cipher/jobs/Preflight.h"

#include <string_view>

namespace CryptMod {

BatchResult RunJob(const Job& job, const Plan& plan, const JobKeys& keys, std::string_view password,
                   BatchProgress& progress);

// One run's reports told to a job's progress, as the job's only item: for work that
// reports as one run (key files read, an archive unpacked, a job's single file).
class ItemProgress final : public ProgressReporter {
public:
    explicit ItemProgress(BatchProgress& job) : job_(job) {}
    void Report(std::uint64_t total, std::uint64_t done) override {
        job_.Report(total, done, total, done);
    }
    bool StopRequested() override { return job_.StopRequested(); }

private:
    BatchProgress& job_;
};

// A job's progress told to a reporter of one run's bytes: for a face that shows one bar.
class OneBarProgress final : public BatchProgress {
public:
    explicit OneBarProgress(ProgressReporter& bar) : bar_(bar) {}
    void ItemStarted(std::size_t, std::size_t, const BatchItem&) override {}
    void Report(std::uint64_t total, std::uint64_t done, std::uint64_t, std::uint64_t) override {
        bar_.Report(total, done);
    }
    void ItemFinished(std::size_t, const BatchOutcome&) override {}
    bool StopRequested() override { return bar_.StopRequested(); }

private:
    ProgressReporter& bar_;
};

} // namespace CryptMod
