// velmora-cli: encrypts or decrypts one file with a password from the command line.
// All the work is the engine's; this file only gathers the arguments and the password.

#include "app/CliArguments.h"
#include "app/Interrupt.h"
#include "app/PasswordInput.h"
#include "app/TerminalProgress.h"
#include "app/Version.h"
#include "cipher/FileCipher.h"
#include "platform/MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The exit statuses: 0 when the operation succeeds, 1 when the operation, the password file or the
// password prompt fails or the user declines, 2 for an argument error or when no password source
// exists at all.
constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Prints the message with the program's prefix on standard error and hands back the status, so
// each caller can end with a single `return Fail(...)`; the status defaults to 1.
int Fail(const std::string& message, int code = ExitFailure) {
    std::fprintf(stderr, "velmora-cli: %s\n", message.c_str());
    return code;
}

// The outcome of looking for a password: an empty `text` means none was obtained, and `exitCode`
// is then the status main returns as it stands; with a password it stays 0.
struct Password {
    std::optional<std::string> text;
    int exitCode = ExitSuccess;
};

// Reads the password without echo; when encrypting it reads it a second time and refuses a
// mismatch. A read that yields nothing, on either prompt, ends with status 1.
Password AskOnTerminal(cli::Terminal& terminal, bool encrypting) {
    auto first = terminal.ReadHidden("Пароль: ");
    if (!first) {
        return {std::nullopt, Fail("пароль не введен.")};
    }
    if (encrypting) {
        const auto second = terminal.ReadHidden("Повторите пароль: ");
        if (!second) {
            return {std::nullopt, Fail("пароль не введен.")};
        }
        if (*first != *second) {
            return {std::nullopt, Fail("пароли не совпадают.")};
        }
    }
    return {std::move(first), ExitSuccess};
}

// The password from --password-file, else VELMORA_PASSWORD, else the terminal.
Password ObtainPassword(const cli::Arguments& args, cli::Terminal* terminal) {
    // A password file wins over the environment variable and the terminal even when those are also
    // available; its read error text is reported with status 1.
    if (args.passwordFile) {
        std::string error;
        auto text = cli::ReadPasswordFile(*args.passwordFile, error);
        if (!text) {
            return {std::nullopt, Fail(error)};
        }
        return {std::move(text), ExitSuccess};
    }
    // getenv returns non-null for a variable set to an empty string, so an empty VELMORA_PASSWORD
    // is used as an empty password rather than falling through to the terminal.
    if (const char* fromEnvironment = std::getenv("VELMORA_PASSWORD")) {
        return {std::string(fromEnvironment), ExitSuccess};
    }
    // Without a terminal no prompt is possible, which is a usage problem (status 2), not a failed
    // operation.
    if (terminal == nullptr) {
        return {std::nullopt, Fail("пароль не задан, а терминала для его ввода нет: укажите "
                                   "--password-file или переменную VELMORA_PASSWORD.",
                                   ExitUsage)};
    }
    return AskOnTerminal(*terminal, args.command == cli::Command::Encrypt);
}

// Short passwords are easy to break: warn, and on a terminal ask to go on.
bool AcceptShortPassword(const std::string& password, cli::Terminal* terminal) {
    // Counts characters through CountCharacters, not bytes: four or more pass silently, three or
    // fewer get the warning.
    if (cli::CountCharacters(password) > 3) {
        return true;
    }
    std::fprintf(stderr, "velmora-cli: внимание: пароль из трех символов или короче легко "
                         "подобрать.\n");
    // A terminal may exist while standard input is redirected; in that case, as with no terminal,
    // only the warning is given and work goes on.
    if (terminal == nullptr || ::isatty(STDIN_FILENO) == 0) {
        return true;
    }
    return terminal->Confirm("Вы уверены, что хотите продолжить работу с таким коротким паролем?");
}

// symlink_status does not follow links, so a dangling symlink at the target counts as present;
// with the error_code overload nothing throws, and a status that cannot be read counts as absent.
bool TargetPresent(const std::filesystem::path& target) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(target, ec));
}

} // namespace

int main(int argc, char** argv) {
    // argv[0], the program's own name, is left out of what is parsed.
    const cli::ParseResult parsed =
        cli::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.arguments) {
        std::fprintf(stderr, "velmora-cli: %s\nПодробнее: velmora-cli --help\n",
                     parsed.error.c_str());
        return ExitUsage;
    }
    const cli::Arguments& args = *parsed.arguments;
    // Help and version are answered before interrupt handlers, the target check or a terminal are
    // touched, so they need none of them.
    if (args.command == cli::Command::Help) {
        std::fputs(cli::UsageText().c_str(), stdout);
        return ExitSuccess;
    }
    if (args.command == cli::Command::Version) {
        std::printf("velmora-cli %s\n", VELMORA_VERSION);
        return ExitSuccess;
    }

    cli::InstallInterruptHandlers();
    // The target is checked before any password is asked for, so a run that would be refused never
    // prompts.
    if (!args.force && TargetPresent(args.target)) {
        return Fail("файл-приемник «" + args.target.string() +
                    "» уже существует. Чтобы заменить его, укажите --force.");
    }
    const auto terminal = cli::Terminal::Open();
    const Password password = ObtainPassword(args, terminal.get());
    if (!password.text) {
        return password.exitCode;
    }
    if (!AcceptShortPassword(*password.text, terminal.get())) {
        return Fail("операция отменена.");
    }

    // For as long as this scope lasts, message boxes the engine raises are written to standard
    // error.
    platform::StreamMessageBoxes messages(stderr);
    const platform::ScopedMessageBoxes useMessages(messages);
    cli::TerminalProgress progress(stderr);
    const bool encrypting = args.command == cli::Command::Encrypt;
    const bool ok = encrypting
                        ? CryptMod::EncryptFile(args.source, args.target, *password.text, progress)
                        : CryptMod::DecryptFile(args.source, args.target, *password.text, progress);
    // The progress display is ended on success and failure alike, before any final message is
    // printed.
    progress.End();
    // A failure during an interrupt gets its own message; the status is 1 either way.
    if (!ok && cli::Interrupted()) {
        return Fail("операция прервана, файл-приемник не изменен.");
    }
    return ok ? ExitSuccess : ExitFailure;
}
