#include "app/cli/ManyFiles.h"

#include "app/cli/Interrupt.h"
#include "app/cli/TerminalProgress.h"
#include "cipher/jobs/Batch.h"
#include "cipher/text/ErrorText.h"
#include "cipher/text/FailureText.h"

#include <system_error>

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

std::string Quoted(const std::filesystem::path& path) {
    return "«" + path.string() + "»";
}

std::string FailureLine(CryptMod::Operation operation, const CryptMod::Failure& failure) {
    std::string line = CryptMod::RunFailureLine(operation, failure);
    if (failure.cause == CryptMod::Cause::TargetExists) {
        line += " Чтобы заменить его, укажите --force.";
    }
    return line;
}

} // namespace

std::optional<std::string> IntoFolderProblem(const std::filesystem::path& folder) {
    std::error_code ec;
    const auto status = std::filesystem::status(folder, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return "папка " + Quoted(folder) + " недоступна: " + CryptMod::DescribeError(ec.value()) +
               ".";
    }
    if (!std::filesystem::exists(status)) {
        return "папки " + Quoted(folder) + " нет: создайте ее или укажите другую.";
    }
    if (!std::filesystem::is_directory(status)) {
        return Quoted(folder) + " — не папка: после --into указывается папка для результатов.";
    }
    return std::nullopt;
}

int RunMany(const Arguments& args, std::string_view password,
            const CryptMod::EncryptOptions& encrypt, const CryptMod::DecryptOptions& decrypt,
            std::FILE* messages) {
    const bool encrypting = args.command == Command::Encrypt;
    CryptMod::BatchSettings settings;
    settings.operation =
        encrypting ? CryptMod::Operation::Encrypt : CryptMod::Operation::Decrypt;
    settings.encrypt = encrypt;
    settings.decrypt = decrypt;
    // Standard streams are no part of a batch: "-" is a file name here.
    settings.encrypt.files.dashIsStandardStream = false;
    const auto items =
        CryptMod::ItemsInto(args.sources, *args.into, settings.operation, encrypt.format);
    BatchBar bar(messages);
    const CryptMod::BatchResult result = CryptMod::RunBatch(items, password, settings, {}, bar);
    bar.End();
    const auto operation = encrypting ? CryptMod::Operation::Encrypt : CryptMod::Operation::Decrypt;
    for (const auto& outcome : result.outcomes) {
        if (outcome.outcome && outcome.outcome->cause != CryptMod::Cause::Stopped) {
            std::fprintf(messages, "velmora-cli: %s: %s\n", outcome.source.c_str(),
                         FailureLine(operation, *outcome.outcome).c_str());
        }
    }
    const std::string count = std::string(encrypting ? "зашифровано" : "расшифровано") +
                              " файлов: " + std::to_string(result.Done()) + " из " +
                              std::to_string(items.size());
    if (result.stopped || Interrupted()) {
        std::fprintf(messages,
                     "velmora-cli: операция прервана, %s; прерванный файл-приемник не изменен.\n",
                     count.c_str());
        const int status = InterruptExitStatus();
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
