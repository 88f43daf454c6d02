/*
 * Parses the command line into Arguments that carry a CryptMod::Job, used by every way of running.
 * ParseArguments scans the words once. Bare flags set fields of Given, value options are looked up
 * in the ValueOptions table and stored by their take function, and other words are collected as
 * positional. The positional words then pick the command and one of four shapes: keygen, an --into
 * batch, --extract, or a single source and target, where a folder source may omit its target.
 * CheckCombination and the standard-input count reject option mixes, and ArgumentsOf then converts
 * Given into Arguments. --help and --version return before any of this.
 */
#include "CliArguments.h"

#include "cipher/core/Formats.h"
#include "cipher/jobs/PasswordRules.h"
#include "cipher/jobs/ResultName.h"
#include "cipher/text/ShownName.h"

#include <algorithm>
#include <functional>

namespace cli {
namespace {

// The command line as it was typed, before it becomes a job.
struct Given {
    // Always replaced before Given reaches CheckCombination or ArgumentsOf, since an unknown
    // command returns an error first.
    Command command = Command::Help;
    std::filesystem::path source;
    std::filesystem::path target; // keygen: the new identity file

    // Several sources, each its own result in the folder `into`, named after its source.
    std::vector<std::filesystem::path> sources;
    // When set, sources holds the inputs and source and target stay empty.
    std::optional<std::filesystem::path> into;
    // Decryption of a tar archive unpacked into this new folder.
    std::optional<std::filesystem::path> extract;
    bool force = false;
    bool protect = false;
    std::optional<std::filesystem::path> passwordFile;

    // The age format is the default; --age says so, --digits asks for digit lines.
    bool age = false;
    // ArgumentsOf picks the format from digits alone; age is read only by CheckCombination.
    bool digits = false;
    bool armor = false;
    // Kept as typed and accumulated over repeated options; nothing here validates the keys.
    std::vector<std::string> recipients;
    std::vector<std::filesystem::path> recipientsFiles;
    // nullopt means ArgumentsOf uses CryptMod::DefaultWorkFactor. Any value given counts as an age
    // detail in CheckCombination.
    std::optional<int> workFactor;
    std::vector<std::filesystem::path> identityFiles;
};

// Leaves arguments empty, the state in which ParseResult's error is meant to be read.
ParseResult Error(std::string message) {
    return ParseResult{std::nullopt, std::move(message)};
}

// The job and every other field keep their defaults; only the command is set.
ParseResult Only(Command command) {
    Arguments arguments;
    arguments.command = command;
    return ParseResult{arguments, {}};
}

// An option that takes a value, as "--name VALUE" or "--name=VALUE".
struct ValueOption {
    // Used for the separate-value form and, with "=" appended, for the joined form.
    std::string_view name;
    // A short name takes its value only from the next word: "-rKEY" and "-r=KEY" end as unknown
    // parameters.
    std::string_view shortName; // empty: none
    // Stores the value into Given and returns a Russian error message, or nullopt on success.
    std::function<std::optional<std::string>(Given&, const std::string&)> take;
};

// Accepts only one or two ASCII digits. This rules out signs, blanks and "+1", and keeps std::stoi
// far from overflow. "07" is read as 7; "18" passes if it lies within the CryptMod range.
std::optional<int> ParseWorkFactor(const std::string& text) {
    if (text.empty() || text.size() > 2 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int value = std::stoi(text);
    if (value < CryptMod::MinWorkFactor || value > CryptMod::MaxWorkFactor) {
        return std::nullopt;
    }
    return value;
}

// Built once, on the first call, as a function-local static. Scanning stops at the first match,
// and the "=" appended to each name keeps "--recipients-file=F" from matching "--recipient".
const std::vector<ValueOption>& ValueOptions() {
    static const std::vector<ValueOption> options = {
        {"--password-file", "",
         [](Given& a, const std::string& v) -> std::optional<std::string> {
             // A repeated --password-file overwrites the earlier one, so the last wins.
             a.passwordFile = v;
             return std::nullopt;
         }},
        {"--recipient", "-r",
         [](Given& a, const std::string& v) -> std::optional<std::string> {
             a.recipients.push_back(v);
             return std::nullopt;
         }},
        {"--recipients-file", "-R",
         [](Given& a, const std::string& v) -> std::optional<std::string> {
             a.recipientsFiles.emplace_back(v);
             return std::nullopt;
         }},
        {"--identity", "-i",
         [](Given& a, const std::string& v) -> std::optional<std::string> {
             a.identityFiles.emplace_back(v);
             return std::nullopt;
         }},
        {"--into", "",
         [](Given& a, const std::string& v) -> std::optional<std::string> {
             // --into and --extract refuse an empty value such as "--into=", while --password-file
             // accepts one.
             if (v.empty()) {
                 return "после --into нужно указать папку";
             }
             a.into = v;
             return std::nullopt;
         }},
        {"--extract", "",
         [](Given& a, const std::string& v) -> std::optional<std::string> {
             if (v.empty()) {
                 return "после --extract нужно указать новую папку";
             }
             a.extract = v;
             return std::nullopt;
         }},
        {"--work-factor", "",
         [](Given& a, const std::string& v) -> std::optional<std::string> {
             // A bad value also resets the field to nullopt, but the error returned ends the parse
             // anyway.
             a.workFactor = ParseWorkFactor(v);
             if (!a.workFactor) {
                 return "после --work-factor нужно число от " +
                        std::to_string(CryptMod::MinWorkFactor) + " до " +
                        std::to_string(CryptMod::MaxWorkFactor);
             }
             return std::nullopt;
         }},
    };
    return options;
}

// Options that only make sense together, checked once everything has been read.
std::optional<std::string> CheckCombination(const Given& a) {
    // Gathers everything that belongs only to the age format. For workFactor, only its presence
    // counts, not its value.
    const bool ageDetails =
        a.armor || !a.recipients.empty() || !a.recipientsFiles.empty() || a.workFactor;
    const bool toRecipients = !a.recipients.empty() || !a.recipientsFiles.empty();
    switch (a.command) {
    case Command::Encrypt:
        // Both format flags together are refused even though the two could not otherwise conflict
        // in the job.
        if (a.age && a.digits) {
            return "--age и --digits выбирают разные форматы: укажите только один";
        }
        if (ageDetails && a.digits) {
            return "--armor, --recipient, --recipients-file и --work-factor относятся к формату "
                   "age: уберите --digits";
        }
        if (!a.identityFiles.empty()) {
            return "--identity нужен только для расшифровки";
        }
        if (a.protect) {
            return "--protect нужен только для keygen";
        }
        // The work factor only strengthens a password, and encrypting to recipients uses none.
        if (toRecipients && a.workFactor) {
            return "--work-factor задает стойкость пароля, а при шифровании для получателей "
                   "пароль не используется";
        }
        if (toRecipients && a.passwordFile) {
            return "при шифровании для получателей пароль не нужен: уберите --password-file";
        }
        break;
    case Command::Decrypt:
        // The format of the input is detected, so every encryption-only format option is refused
        // for decrypt, even --age.
        if (a.age || a.digits || ageDetails) {
            return "формат расшифровываемого файла определяется сам: --age, --digits, --armor, "
                   "--recipient, --recipients-file и --work-factor нужны только при шифровании";
        }
        if (a.protect) {
            return "--protect нужен только для keygen";
        }
        break;
    case Command::Keygen:
        // Keygen takes none of the file-job options, so --force, --into and --extract are all
        // refused.
        if (a.age || a.digits || ageDetails || a.force || !a.identityFiles.empty() || a.into ||
            a.extract) {
            return "keygen принимает только имя файла для нового ключа и --protect";
        }
        // A password file is accepted for keygen only when it protects the new key.
        if (a.passwordFile && !a.protect) {
            return "пароль нужен keygen только с --protect: добавьте --protect или уберите "
                   "--password-file";
        }
        break;
    // Help and Version never reach here, because they return through Only during the scan.
    default:
        break;
    }
    return std::nullopt;
}

// The one place the command line becomes the engine's job, for every way of running.
Arguments ArgumentsOf(const Given& given) {
    Arguments arguments;
    arguments.command = given.command;
    arguments.protect = given.protect;
    // Keygen fills only keyFile and passwordFile; the rest of the job keeps its defaults.
    if (given.command == Command::Keygen) {
        arguments.keyFile = given.target;
        arguments.job.passwordFile = given.passwordFile;
        return arguments;
    }
    CryptMod::Job& job = arguments.job;
    job.operation = given.command == Command::Encrypt ? CryptMod::Operation::Encrypt
                                                      : CryptMod::Operation::Decrypt;
    // Batch mode passes the list of sources and the folder. Otherwise a one-element source list
    // and a target are passed, never both.
    if (given.into) {
        job.sources = given.sources;
        job.into = given.into;
    } else {
        job.sources = {given.source};
        job.target = given.target;
    }
    // The folder to unpack into was already placed in given.target by ParseArguments, so only the
    // flag is needed here.
    job.unpack = given.extract.has_value();
    // Age is chosen unless --digits was given; --age changes nothing here.
    job.format = given.digits ? CryptMod::FileFormat::DigitLines : CryptMod::FileFormat::Age;
    job.armor = given.armor;
    job.workFactor = given.workFactor.value_or(CryptMod::DefaultWorkFactor);
    job.recipients = given.recipients;
    job.recipientsFiles = given.recipientsFiles;
    job.identityFiles = given.identityFiles;
    job.passwordFile = given.passwordFile;
    job.existing =
        given.force ? CryptMod::ExistingResults::Replace : CryptMod::ExistingResults::Refuse;
    // Tells the job that "-" in any of its paths means a standard stream.
    job.dashIsStandardStream = true;
    return arguments;
}

} // namespace

ParseResult ParseArguments(const std::vector<std::string>& args) {
    Given result;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty word and a lone "-" are positional. So is everything after "--", so a file
        // called "-x" can be given as "-- -x".
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Returns at the first --help, so options after it are not checked. A bad option before it
        // has already returned its error.
        if (arg == "--help" || arg == "-h") {
            return Only(Command::Help);
        }
        if (arg == "--version") {
            return Only(Command::Version);
        }
        if (arg == "--force" || arg == "-f") {
            result.force = true;
            continue;
        }
        if (arg == "--age") {
            result.age = true;
            continue;
        }
        if (arg == "--digits") {
            result.digits = true;
            continue;
        }
        if (arg == "--armor" || arg == "-a") {
            result.armor = true;
            continue;
        }
        if (arg == "--protect") {
            result.protect = true;
            continue;
        }
        const ValueOption* matched = nullptr;
        std::optional<std::string> value;
        for (const ValueOption& option : ValueOptions()) {
            const std::string withValue = std::string(option.name) + "=";
            // The exact long or short name takes the next word as its value.
            if (arg == option.name || (!option.shortName.empty() && arg == option.shortName)) {
                if (i + 1 >= args.size()) {
                    return Error("после " + std::string(option.name) + " нужно указать значение");
                }
                matched = &option;
                // The pre-increment consumes the value word, which may itself begin with "-". For
                // example, "-R -" gives "-".
                value = args[++i];
            } else if (arg.starts_with(withValue)) {
                matched = &option;
                value = arg.substr(withValue.size());
            }
            if (matched != nullptr) {
                break;
            }
        }
        if (matched != nullptr) {
            // take may refuse the value, as --work-factor=abc is refused.
            if (auto error = matched->take(result, *value)) {
                return Error(*error);
            }
        } else if (arg.starts_with("--password") || arg.starts_with("--passphrase")) {
            return Error("пароль не передается в командной строке: используйте --password-file "
                         "или переменную VELMORA_PASSWORD");
        } else {
            // Only the option's name: what follows "=" may be a secret typed by mistake.
            return Error("неизвестный параметр " +
                         CryptMod::ShownText(arg.substr(0, arg.find('='))));
        }
    }
    if (positional.empty()) {
        return Error("не указана команда (encrypt, decrypt или keygen)");
    }
    // positional is not empty here, so subtracting one cannot wrap; files counts the words after
    // the command.
    const std::size_t files = positional.size() - 1;
    if (positional[0] == "encrypt") {
        result.command = Command::Encrypt;
    } else if (positional[0] == "decrypt") {
        result.command = Command::Decrypt;
    } else if (positional[0] == "keygen") {
        result.command = Command::Keygen;
    } else {
        return Error("неизвестная команда " + CryptMod::ShownText(positional[0]));
    }
    if (result.command == Command::Keygen) {
        if (files != 1) {
            return Error("после keygen нужно указать один файл для нового ключа");
        }
        if (positional[1].empty()) {
            return Error("имя файла не может быть пустым");
        }
        // With keygen, "-" would send the new secret key to standard output, so it is refused.
        if (positional[1] == "-") {
            return Error("секретный ключ записывается только в файл, не в стандартный вывод");
        }
        result.target = positional[1];
    } else if (result.into) {
        if (result.extract) {
            return Error("--extract распаковывает один файл: с --into его указать нельзя");
        }
        if (files < 1) {
            return Error("перед --into нужно указать хотя бы один файл-источник");
        }
        for (std::size_t i = 1; i < positional.size(); ++i) {
            if (positional[i].empty()) {
                return Error("имя файла не может быть пустым");
            }
            // Standard input cannot be one of several sources, so "-" is refused here.
            if (positional[i] == "-") {
                return Error("стандартный ввод не может быть одним из нескольких источников: "
                             "с --into указываются только файлы");
            }
            result.sources.emplace_back(positional[i]);
        }
    } else if (result.extract) {
        // Encrypt reaches this point only without --into, since the --into branch comes first.
        if (result.command != Command::Decrypt) {
            return Error("--extract нужен только для расшифровки");
        }
        if (files != 1) {
            return Error("с --extract нужно указать один файл-источник, а папку для "
                         "распаковки — после --extract");
        }
        if (positional[1].empty()) {
            return Error("имя файла не может быть пустым");
        }
        result.source = positional[1];
        // The folder to unpack into stands in the target slot; ArgumentsOf sets only the unpack
        // flag from --extract.
        result.target = *result.extract;
    } else {
        // With an error_code, std::filesystem::is_directory reports a failure through ec instead
        // of throwing. A path that cannot be examined is then treated as a plain file.
        std::error_code ec;
        // A folder to encrypt: its archive goes beside it by default. Only the age format
        // holds one, which the job's checks tell.
        if (result.command == Command::Encrypt && files >= 1 && files <= 2 &&
            !positional[1].empty() && positional[1] != "-" &&
            std::filesystem::is_directory(positional[1], ec)) {
            result.source = positional[1];
            result.target = files == 2 ? std::filesystem::path(positional[2])
                                       : CryptMod::EncryptedName(result.source,
                                                                 CryptMod::FileFormat::Age, true);
            // Guards against EncryptedName returning an empty path.
            if (result.target.empty()) {
                return Error("имя файла не может быть пустым");
            }
        } else {
            // Every other shape needs exactly two files. "encrypt notes.txt" and "encrypt dir a b"
            // both end here with the count error.
            if (files != 2) {
                return Error("нужно указать файл-источник и файл-приемник");
            }
            if (positional[1].empty() || positional[2].empty()) {
                return Error("имя файла не может быть пустым");
            }
            result.source = positional[1];
            result.target = positional[2];
        }
    }
    // Runs after the shape checks, so a wrong file count is reported before a bad option mix.
    if (auto error = CheckCombination(result)) {
        return Error(*error);
    }
    // Standard input is read once: by the source, the password file or one key file.
    const auto dashes =
        std::count(result.identityFiles.begin(), result.identityFiles.end(), "-") +
        std::count(result.recipientsFiles.begin(), result.recipientsFiles.end(), "-") +
        (result.passwordFile && *result.passwordFile == "-" ? 1 : 0);
    // A source of "-" with any "-" key or password file is refused. With --into the source is
    // never "-", because that branch refuses it.
    if (result.source == "-" && dashes > 0) {
        return Error("стандартный ввод не может дать и данные, и пароль или ключи: укажите для "
                     "--password-file, --identity и --recipients-file файл");
    }
    // Even when the source is a file, only one key or password file may be standard input.
    if (dashes > 1) {
        return Error("стандартный ввод читается только один раз: \"-\" можно указать только "
                     "для одного файла пароля или ключей");
    }
    return ParseResult{ArgumentsOf(result), {}};
}

// Rebuilt on every call; the one number spliced in is CryptMod::LongestPassword.
std::string UsageText() {
    return "Использование:\n"
           "  velmora-cli encrypt ИСТОЧНИК ПРИЕМНИК [--armor] [--force]\n"
           "              [--password-file ФАЙЛ] [--work-factor N]\n"
           "  velmora-cli encrypt ИСТОЧНИК ПРИЕМНИК [--armor] [--force]\n"
           "              (--recipient КЛЮЧ | --recipients-file ФАЙЛ)...\n"
           "  velmora-cli encrypt ИСТОЧНИК ПРИЕМНИК --digits [--force]\n"
           "              [--password-file ФАЙЛ]\n"
           "  velmora-cli decrypt ИСТОЧНИК ПРИЕМНИК [--force] [--password-file ФАЙЛ]\n"
           "  velmora-cli decrypt ИСТОЧНИК ПРИЕМНИК [--force] --identity ФАЙЛ...\n"
           "              [--password-file ФАЙЛ]\n"
           "  velmora-cli encrypt ИСТОЧНИК... --into ПАПКА [параметры шифрования]\n"
           "  velmora-cli decrypt ИСТОЧНИК... --into ПАПКА [параметры расшифровки]\n"
           "  velmora-cli encrypt ПАПКА [ПРИЕМНИК] [параметры age]\n"
           "  velmora-cli decrypt ИСТОЧНИК --extract НОВАЯ_ПАПКА [параметры расшифровки]\n"
           "  velmora-cli keygen ФАЙЛ [--protect [--password-file ФАЙЛ]]\n"
           "  velmora-cli --help | --version\n"
           "\n"
           "encrypt  зашифровать ИСТОЧНИК в файл ПРИЕМНИК (в формате age, с --digits\n"
           "         в текстовом формате)\n"
           "decrypt  расшифровать ИСТОЧНИК в файл ПРИЕМНИК; формат файла (age или\n"
           "         текстовый) определяется сам\n"
           "keygen   создать новый ключ age в ФАЙЛЕ (только для владельца) и вывести\n"
           "         его открытую часть age1...; с --protect файл ключа шифруется\n"
           "         паролем (как age-keygen | age -p), пароль запрашивается дважды\n"
           "\n"
           "  --force                  заменить существующий файл-приемник\n"
           "  --into ПАПКА             каждый ИСТОЧНИК отдельно, результат в ПАПКУ под\n"
           "                           его именем (.age, с --digits .txt добавляется,\n"
           "                           при расшифровке убирается); строка о каждой ошибке,\n"
           "                           итог в конце, код 1, если не удался хоть один\n"
           "  --extract НОВАЯ_ПАПКА    распаковать расшифрованный архив tar в новую\n"
           "                           папку; упакованная папка (все записи в одной\n"
           "                           папке) не вкладывается второй раз: ее содержимое\n"
           "                           попадает прямо в НОВУЮ_ПАПКУ; записи за ее\n"
           "                           пределы, ссылки наружу, устройства отвергаются,\n"
           "                           и тогда не остается ничего\n"
           "  --password-file ФАЙЛ     взять пароль из первой строки ФАЙЛА (UTF-8;\n"
           "                           \"-\" — стандартный ввод, как и для -i и -R)\n"
           "  --age                    записать файл в формате age (так и по умолчанию)\n"
           "  --digits                 записать файл в текстовом формате (слабая защита,\n"
           "                           только для обмена с прежними версиями программы)\n"
           "  -a, --armor              age в текстовом виде (BEGIN AGE ENCRYPTED FILE)\n"
           "  -r, --recipient КЛЮЧ     зашифровать для владельца ключа вместо пароля:\n"
           "                           age1... или открытый ключ SSH (\"ssh-ed25519\n"
           "                           AAAA...\" или \"ssh-rsa AAAA...\"); можно указать\n"
           "                           несколько раз\n"
           "  -R, --recipients-file ФАЙЛ  такие ключи по одному в строке (# комментарии;\n"
           "                           подходят файлы .pub и строки authorized_keys\n"
           "                           без параметров перед ключом)\n"
           "  --work-factor N          стойкость пароля в формате age: scrypt с 2^N\n"
           "                           (от 1 до 22, по умолчанию 18)\n"
           "  -i, --identity ФАЙЛ      расшифровать секретным ключом из ФАЙЛА:\n"
           "                           AGE-SECRET-KEY-1... (от keygen или age-keygen),\n"
           "                           такой файл, зашифрованный паролем (keygen --protect,\n"
           "                           age -p), или закрытый ключ SSH (ssh-ed25519,\n"
           "                           ssh-rsa); пароль защищенного ключа берется из\n"
           "                           --password-file или VELMORA_PASSWORD, иначе\n"
           "                           запрашивается в терминале\n"
           "  --protect                keygen: зашифровать файл нового ключа паролем\n"
           "\n"
           "Какой формат выбрать. Формат age (по умолчанию) — современное проверенное\n"
           "шифрование: без пароля или ключа файл не прочесть, любое изменение файла\n"
           "обнаруживается. Такие файлы открывает и программа age на любой системе:\n"
           "  age -d -o ФАЙЛ ФАЙЛ.age        (с паролем)\n"
           "  age -d -i КЛЮЧ -o ФАЙЛ ФАЙЛ.age (с ключом)\n"
           "Текстовый формат (--digits, строки из цифр 0 и 1) защищает очень слабо:\n"
           "пароль восстанавливается по нескольким известным байтам файла. Используйте\n"
           "его только для обмена с прежними версиями программы.\n"
           "\n"
           "Папка как ИСТОЧНИК упаковывается в архив tar и шифруется в один\n"
           "файл ПАПКА.tar.age рядом с ней или в ПРИЕМНИК (его открывает и\n"
           "age -d ... | tar -x).\n"
           "\n"
           "ИСТОЧНИК \"-\" читается со стандартного ввода, ПРИЕМНИК \"-\" пишется\n"
           "в стандартный вывод (в терминал файл age выводится только с --armor).\n"
           "Обычный файл-приемник записывается во временный файл рядом с ним\n"
           "и занимает свое место только после успешного завершения. В канал (FIFO)\n"
           "или устройство (например, /dev/null) результат пишется прямо, без --force:\n"
           "заменить их целиком нельзя, и при ошибке там может остаться часть\n"
           "результата. Сокеты и папки не принимаются.\n"
           "\n"
           "Ключи модулей age (age1ИМЯ1..., AGE-PLUGIN-ИМЯ-1...) нужны модулю\n"
           "age-plugin-ИМЯ; модули эта программа не запускает.\n"
           "\n"
           "Пароль берется из --password-file, иначе из переменной окружения\n"
           "VELMORA_PASSWORD, иначе запрашивается в терминале без отображения.\n"
           "В командной строке пароль не передается. Для текстового формата\n"
           "символы пароля должны быть в кодировке Windows-1251; для age подходит\n"
           "любой текст.\n"
           "\n"
           "Пароль длиннее " +
           std::to_string(CryptMod::LongestPassword) +
           " байт не принимается.\n"
           "\n"
           "Коды выхода: 0 успех, 1 ошибка, 2 неверный вызов, 128 + номер сигнала\n"
           "после прерывания (130 после Ctrl-C, 143 после SIGTERM).\n";
}

} // namespace cli
