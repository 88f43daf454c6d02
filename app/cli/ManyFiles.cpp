/*
 * Runs an --into batch with one progress bar over the whole batch's bytes, then turns the batch
 * result into messages and an exit status. RunMany passes a BatchBar to RunJob, closes the bar's
 * line and hands the result to ReportMany. ReportMany can also be called on its own with a result.
 * The bar and the report both read the same signal flag through Interrupted, so a signal stops the
 * batch and also decides the exit status.
 */
#include "app/cli/ManyFiles.h"

#include "app/cli/Interrupt.h"
#include "app/cli/LeftOutWarnings.h"
#include "app/cli/TerminalProgress.h"
#include "cipher/jobs/RunJob.h"
#include "cipher/text/FailureText.h"
#include "cipher/text/ShownName.h"

namespace cli {
namespace {

// The whole batch's bytes on one bar.
class BatchBar final : public CryptMod::BatchProgress {
public:
    explicit BatchBar(std::FILE* stream) : bar_(stream) {}
    void ItemStarted(std::size_t, std::size_t, const CryptMod::BatchItem&) override {}
    void Report(std::uint64_t total, std::uint64_t done, std::uint64_t, std::uint64_t) override {
        bar_.Report(total, done);
    }
    void ItemFinished(std::size_t, const CryptMod::BatchOutcome&) override {}
    bool StopRequested() override { return Interrupted(); }
    void End() { bar_.End(); }

private:
    TerminalProgress bar_;
};

std::string FailureLine(CryptMod::Operation operation, const CryptMod::Failure& failure) {
    std::string line = CryptMod::RunFailureLine(operation, failure);
    // Only a target that already exists gets the --force hint added to the engine's line.
    if (failure.cause == CryptMod::Cause::TargetExists) {
        line += " Чтобы заменить его, укажите --force.";
    }
    return line;
}

} // namespace

int RunMany(const CryptMod::Job& job, const CryptMod::Plan& plan, const CryptMod::JobKeys& keys,
            std::string_view password, std::FILE* messages) {
    BatchBar bar(messages);
    const CryptMod::BatchResult result = CryptMod::RunJob(job, plan, keys, password, bar);
    // The bar's line ends before any message, so no message follows the bar on its line.
    bar.End();
    return ReportMany(job, plan, result, messages);
}

int ReportMany(const CryptMod::Job& job, const CryptMod::Plan& plan,
               const CryptMod::BatchResult& result, std::FILE* messages) {
    const bool encrypting = job.Encrypting();
    for (const auto& outcome : result.outcomes) {
        WarnLeftOut(outcome, messages);
        // A stopped item gets no line of its own, because the stop is said once below, together
        // with the count.
        if (outcome.fault && outcome.fault->cause != CryptMod::Cause::Stopped) {
            std::fprintf(messages, "velmora-cli: %s: %s\n",
                         CryptMod::ShownName(outcome.source).c_str(),
                         FailureLine(job.operation, *outcome.fault).c_str());
        }
    }
    // For example, 3 items done out of 5 planned gives "зашифровано файлов: 3 из 5".
    const std::string count = std::string(encrypting ? "зашифровано" : "расшифровано") +
                              " файлов: " + std::to_string(result.Done()) + " из " +
                              std::to_string(plan.items.size());
    // A signal noted after the batch returned still counts as a stop.
    if (result.stopped || Interrupted()) {
        std::fprintf(messages,
                     "velmora-cli: операция прервана, %s; прерванный файл-приемник не изменен.\n",
                     count.c_str());
        const int status = InterruptExitStatus();
        // A stop that the batch reports without any signal still exits with 1, never 0.
        return status != 0 ? status : 1;
    }
    if (result.Failed() > 0) {
        std::fprintf(messages, "velmora-cli: %s, с ошибкой: %zu.\n", count.c_str(),
                     result.Failed());
        return 1;
    }
    std::fprintf(messages, "velmora-cli: %s.\n", count.c_str());
    return 0;
}

} // namespace cli
