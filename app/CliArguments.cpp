/*
 * Turns the argument vector into a ParseResult in two stages. A single scan consumes flags and
 * --password-file and collects every other word as positional. The first positional word then
 * picks encrypt or decrypt, and the next two become source and target. --help and --version end
 * the scan at once. Every failure comes back as a Russian message with no Arguments. UsageText
 * builds the help text around LongestPassword.
 */
#include "CliArguments.h"

#include "PasswordInput.h"

namespace cli {
namespace {

constexpr std::string_view PasswordFileOption = "--password-file";

// Leaves arguments empty, which is the state ParseResult's error field is documented for.
ParseResult Error(std::string message) {
    return ParseResult{std::nullopt, std::move(message)};
}

// Carries only the command; every other field keeps its default.
ParseResult Only(Command command) {
    Arguments arguments;
    arguments.command = command;
    return ParseResult{arguments, {}};
}

} // namespace

ParseResult ParseArguments(const std::vector<std::string>& args) {
    Arguments result;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty word and a lone "-" are positional, because "-" names a standard stream. After
        // "--", every word is positional, so a file called "-x" can be given as "-- -x".
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            // Returns at the first --help it meets, so "encrypt a b --help" yields Help. A bad
            // option placed earlier has already returned its error.
            return Only(Command::Help);
        } else if (arg == "--version") {
            return Only(Command::Version);
        } else if (arg == "--force" || arg == "-f") {
            result.force = true;
        } else if (arg == PasswordFileOption) {
            // Guards "--password-file" given as the last word, which would otherwise read past the
            // end of args.
            if (i + 1 >= args.size()) {
                return Error("после --password-file нужно указать файл");
            }
            // The pre-increment consumes the value so it is not scanned again. A value starting
            // with "-" is taken as it stands.
            result.passwordFile = args[++i];
        } else if (arg.starts_with(std::string(PasswordFileOption) + "=")) {
            // Skips the name plus "=": "--password-file=p.txt" gives "p.txt", and
            // "--password-file=" gives an empty path.
            result.passwordFile = arg.substr(PasswordFileOption.size() + 1);
        } else if (arg.starts_with("--password")) {
            return Error("пароль не передается в командной строке: используйте --password-file "
                         "или переменную VELMORA_PASSWORD");
        } else {
            // Only the option's name: what follows "=" may be a secret typed by mistake.
            return Error("неизвестный параметр " + arg.substr(0, arg.find('=')));
        }
    }
    if (positional.empty()) {
        return Error("не указана команда (encrypt или decrypt)");
    }
    if (positional[0] == "encrypt") {
        result.command = Command::Encrypt;
    } else if (positional[0] == "decrypt") {
        result.command = Command::Decrypt;
    } else {
        // The command word is checked before the count, so "foo a b c" reports the unknown command
        // rather than the count.
        return Error("неизвестная команда " + positional[0]);
    }
    // Exactly the command plus two files: "encrypt a" and "encrypt a b c" are both refused.
    if (positional.size() != 3) {
        return Error("нужно указать файл-источник и файл-приемник");
    }
    if (positional[1].empty() || positional[2].empty()) {
        return Error("имя файла не может быть пустым");
    }
    result.source = positional[1];
    result.target = positional[2];
    // Both the data and the password would be read from standard input; this is refused only when
    // the source, not the target, is "-".
    if (result.source == "-" && result.passwordFile && *result.passwordFile == "-") {
        return Error("стандартный ввод не может дать и пароль, и данные: укажите для "
                     "--password-file файл");
    }
    return ParseResult{result, {}};
}

std::string UsageText() {
    return "Использование:\n"
           "  velmora-cli encrypt ИСТОЧНИК ПРИЕМНИК [--force] [--password-file ФАЙЛ]\n"
           "  velmora-cli decrypt ИСТОЧНИК ПРИЕМНИК [--force] [--password-file ФАЙЛ]\n"
           "  velmora-cli --help | --version\n"
           "\n"
           "encrypt  зашифровать ИСТОЧНИК в текстовый файл ПРИЕМНИК\n"
           "decrypt  расшифровать ИСТОЧНИК в файл ПРИЕМНИК\n"
           "\n"
           "  --force               заменить существующий файл-приемник\n"
           "  --password-file ФАЙЛ  взять пароль из первой строки ФАЙЛА (UTF-8;\n"
           "                        \"-\" — стандартный ввод)\n"
           "\n"
           "ИСТОЧНИК \"-\" читается со стандартного ввода, ПРИЕМНИК \"-\" пишется\n"
           "в стандартный вывод. Обычный файл-приемник записывается во временный файл\n"
           "рядом с ним и занимает свое место только после успешного завершения.\n"
           "В канал (FIFO) или устройство (например, /dev/null) результат пишется\n"
           "прямо, без --force: заменить их целиком нельзя, и при ошибке там может\n"
           "остаться часть результата. Сокеты и папки не принимаются.\n"
           "\n"
           "Пароль берется из --password-file, иначе из переменной окружения\n"
           "VELMORA_PASSWORD, иначе запрашивается в терминале без отображения.\n"
           "В командной строке пароль не передается.\n"
           "\n"
           "Пароль длиннее " +
           std::to_string(LongestPassword) +
           " байт не принимается.\n"
           "\n"
           "Коды выхода: 0 успех, 1 ошибка, 2 неверный вызов, 128 + номер сигнала\n"
           "после прерывания (130 после Ctrl-C, 143 после SIGTERM).\n";
}

} // namespace cli
