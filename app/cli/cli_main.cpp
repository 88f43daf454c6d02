// velmora-cli: encrypts or decrypts one file with a password or age keys from the
// command line, and makes new age keys. All the work is the engine's; this file only
// gathers the arguments, the recipients and the password.

#include "app/Version.h"
#include "app/cli/CliArguments.h"
#include "app/cli/Interrupt.h"
#include "app/cli/PasswordInput.h"
#include "app/cli/TerminalProgress.h"
#include "cipher/ErrorText.h"
#include "cipher/FailureText.h"
#include "cipher/FileCipher.h"
#include "cipher/FormatDetection.h"
#include "cipher/age/KeyFile.h"
#include "cipher/age/RecipientsFile.h"
#include "cipher/run/TargetPath.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

int Fail(const std::string& message, int code = ExitFailure) {
    std::fprintf(stderr, "velmora-cli: %s\n", message.c_str());
    return code;
}

// The run was stopped by a signal: say so, and exit as the shell expects.
int FailInterrupted(const std::string& message = "операция прервана.") {
    return Fail(message, cli::InterruptExitStatus());
}

// Wrong usage: the reason and where to read how it is done.
int Usage(const std::string& message) {
    std::fprintf(stderr, "velmora-cli: %s\nПодробнее: velmora-cli --help\n", message.c_str());
    return ExitUsage;
}

// A standard stream closed by the caller would be reused by the first file opened, and
// messages would go into it: each closed one is held open on /dev/null instead.
void KeepStandardStreamsOpen() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    }
}

// Prints text on standard output, which may be a full disk or a closed pipe.
int PrintOut(const std::string& text) {
    errno = 0;
    const bool written = std::fputs(text.c_str(), stdout) >= 0;
    if (std::fflush(stdout) != 0 || !written) {
        return Fail("не удается вывести текст: " + CryptMod::DescribeError(errno) + ".");
    }
    return ExitSuccess;
}

struct Password {
    std::optional<CryptMod::SecretText> text;
    int exitCode = ExitSuccess;
};

// Nothing typed: an interrupted prompt is reported by the caller.
Password NotTyped() {
    return {std::nullopt, cli::Interrupted() ? ExitFailure : Fail("пароль не введен.")};
}

Password AskOnTerminal(cli::Terminal& terminal, bool encrypting) {
    auto first = terminal.ReadHidden("Пароль: ");
    if (!first) {
        return NotTyped();
    }
    if (encrypting) {
        const auto second = terminal.ReadHidden("Повторите пароль: ");
        if (!second) {
            return NotTyped();
        }
        if (first->view() != second->view()) {
            return {std::nullopt, Fail("пароли не совпадают.")};
        }
    }
    return {std::move(first), ExitSuccess};
}

// The password from --password-file, else VELMORA_PASSWORD, else the terminal.
Password ObtainPassword(const cli::Arguments& args, cli::Terminal* terminal) {
    if (args.passwordFile) {
        std::string error;
        auto text = cli::ReadPasswordFile(*args.passwordFile, error);
        if (!text) {
            return {std::nullopt, cli::Interrupted() ? ExitFailure : Fail(error)};
        }
        return {std::move(text), ExitSuccess};
    }
    if (auto fromEnvironment = cli::TakeFromEnvironment("VELMORA_PASSWORD")) {
        return {std::move(fromEnvironment), ExitSuccess};
    }
    if (terminal == nullptr) {
        return {std::nullopt, Fail("пароль не задан, а терминала для его ввода нет: укажите "
                                   "--password-file или переменную VELMORA_PASSWORD.",
                                   ExitUsage)};
    }
    return AskOnTerminal(*terminal, args.command == cli::Command::Encrypt);
}

// Short passwords are easy to break: warn, and on a terminal ask to go on.
bool AcceptShortPassword(std::string_view password, cli::Terminal* terminal) {
    if (cli::CountCharacters(password) > 3) {
        return true;
    }
    std::fprintf(stderr, "velmora-cli: внимание: пароль из трех символов или короче легко "
                         "подобрать.\n");
    if (terminal == nullptr || ::isatty(STDIN_FILENO) == 0) {
        return true;
    }
    return terminal->Confirm("Вы уверены, что хотите продолжить работу с таким коротким паролем?");
}

// What can be known about the target is said before the password is asked for and
// before the source is read: an existing file without --force, a folder or a socket, a
// folder that is missing or cannot be written to, a name too long.
std::optional<std::string> TargetProblem(const std::filesystem::path& target,
                                         const CryptMod::FileOptions& files) {
    const auto failure = CryptMod::CheckTarget(target, files);
    if (!failure) {
        return std::nullopt;
    }
    if (failure->cause == CryptMod::Cause::TargetExists) {
        return "файл-приемник «" + target.string() +
               "» уже существует. Чтобы заменить его, укажите --force.";
    }
    return CryptMod::Describe(*failure);
}

// A wait outside a run (for a recipients file that is a FIFO) ends when a signal asks
// to stop.
class InterruptOnly final : public CryptMod::ProgressReporter {
public:
    void Report(std::uint64_t, std::uint64_t) override {}
    bool StopRequested() override { return cli::Interrupted(); }
};

// Every recipient of --recipient and --recipients-file, checked; nullopt after telling
// why with exitCode set.
std::optional<std::vector<std::string>> GatherRecipients(const cli::Arguments& args,
                                                         int& exitCode) {
    std::vector<std::string> recipients;
    for (std::size_t i = 0; i < args.recipients.size(); ++i) {
        // A bad key is a failure (status 1) wherever it is given, as with age.
        if (const auto problem = CryptMod::age::RecipientProblem(args.recipients[i])) {
            exitCode = Fail("--recipient номер " + std::to_string(i + 1) + ": " +
                            CryptMod::RecipientFault(*problem));
            return std::nullopt;
        }
        recipients.push_back(args.recipients[i]);
    }
    for (const auto& file : args.recipientsFiles) {
        InterruptOnly interrupt;
        const CryptMod::Result read =
            CryptMod::age::ReadRecipientsFile(file, recipients, interrupt);
        if (!read) {
            exitCode = read.Stopped() || cli::Interrupted()
                           ? FailInterrupted()
                           : Fail(CryptMod::Describe(read.failure()));
            return std::nullopt;
        }
    }
    return recipients;
}

int MakeKey(const std::filesystem::path& output) {
    std::string recipient;
    if (const CryptMod::Result made = CryptMod::age::WriteNewIdentity(output, recipient); !made) {
        return Fail(CryptMod::Describe(made.failure()));
    }
    return PrintOut(recipient + "\n");
}

} // namespace

int main(int argc, char** argv) {
    KeepStandardStreamsOpen();
    // A closed reader of either stream is a write error, never the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    const cli::ParseResult parsed =
        cli::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.arguments) {
        return Usage(parsed.error);
    }
    const cli::Arguments& args = *parsed.arguments;
    if (args.command == cli::Command::Help) {
        return PrintOut(cli::UsageText());
    }
    if (args.command == cli::Command::Version) {
        return PrintOut(std::string("velmora-cli ") + VELMORA_VERSION + "\n");
    }

    if (args.command == cli::Command::Keygen) {
        return MakeKey(args.target);
    }

    cli::InstallInterruptHandlers();
    const bool encrypting = args.command == cli::Command::Encrypt;
    CryptMod::EncryptOptions encryptOptions;
    if (args.age) {
        encryptOptions.format = CryptMod::FileFormat::Age;
        encryptOptions.armor = args.armor;
        encryptOptions.workFactor = args.workFactor.value_or(encryptOptions.workFactor);
        int exitCode = ExitSuccess;
        auto recipients = GatherRecipients(args, exitCode);
        if (!recipients) {
            return exitCode;
        }
        encryptOptions.recipients = std::move(*recipients);
    }
    // Binary ciphertext on a terminal would garble it and help nobody.
    if (args.age && !args.armor && args.target == "-" && ::isatty(STDOUT_FILENO) != 0) {
        return Usage("двоичный файл age не выводится в терминал: добавьте --armor или "
                     "перенаправьте вывод в файл");
    }
    CryptMod::DecryptOptions decryptOptions;
    decryptOptions.identityFiles = args.identityFiles;
    CryptMod::FileOptions files;
    files.replaceTarget = args.force;
    files.dashIsStandardStream = true;
    encryptOptions.files = files;
    decryptOptions.files = files;
    if (const auto problem = TargetProblem(args.target, files)) {
        return Fail(*problem);
    }
    // Keys take the place of the password. A file written to keys alone is not worth a
    // passphrase prompt: the run says at once that it needs a key file.
    const bool needsPassword =
        encrypting ? encryptOptions.recipients.empty()
                   : decryptOptions.identityFiles.empty() &&
                         !(args.source != "-" && CryptMod::OpensOnlyWithKeys(args.source));
    const auto terminal = cli::Terminal::Open();
    Password password{CryptMod::SecretText(), ExitSuccess};
    if (needsPassword) {
        password = ObtainPassword(args, terminal.get());
        if (cli::Interrupted()) {
            return FailInterrupted();
        }
        if (!password.text) {
            return password.exitCode;
        }
        // Said at once, before any question about the password's length.
        if (const auto problem = cli::PasswordProblem(password.text->view())) {
            return Fail(*problem);
        }
        if (!AcceptShortPassword(password.text->view(), terminal.get())) {
            return cli::Interrupted() ? FailInterrupted() : Fail("операция отменена.");
        }
    }

    cli::TerminalProgress progress(stderr);
    const CryptMod::Result result =
        encrypting ? CryptMod::EncryptFile(args.source, args.target, password.text->view(),
                                           progress, encryptOptions)
                   : CryptMod::DecryptFile(args.source, args.target, password.text->view(),
                                           progress, decryptOptions);
    progress.End();
    if (result) {
        return ExitSuccess;
    }
    if (result.Stopped() || cli::Interrupted()) {
        // Only a file that is replaced as a whole is sure to be as it was.
        const auto kind = CryptMod::LookAtTarget(args.target, files).kind;
        const bool replacedWhole =
            kind != CryptMod::TargetKind::Stream && kind != CryptMod::TargetKind::StandardOutput;
        return FailInterrupted(replacedWhole ? "операция прервана, файл-приемник не изменен."
                                             : "операция прервана.");
    }
    return Fail(CryptMod::RunFailureLine(encrypting ? CryptMod::Operation::Encrypt
                                                    : CryptMod::Operation::Decrypt,
                                         result.failure()));
}
