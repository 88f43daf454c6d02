// velmora-cli: encrypts or decrypts one file with a password or age keys from the
// command line, and makes new age keys. All the work is the engine's; this file only
// gathers the arguments, the recipients and the password.

#include "app/Version.h"
#include "app/cli/CliArguments.h"
#include "app/cli/Interrupt.h"
#include "app/cli/ManyFiles.h"
#include "app/cli/PasswordInput.h"
#include "app/cli/TerminalProgress.h"
#include "cipher/text/ErrorText.h"
#include "cipher/text/FailureText.h"
#include "cipher/run/FileCipher.h"
#include "cipher/run/FolderCipher.h"
#include "cipher/run/FormatDetection.h"
#include "cipher/age/KeyFile.h"
#include "cipher/age/RecipientsFile.h"
#include "cipher/run/TargetPath.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// Which standard streams the caller closed. They are held open on /dev/null, but "-"
// naming one of them is refused: reading nothing or writing into nothing is no success.
struct ClosedStreams {
    bool input = false;
    bool output = false;
};
ClosedStreams closedStreams;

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
            if (fd == STDIN_FILENO) {
                closedStreams.input = true;
            } else if (fd == STDOUT_FILENO) {
                closedStreams.output = true;
            }
        }
    }
}

// Writes text on standard output, which may be closed, a full disk or a pipe without
// reader: 0 when all of it went out, else the error number.
int WriteOut(const std::string& text) {
    if (closedStreams.output) {
        return EBADF;
    }
    errno = 0;
    const bool written = std::fputs(text.c_str(), stdout) >= 0;
    if (std::fflush(stdout) != 0 || !written) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

int PrintOut(const std::string& text) {
    if (const int error = WriteOut(text)) {
        return Fail("не удается вывести текст: " + CryptMod::DescribeError(error) + ".");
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
    // Refused at once: asking for it again would only make the same mistake twice.
    if (first->empty()) {
        return {std::nullopt, Fail("пароль не задан.")};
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

// The password from --password-file, else VELMORA_PASSWORD (taken at start), else the
// terminal.
Password ObtainPassword(const cli::Arguments& args,
                        std::optional<CryptMod::SecretText>& fromEnvironment,
                        cli::Terminal* terminal) {
    if (args.passwordFile) {
        fromEnvironment.reset(); // the file comes first: wiped now
        std::string error;
        auto text = cli::ReadPasswordFile(*args.passwordFile, error);
        if (!text) {
            return {std::nullopt, cli::Interrupted() ? ExitFailure : Fail(error)};
        }
        return {std::move(text), ExitSuccess};
    }
    if (fromEnvironment) {
        return {std::move(fromEnvironment), ExitSuccess};
    }
    if (terminal == nullptr) {
        return {std::nullopt, Fail("пароль не задан, а терминала для его ввода нет: укажите "
                                   "--password-file или переменную VELMORA_PASSWORD.",
                                   ExitUsage)};
    }
    return AskOnTerminal(*terminal, args.command != cli::Command::Decrypt);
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

// A --recipient that is no public key is refused, with the exit status, before any file
// is looked at.
std::optional<int> RecipientArgumentProblem(const cli::Arguments& args) {
    for (std::size_t i = 0; i < args.recipients.size(); ++i) {
        // A bad key is a failure (status 1) wherever it is given, as with age.
        if (const auto problem = CryptMod::age::RecipientProblem(args.recipients[i])) {
            return Fail("--recipient номер " + std::to_string(i + 1) + ": " +
                        CryptMod::RecipientFault(*problem));
        }
    }
    return std::nullopt;
}

// Every recipient of --recipient (checked before) and --recipients-file; nullopt after
// telling why with exitCode set.
std::optional<std::vector<std::string>> GatherRecipients(const cli::Arguments& args,
                                                         int& exitCode) {
    std::vector<std::string> recipients(args.recipients);
    for (const auto& file : args.recipientsFiles) {
        InterruptOnly interrupt;
        const CryptMod::Result read =
            CryptMod::age::ReadRecipientsFile(file, recipients, interrupt, true);
        if (!read) {
            exitCode = read.Stopped() || cli::Interrupted()
                           ? FailInterrupted()
                           : Fail(CryptMod::Describe(read.failure()));
            return std::nullopt;
        }
    }
    return recipients;
}

// A password checked as every password is: nullopt after telling why, with exitCode set.
std::optional<CryptMod::SecretText> CheckedPassword(Password password, cli::Terminal* terminal,
                                                    int& exitCode) {
    if (cli::Interrupted()) {
        exitCode = FailInterrupted();
        return std::nullopt;
    }
    if (!password.text) {
        exitCode = password.exitCode;
        return std::nullopt;
    }
    // Said at once, before any question about the password's length.
    if (const auto problem = cli::PasswordProblem(password.text->view())) {
        exitCode = Fail(*problem);
        return std::nullopt;
    }
    if (!AcceptShortPassword(password.text->view(), terminal)) {
        exitCode = cli::Interrupted() ? FailInterrupted() : Fail("операция отменена.");
        return std::nullopt;
    }
    return std::move(password.text);
}

// The new key file is kept only once its public key has been shown. With --protect it
// is encrypted with a password from the password file, the environment or the terminal
// (asked twice).
int MakeKey(const cli::Arguments& args, std::optional<CryptMod::SecretText>& fromEnvironment) {
    CryptMod::age::NewIdentityOptions options;
    std::optional<CryptMod::SecretText> passphrase;
    if (args.protect) {
        const auto terminal = cli::Terminal::Open();
        int exitCode = ExitSuccess;
        passphrase = CheckedPassword(ObtainPassword(args, fromEnvironment, terminal.get()),
                                     terminal.get(), exitCode);
        if (!passphrase) {
            return exitCode;
        }
        options.passphrase = &*passphrase;
    }
    fromEnvironment.reset(); // of no more use: wiped now
    const CryptMod::Result made = CryptMod::age::WriteNewIdentity(
        args.target, [](const std::string& recipient) { return WriteOut(recipient + "\n"); },
        options);
    return made ? ExitSuccess : Fail(CryptMod::Describe(made.failure()));
}

// Answers the engine's questions for the passphrase of a protected identity file: the
// password file or the environment's password when given (one for every such file),
// else the terminal. A question left without an answer has said why and set exitCode.
class IdentityPassphrases {
public:
    IdentityPassphrases(const cli::Arguments& args,
                        std::optional<CryptMod::SecretText>& fromEnvironment,
                        cli::Terminal* terminal)
        : args_(args), fromEnvironment_(fromEnvironment), terminal_(terminal) {}

    bool Ask(const std::filesystem::path& file, CryptMod::SecretText& passphrase) {
        if (!given_ && (args_.passwordFile || fromEnvironment_)) {
            given_ = CheckedPassword(ObtainPassword(args_, fromEnvironment_, nullptr), nullptr,
                                     exitCode_);
            if (!given_) {
                return false;
            }
        }
        if (given_) {
            passphrase = CryptMod::SecretText(given_->view());
            return true;
        }
        if (terminal_ == nullptr) {
            exitCode_ = Fail("файл ключа «" + file.string() +
                                 "» защищен паролем, а терминала для его ввода нет: укажите "
                                 "--password-file или переменную VELMORA_PASSWORD.",
                             ExitUsage);
            return false;
        }
        auto typed = terminal_->ReadHidden("Пароль файла ключа «" + file.string() + "»: ");
        if (!typed) {
            exitCode_ = cli::Interrupted() ? ExitFailure : Fail("пароль файла ключа не введен.");
            return false;
        }
        if (const auto problem = cli::PasswordProblem(typed->view())) {
            exitCode_ = Fail(*problem);
            return false;
        }
        passphrase = std::move(*typed);
        return true;
    }
    // Set when a question went without an answer.
    std::optional<int> exitCode() const {
        return exitCode_ != ExitSuccess ? std::optional<int>(exitCode_) : std::nullopt;
    }

private:
    const cli::Arguments& args_;
    std::optional<CryptMod::SecretText>& fromEnvironment_;
    cli::Terminal* terminal_;
    std::optional<CryptMod::SecretText> given_;
    int exitCode_ = ExitSuccess;
};

// The files a run reads besides its source: the password file, identities, recipients.
std::vector<std::filesystem::path> KeyInputs(const cli::Arguments& args) {
    std::vector<std::filesystem::path> inputs(args.identityFiles);
    inputs.insert(inputs.end(), args.recipientsFiles.begin(), args.recipientsFiles.end());
    if (args.passwordFile) {
        inputs.push_back(*args.passwordFile);
    }
    return inputs;
}

// The file behind a name ("-": the standard stream fd is); nullopt when it cannot be
// looked at, which the reading of it reports.
std::optional<struct stat> LookAt(const std::filesystem::path& path, int fd) {
    struct stat info {};
    if ((path == "-" ? ::fstat(fd, &info) : ::stat(path.c_str(), &info)) != 0) {
        return std::nullopt;
    }
    return info;
}

bool SameFile(const std::optional<struct stat>& a, const std::optional<struct stat>& b) {
    return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

// What can be known about the inputs before a password is asked for: a "-" whose
// stream was closed, a source that is missing, a folder or unreadable, a password or
// key file that is the source itself (it would take the data, or the data it), a target
// that is a password or key file (the result would replace it).
CryptMod::Outcome InputProblem(const cli::Arguments& args) {
    using CryptMod::Cause;
    using CryptMod::Failure;
    const auto inputs = KeyInputs(args);
    const bool readsInput =
        args.source == "-" || std::find(inputs.begin(), inputs.end(), "-") != inputs.end();
    if (closedStreams.input && readsInput) {
        return Failure{Cause::InputClosed, "-"};
    }
    if (closedStreams.output && args.target == "-") {
        return Failure{Cause::OutputClosed, "-"};
    }
    const auto source = LookAt(args.source, STDIN_FILENO);
    if (args.source != "-") {
        if (!source) {
            return Failure{Cause::OpenSource, args.source, errno};
        }
        if (S_ISDIR(source->st_mode) && !args.sourceIsFolder) {
            return Failure{Cause::SourceIsDir, args.source, EISDIR};
        }
        if (::faccessat(AT_FDCWD, args.source.c_str(), R_OK, AT_EACCESS) != 0) {
            return Failure{Cause::OpenSource, args.source, errno};
        }
    }
    const auto target = LookAt(args.target, STDOUT_FILENO);
    const bool targetIsFile = target && S_ISREG(target->st_mode);
    for (const auto& input : inputs) {
        const auto read = LookAt(input, STDIN_FILENO);
        if (SameFile(read, source)) {
            return Failure{Cause::SourceIsKeyFile, input};
        }
        if (targetIsFile && SameFile(read, target)) {
            return Failure{Cause::TargetIsKeyFile, args.target};
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    KeepStandardStreamsOpen();
    // Taken whether or not this run needs it: it must not stay readable in
    // /proc/PID/environ while the run goes on. Wiped when it goes away.
    auto environmentPassword = cli::TakeFromEnvironment("VELMORA_PASSWORD");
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

    cli::InstallInterruptHandlers();
    if (args.command == cli::Command::Keygen) {
        return MakeKey(args, environmentPassword);
    }

    const bool encrypting = args.command == cli::Command::Encrypt;
    if (const auto refused = RecipientArgumentProblem(args)) {
        return *refused;
    }
    if (args.into) {
        if (const auto problem = cli::IntoFolderProblem(*args.into)) {
            return Fail(*problem);
        }
        const auto inputs = KeyInputs(args);
        if (closedStreams.input && std::ranges::find(inputs, "-") != inputs.end()) {
            return Fail(CryptMod::Describe(CryptMod::Failure{CryptMod::Cause::InputClosed, "-"}));
        }
    } else if (const auto problem = InputProblem(args)) {
        return Fail(CryptMod::Describe(*problem));
    }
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
    if (args.extract) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(*args.extract, ec))) {
            return Fail("папка «" + args.extract->string() +
                        "» уже существует: архив распаковывается только в новую папку.");
        }
    } else if (!args.into) {
        if (const auto problem = TargetProblem(args.target, files)) {
            return Fail(*problem);
        }
    }
    // Keys take the place of the password. A file written to keys alone is not worth a
    // passphrase prompt: the run says at once that it needs a key file.
    const auto onlyWithKeys = [&args] {
        if (!args.into) {
            return args.source != "-" && CryptMod::OpensOnlyWithKeys(args.source);
        }
        return std::ranges::all_of(args.sources, [](const std::filesystem::path& source) {
            return CryptMod::OpensOnlyWithKeys(source);
        });
    };
    const bool needsPassword = encrypting ? encryptOptions.recipients.empty()
                                          : decryptOptions.identityFiles.empty() && !onlyWithKeys();
    const auto terminal = cli::Terminal::Open();
    Password password{CryptMod::SecretText(), ExitSuccess};
    if (needsPassword) {
        int exitCode = ExitSuccess;
        password.text = CheckedPassword(ObtainPassword(args, environmentPassword, terminal.get()),
                                        terminal.get(), exitCode);
        if (!password.text) {
            return exitCode;
        }
    } else if (decryptOptions.identityFiles.empty() || args.passwordFile) {
        environmentPassword.reset(); // of no use to this run: wiped now
    }
    // Identity files protected by a passphrase are met during the run.
    IdentityPassphrases identityPassphrases(args, environmentPassword, terminal.get());
    decryptOptions.identityPassphrase = [&identityPassphrases](const std::filesystem::path& file,
                                                               CryptMod::SecretText& passphrase) {
        return identityPassphrases.Ask(file, passphrase);
    };

    if (args.into) {
        return cli::RunMany(args, password.text->view(), encryptOptions, decryptOptions, stderr);
    }
    cli::TerminalProgress progress(stderr);
    const auto run = [&]() -> CryptMod::Result {
        const std::string_view secret = password.text->view();
        if (args.extract) {
            return CryptMod::DecryptToFolder(args.source, args.target, secret, progress,
                                             decryptOptions);
        }
        if (args.sourceIsFolder) {
            return CryptMod::EncryptFolder(args.source, args.target, secret, progress,
                                           encryptOptions);
        }
        return encrypting ? CryptMod::EncryptFile(args.source, args.target, secret, progress,
                                                  encryptOptions)
                          : CryptMod::DecryptFile(args.source, args.target, secret, progress,
                                                  decryptOptions);
    };
    const CryptMod::Result result = run();
    progress.End();
    environmentPassword.reset();
    if (result) {
        return ExitSuccess;
    }
    if (const auto unanswered = identityPassphrases.exitCode(); unanswered && result.Stopped()) {
        return cli::Interrupted() ? FailInterrupted() : *unanswered;
    }
    if (result.Stopped() || cli::Interrupted()) {
        // Only a file that is replaced as a whole is sure to be as it was.
        if (args.extract) {
            return FailInterrupted("операция прервана, папка не создана.");
        }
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
