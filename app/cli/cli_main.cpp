// velmora-cli: encrypts or decrypts files with a password or age keys from the command
// line, and makes new age keys. All the work is the engine's: the command line becomes
// one job, which goes the same way for one file, several files --into a folder, a folder
// packed or an archive unpacked: checked before anything is asked, its keys made ready
// once, the password asked only when an item that will run needs it, then run.

#include "app/Version.h"
#include "app/cli/CliArguments.h"
#include "app/cli/Interrupt.h"
#include "app/cli/LeftOutWarnings.h"
#include "app/cli/ManyFiles.h"
#include "app/cli/PasswordInput.h"
#include "app/cli/Refusal.h"
#include "app/cli/TerminalProgress.h"
#include "cipher/jobs/FileLook.h"
#include "cipher/jobs/Keys.h"
#include "cipher/jobs/PasswordRules.h"
#include "cipher/jobs/Preflight.h"
#include "cipher/jobs/RunJob.h"
#include "cipher/text/ErrorText.h"
#include "cipher/text/FailureText.h"
#include "cipher/text/ShownName.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using cli::Expected;
using cli::Refusal;
using CryptMod::SecretText;

// Says why the run ends, once, and gives its exit status.
int Say(const Refusal& refusal) {
    std::fprintf(stderr, "velmora-cli: %s\n", refusal.line.c_str());
    if (refusal.showHelp) {
        std::fputs("Подробнее: velmora-cli --help\n", stderr);
    }
    return refusal.status;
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
        return Say(
            cli::Failed("не удается вывести текст: " + CryptMod::DescribeError(error) + "."));
    }
    return cli::ExitSuccess;
}

// Nothing typed: after a signal the run was stopped, else the prompt was left.
Refusal NotTyped(const char* line) {
    return cli::Interrupted() ? cli::Stopped() : cli::Failed(line);
}

Expected<SecretText> AskOnTerminal(cli::Terminal& terminal, bool twice) {
    auto first = terminal.ReadHidden("Пароль: ");
    if (!first) {
        return NotTyped("пароль не введен.");
    }
    // Refused at once: asking for it again would only make the same mistake twice.
    if (first->empty()) {
        return cli::Failed("пароль не задан.");
    }
    if (twice) {
        const auto second = terminal.ReadHidden("Повторите пароль: ");
        if (!second) {
            return NotTyped("пароль не введен.");
        }
        if (first->view() != second->view()) {
            return cli::Failed("пароли не совпадают.");
        }
    }
    return std::move(*first);
}

// The password from the password file, else VELMORA_PASSWORD (taken at start), else the
// terminal (asked twice when twice).
Expected<SecretText> ObtainPassword(const std::optional<std::filesystem::path>& passwordFile,
                                    std::optional<SecretText>& fromEnvironment,
                                    cli::Terminal* terminal, bool twice) {
    if (passwordFile) {
        fromEnvironment.reset(); // the file comes first: wiped now
        return cli::ReadPasswordFile(*passwordFile);
    }
    if (fromEnvironment) {
        SecretText taken = std::move(*fromEnvironment);
        fromEnvironment.reset();
        return taken;
    }
    if (terminal == nullptr) {
        return cli::Failed("пароль не задан, а терминала для его ввода нет: укажите "
                           "--password-file или переменную VELMORA_PASSWORD.",
                           cli::ExitUsage);
    }
    return AskOnTerminal(*terminal, twice);
}

// Why a password cannot be used, as the command line says it.
Refusal PasswordRefusal(const CryptMod::Failure& problem) {
    if (problem.cause == CryptMod::Cause::EmptyPassword) {
        return cli::Failed("пароль не задан.");
    }
    return cli::Failed(CryptMod::Describe(problem));
}

// Short passwords are easy to break: warn, and on a terminal ask to go on.
bool AcceptShortPassword(std::string_view password, cli::Terminal* terminal) {
    if (!CryptMod::IsShortPassword(password)) {
        return true;
    }
    std::fprintf(stderr, "velmora-cli: внимание: пароль из трех символов или короче легко "
                         "подобрать.\n");
    if (terminal == nullptr || ::isatty(STDIN_FILENO) == 0) {
        return true;
    }
    return terminal->Confirm("Вы уверены, что хотите продолжить работу с таким коротким паролем?");
}

// A password checked as every password is, for a file of the format given (any text for
// the age format).
Expected<SecretText> CheckedPassword(Expected<SecretText> password, cli::Terminal* terminal,
                                     CryptMod::FileFormat format) {
    if (cli::Interrupted()) {
        return cli::Stopped();
    }
    if (!password) {
        return password;
    }
    // Said at once, before any question about the password's length.
    if (const auto problem = CryptMod::PasswordProblem(password->view(), format)) {
        return PasswordRefusal(*problem);
    }
    if (!AcceptShortPassword(password->view(), terminal)) {
        return cli::Interrupted() ? cli::Stopped() : cli::Failed("операция отменена.");
    }
    return password;
}

// The new key file is kept only once its public key has been shown. With --protect it
// is encrypted with a password from the password file, the environment or the terminal
// (asked twice).
int MakeKey(const cli::Arguments& args, std::optional<SecretText>& fromEnvironment) {
    std::optional<SecretText> passphrase;
    if (args.protect) {
        const auto terminal = cli::Terminal::Open();
        auto checked = CheckedPassword(
            ObtainPassword(args.job.passwordFile, fromEnvironment, terminal.get(), true),
            terminal.get(), CryptMod::FileFormat::Age);
        if (!checked) {
            return Say(checked.refusal());
        }
        passphrase = std::move(*checked);
    }
    fromEnvironment.reset(); // of no more use: wiped now
    const CryptMod::Result made = CryptMod::MakeKeyFile(
        args.keyFile, [](const std::string& recipient) { return WriteOut(recipient + "\n"); },
        passphrase ? &*passphrase : nullptr, false);
    return made ? cli::ExitSuccess : Say(cli::Failed(CryptMod::Describe(made.failure())));
}

// Answers the engine's questions for the passphrase of a protected identity file, asked
// once for each such file before the run: the password file or the environment's
// password when given (one for every such file), else the terminal. A question left
// without an answer keeps why.
class IdentityPassphrases {
public:
    IdentityPassphrases(const CryptMod::Job& job, std::optional<SecretText>& fromEnvironment,
                        cli::Terminal* terminal)
        : job_(job), fromEnvironment_(fromEnvironment), terminal_(terminal) {}

    bool Ask(const std::filesystem::path& file, SecretText& passphrase) {
        if (!given_ && (job_.passwordFile || fromEnvironment_)) {
            auto checked =
                CheckedPassword(ObtainPassword(job_.passwordFile, fromEnvironment_, nullptr, false),
                                nullptr, CryptMod::FileFormat::Age);
            if (!checked) {
                refusal_ = checked.refusal();
                return false;
            }
            given_ = std::move(*checked);
        }
        if (given_) {
            passphrase = SecretText(given_->view());
            return true;
        }
        if (terminal_ == nullptr) {
            refusal_ = cli::Failed("файл ключа " + CryptMod::QuotedName(file) +
                                       " защищен паролем, а терминала для его ввода нет: укажите "
                                       "--password-file или переменную VELMORA_PASSWORD.",
                                   cli::ExitUsage);
            return false;
        }
        auto typed =
            terminal_->ReadHidden("Пароль файла ключа " + CryptMod::QuotedName(file) + ": ");
        if (!typed) {
            refusal_ = NotTyped("пароль файла ключа не введен.");
            return false;
        }
        if (const auto problem =
                CryptMod::PasswordProblem(typed->view(), CryptMod::FileFormat::Age)) {
            refusal_ = PasswordRefusal(*problem);
            return false;
        }
        passphrase = std::move(*typed);
        return true;
    }
    // Set when a question went without an answer.
    const std::optional<Refusal>& refusal() const { return refusal_; }

private:
    const CryptMod::Job& job_;
    std::optional<SecretText>& fromEnvironment_;
    cli::Terminal* terminal_;
    std::optional<SecretText> given_;
    std::optional<Refusal> refusal_;
};

bool IsRecipientFault(CryptMod::Cause cause) {
    using CryptMod::Cause;
    return cause == Cause::RecipientSecretKey || cause == Cause::RecipientNotKey ||
           cause == Cause::RecipientLowOrder || cause == Cause::RecipientPlugin ||
           cause == Cause::RecipientSshKey || cause == Cause::RecipientSshType ||
           cause == Cause::RecipientRsaSize;
}

// A fault of the whole job, found before anything is asked: nothing of it runs.
Refusal JobRefusal(const CryptMod::Failure& failure) {
    // A bad key is a failure (status 1) wherever it is given, as with age.
    if (IsRecipientFault(failure.cause) && failure.path.empty()) {
        return cli::Failed("--recipient номер " + std::to_string(failure.position) + ": " +
                           CryptMod::RecipientFault(failure));
    }
    if (failure.cause == CryptMod::Cause::BinaryToTerminal) {
        return cli::WrongUsage("двоичный файл age не выводится в терминал: добавьте --armor или "
                               "перенаправьте вывод в файл");
    }
    return cli::Failed(CryptMod::Describe(failure));
}

// Keys that could not be made ready: a recipients or identity file, or a passphrase
// question that went without an answer.
Refusal KeysRefusal(const CryptMod::Job& job, const CryptMod::Failure& failure,
                    const IdentityPassphrases& passphrases) {
    if (failure.cause == CryptMod::Cause::Stopped) {
        if (cli::Interrupted()) {
            return cli::Stopped();
        }
        if (passphrases.refusal()) {
            return *passphrases.refusal();
        }
    }
    if (cli::Interrupted()) {
        return cli::Stopped();
    }
    return cli::Failed(CryptMod::RunFailureLine(job.operation, failure));
}

// The outcome of the one file's item, run or refused before.
int ReportOne(const CryptMod::Job& job, const CryptMod::BatchResult& result) {
    const CryptMod::BatchOutcome& outcome = result.outcomes.front();
    cli::WarnLeftOut(outcome, stderr);
    if (!outcome.fault) {
        return cli::ExitSuccess;
    }
    const CryptMod::Failure& failure = *outcome.fault;
    if (result.stopped || failure.cause == CryptMod::Cause::Stopped || cli::Interrupted()) {
        if (job.unpack) {
            return Say(cli::Stopped("операция прервана, папка не создана."));
        }
        // Only a file that is replaced as a whole is sure to be as it was: not a stream.
        const auto look = CryptMod::LookAtPath(job.target, true, false);
        const bool stream = job.target == "-" || (look.there && !look.regular && !look.folder);
        return Say(cli::Stopped(stream ? "операция прервана."
                                       : "операция прервана, файл-приемник не изменен."));
    }
    if (failure.cause == CryptMod::Cause::TargetExists) {
        return Say(cli::Failed("файл-приемник " + CryptMod::QuotedName(failure.path) +
                               " уже существует. Чтобы заменить его, укажите --force."));
    }
    return Say(cli::Failed(CryptMod::RunFailureLine(job.operation, failure)));
}

int Report(const CryptMod::Job& job, const CryptMod::Plan& plan,
           const CryptMod::BatchResult& result) {
    return job.into ? cli::ReportMany(job, plan, result, stderr) : ReportOne(job, result);
}

// encrypt and decrypt, every way: checked, keys made ready, the password if an item
// needs it, run.
int RunCipherJob(CryptMod::Job& job, std::optional<SecretText>& environmentPassword) {
    job.standardInputClosed = closedStreams.input;
    job.standardOutputClosed = closedStreams.output;
    CryptMod::Plan plan;
    if (const CryptMod::Result checked = CryptMod::Preflight(job, plan); !checked) {
        return Say(JobRefusal(checked.failure()));
    }
    // Keys take the place of the password: with key files, a file that needs a password
    // is refused, and without them, one written to keys alone.
    const bool withKeys = !job.identityFiles.empty();
    if (!job.Encrypting()) {
        CryptMod::RefuseWhatCannotOpen(plan, !withKeys, withKeys);
    }
    if (plan.Runnable() == 0) {
        environmentPassword.reset(); // of no use: wiped now
        // Nothing runs: the dispatcher only records why each item was refused.
        CryptMod::NullProgress quiet;
        CryptMod::OneBarProgress progress(quiet);
        return Report(job, plan, CryptMod::RunJob(job, plan, {}, {}, progress));
    }
    if (!plan.NeedsPassword() && (!withKeys || job.passwordFile)) {
        environmentPassword.reset(); // of no use to this run: wiped now
    }

    const auto terminal = cli::Terminal::Open();
    IdentityPassphrases passphrases(job, environmentPassword, terminal.get());
    cli::InterruptOnly interrupt;
    CryptMod::JobKeys keys;
    const CryptMod::Result gathered = CryptMod::GatherKeys(
        job,
        [&passphrases](const std::filesystem::path& file, SecretText& passphrase) {
            return passphrases.Ask(file, passphrase);
        },
        interrupt, keys);
    if (!gathered) {
        return Say(KeysRefusal(job, gathered.failure(), passphrases));
    }

    SecretText password;
    if (plan.NeedsPassword()) {
        // Decrypting, the format is the source's: its run says what a digit-line file
        // cannot take.
        const CryptMod::FileFormat format =
            job.Encrypting() ? job.format : CryptMod::FileFormat::Age;
        auto checked = CheckedPassword(
            ObtainPassword(job.passwordFile, environmentPassword, terminal.get(), job.Encrypting()),
            terminal.get(), format);
        if (!checked) {
            return Say(checked.refusal());
        }
        password = std::move(*checked);
    }
    environmentPassword.reset();

    if (job.into) {
        return cli::RunMany(job, plan, keys, password.view(), stderr);
    }
    cli::TerminalProgress bar(stderr);
    CryptMod::OneBarProgress progress(bar);
    const CryptMod::BatchResult result =
        CryptMod::RunJob(job, plan, keys, password.view(), progress);
    bar.End();
    return ReportOne(job, result);
}

} // namespace

int main(int argc, char** argv) {
    KeepStandardStreamsOpen();
    // Taken whether or not this run needs it: it must not stay readable in
    // /proc/PID/environ while the run goes on. Wiped when it goes away.
    auto environmentPassword = cli::TakeFromEnvironment("VELMORA_PASSWORD");
    // A closed reader of either stream is a write error, never the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    cli::ParseResult parsed = cli::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.arguments) {
        return Say(cli::WrongUsage(parsed.error));
    }
    cli::Arguments& args = *parsed.arguments;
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
    return RunCipherJob(args.job, environmentPassword);
}
