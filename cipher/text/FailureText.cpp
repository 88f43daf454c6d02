/*
 * Turns a Failure record into the Russian text the user sees. Describe maps each Cause to one or
 * more sentences, filling in the failure's path, other path, error number, position or text as
 * that cause needs. Small helpers keep shared wording in one place: the quoted name, the system
 * reason from DescribeError, long numbers cut short, and phrases used by both packing and
 * unpacking. RunFailureMessage wraps the description in a heading and paragraph breaks, while
 * RunFailureLine gives a single line. Both add CheckPasswordAdvice only for the three decoding
 * causes, and never when encrypting.
 */
#include "cipher/text/FailureText.h"

#include "cipher/jobs/PasswordRules.h"

#include "cipher/age/AgeFormat.h"
#include "cipher/age/Identities.h"
#include "cipher/age/OpensshKeyFile.h"
#include "cipher/archive/EntryCheck.h"
#include "cipher/text/ErrorText.h"
#include "cipher/text/ShownName.h"

namespace CryptMod {
namespace {

// Every path in these messages goes through here, so QuotedName alone decides how names are shown.
std::string Quoted(const std::filesystem::path& path) {
    return QuotedName(path);
}

// Builds the common shape of a lead phrase, the quoted path, a colon, the system reason and a
// period. For example, OpenSource with ENOENT gives the cannot-open-source phrase, the quoted
// path, and then DescribeError's text for a missing file.
std::string WithReason(std::string what, const Failure& failure) {
    return what + " " + Quoted(failure.path) + ": " + CryptMod::DescribeError(failure.error) + ".";
}

// A number as the file wrote it; a very long one by its beginning and length.
std::string AsWritten(const std::string& digits) {
    // Up to this many characters are shown whole.
    constexpr std::size_t Shown = 20;
    if (digits.size() <= Shown) {
        return ShownText(digits);
    }
    // A 25-character value keeps its first 20 characters, then the ellipsis and the total 25, so a
    // huge number from a damaged file cannot flood the message.
    return ShownText(digits.substr(0, Shown)) + "…, всего знаков: " + std::to_string(digits.size());
}

// A name of an archive over the system's limit, and that limit: the same words for the
// archive refused on unpacking and the folder refused on packing.
std::string TooLongName(const std::string& name) {
    // The number printed is archive::LongestEntryName itself, so the message follows that
    // constant; the name is passed through ShownText.
    return "имя длиннее " + std::to_string(archive::LongestEntryName) + " байт («" +
           ShownText(name) + "»), а файлов и папок с такими длинными именами система не создает";
}

// A link that climbs after it went down, and why it is refused: on unpacking and on
// packing alike.
constexpr std::string_view ClimbsBack =
    "которая поднимается («..») после спуска во вложенную папку";
// Only pasted into sentences. ArchiveLinkClimbsBack and FolderLinkClimbsBack join ClimbsBack and
// this risk phrase in different orders around their own endings.
constexpr std::string_view ClimbsBackRisk =
    "через другую ссылку такая ссылка могла бы вывести за пределы папки";

// Shared by recipients and identities. The plugin name from failure.text goes through ShownText
// and gets the age-plugin- prefix, so a name foo is shown as age-plugin-foo.
std::string PluginNeeded(const std::string& name) {
    return "для него нужен модуль age-plugin-" + ShownText(name) +
           ", а модулей age эта программа не запускает";
}

} // namespace

// Returns only the reason, in lowercase and without a final period, because Describe places it
// after a recipient-number or file-and-line prefix and adds the period itself. RecipientNotKey,
// and any cause not listed here, falls to the default not-an-age-key reason.
std::string RecipientFault(const Failure& failure) {
    switch (failure.cause) {
    case Cause::RecipientSecretKey:
        return "это секретный ключ, а нужен открытый (age1...); секретный ключ никому не "
               "передают";
    case Cause::RecipientLowOrder:
        return "этот открытый ключ age недопустим: точка малого порядка (low order point), "
               "общий секрет с ней получить нельзя";
    case Cause::RecipientPlugin:
        return "это открытый ключ не для этой программы: " + PluginNeeded(failure.text);
    case Cause::RecipientSshKey:
        return "открытый ключ SSH в этой строке поврежден";
    case Cause::RecipientSshType:
        // failure.text holds the SSH key type named on the line; it is shown through ShownText.
        return "ключи SSH типа «" + ShownText(failure.text) +
               "» формат age не поддерживает, только ssh-ed25519 и ssh-rsa";
    case Cause::RecipientRsaSize:
        // failure.text holds the bit length as text, so the number is shown as given, not
        // formatted here.
        return "ключ ssh-rsa длиной " + ShownText(failure.text) +
               " бит слишком короток, формат age требует не меньше 2048";
    case Cause::RecipientSshPrivateKey:
        return "это закрытый ключ SSH, а нужен открытый (строка из файла .pub: ssh-ed25519 "
               "AAAA... или ssh-rsa AAAA...); закрытый ключ никому не передают";
    case Cause::RecipientSshOptions:
        return "строка authorized_keys с параметрами перед ключом (from=\"...\", command=\"...\" "
               "и т. п.) не принимается: оставьте в строке только тип ключа, сам ключ и "
               "комментарий";
    default:
        return "это не открытый ключ age (age1...)";
    }
}

// These three causes mean the data did not decode. They are the only causes for which
// RunFailureMessage and RunFailureLine add CheckPasswordAdvice.
bool IsDecodingFailure(Cause cause) {
    return cause == Cause::NotDigitLine || cause == Cause::WrongPassword ||
           cause == Cause::EmptyPassword;
}

// Each case builds its complete text only from the fields that cause uses; the other fields are
// ignored. The switch has no default, so a Cause value without a case falls through to the generic
// text after it.
std::string Describe(const Failure& failure) {
    switch (failure.cause) {
    case Cause::OpenSource:
        return WithReason("Не удается открыть файл-источник", failure);
    case Cause::ReadSource:
        return WithReason("Ошибка чтения файла-источника", failure);
    case Cause::SourceIsDir:
        return "Файл-источник " + Quoted(failure.path) + " — это папка, а не файл.";
    case Cause::FolderNeedsAge:
        return "Папка " + Quoted(failure.path) +
               " шифруется только в формате age: текстовый формат хранит лишь отдельный файл.";
    case Cause::CreateTarget:
        return WithReason("Не удается создать файл-приемник", failure);
    case Cause::WriteTarget:
        return WithReason("Ошибка записи файла-приемника", failure);
    case Cause::SaveTarget:
        return WithReason("Не удается сохранить файл-приемник", failure);
    case Cause::TargetIsDir:
        return "Файл-приемник " + Quoted(failure.path) + " — это папка, а не файл.";
    case Cause::TargetNotAFile:
        return "Файл-приемник " + Quoted(failure.path) +
               " — это не обычный файл, не канал и не устройство (например, сокет): записать в "
               "него результат нельзя.";
    case Cause::TargetExists:
        return "Файл-приемник " + Quoted(failure.path) + " уже существует.";
    case Cause::TargetAppeared:
        return "Файл-приемник " + Quoted(failure.path) +
               " уже существует: он появился во время работы, и заменять его без разрешения "
               "нельзя. Результат не сохранен.";
    case Cause::BinaryToTerminal:
        return "Файл-приемник " + Quoted(failure.path) +
               " — это терминал: двоичный файл age туда не выводится. Выберите текстовую "
               "оболочку age или обычный файл.";
    case Cause::SameFile:
        return "Файл-источник и файл-приемник — это один и тот же файл " + Quoted(failure.path) +
               ". Укажите для результата другой файл.";
    case Cause::TargetIsKeyFile:
        return "Файл-приемник " + Quoted(failure.path) +
               " — это файл пароля или ключа, нужный для этой же операции. Укажите для "
               "результата другой файл.";
    case Cause::DanglingTarget:
        return "Файл-приемник " + Quoted(failure.path) +
               " — это символическая ссылка на несуществующий файл: записывать через нее "
               "результат нельзя. Удалите ссылку или укажите другой файл.";
    case Cause::SourceIsKeyFile:
        return "Файл " + Quoted(failure.path) +
               " — это файл-источник: пароль и ключи не читаются из того же файла, что и "
               "данные. Укажите для них другой файл.";
    case Cause::InputClosed:
        return "Стандартный ввод закрыт: прочитать из него ничего нельзя.";
    case Cause::OutputClosed:
        return "Стандартный вывод закрыт: записать в него ничего нельзя.";
    case Cause::TruncatedLine:
        // position is the line number at which the file stops partway through.
        return "Файл " + Quoted(failure.path) + " обрывается посреди строки " +
               std::to_string(failure.position) + ": возможно, он записан не полностью.";
    case Cause::SourceChanged:
        return "Файл-источник " + Quoted(failure.path) +
               " стал короче, пока его читали: результат не сохранен.";
    case Cause::DuplicateTarget:
        // failure.other is the first source and failure.path the second; failure.text is the
        // result name both would produce.
        return "Файлы-источники " + Quoted(failure.other) + " и " + Quoted(failure.path) +
               " дали бы один и тот же результат «" + ShownText(failure.text) +
               "». Переименуйте один из них или обработайте их отдельно.";
    case Cause::TargetIsSource:
        // Here path names the result and other names the source it would replace.
        return "Результат " + Quoted(failure.path) + " заменил бы файл-источник " +
               Quoted(failure.other) + " этой же операции. Укажите для результатов другую папку.";
    case Cause::InputTwice:
        return "Поток " + Quoted(failure.path) +
               " читается только один раз, а указан в этой операции дважды.";
    case Cause::IntoMissing:
        // This case and the next few start in lowercase, unlike the file cases above.
        return "папки " + Quoted(failure.path) + " нет: создайте ее или укажите другую.";
    case Cause::IntoNotFolder:
        return Quoted(failure.path) +
               " — не папка: после --into указывается папка для результатов.";
    case Cause::IntoUnreachable:
        return "папка " + Quoted(failure.path) + " недоступна: " + DescribeError(failure.error) +
               ".";
    case Cause::UnpackFolderExists:
        return "папка " + Quoted(failure.path) +
               " уже существует: архив распаковывается только в новую папку.";
    case Cause::PasswordTooLong:
        // The limit shown is LongestPassword, so the text follows that constant.
        return "пароль длиннее " + std::to_string(LongestPassword) +
               " байт не принимается: укажите более короткий пароль.";
    case Cause::PasswordFileOpen:
    case Cause::PasswordFileRead:
        // Open and read share one sentence shape and differ only in the verb. A path of "-" is
        // named in words as standard input instead of quoted; for example, reading "-" with EIO
        // prints the read phrase, the standard-input words, then the device input-output reason.
        return std::string(failure.cause == Cause::PasswordFileOpen
                               ? "Не удается открыть файл пароля "
                               : "Не удается прочитать файл пароля ") +
               (failure.path == "-" ? std::string("стандартного ввода") : Quoted(failure.path)) +
               ": " + DescribeError(failure.error) + ".";
    case Cause::PasswordNul:
        return "пароль содержит нулевой символ: такой пароль не принимается.";
    case Cause::EmptyPassword:
        return "Пароль не задан.";
    case Cause::PasswordChar:
        // position is the place of the rejected character within the password.
        return "Символ пароля в позиции " + std::to_string(failure.position) +
               " недопустим: его нет в кодировке Windows-1251. Используйте русские или "
               "латинские буквы, цифры и обычные знаки.";
    case Cause::NotDigitLine:
        // position is the line of the text file that is not a line of 7 to 9 zeros and ones.
        return "Строка " + std::to_string(failure.position) +
               " не является строкой из 7–9 цифр «0» и «1»: возможно, это не "
               "зашифрованный файл.";
    case Cause::WrongPassword:
        return "Строка " + std::to_string(failure.position) + " не расшифровывается этим паролем.";
    case Cause::AgeRecipient:
        return "Получатель " + std::to_string(failure.position) +
               " не является открытым ключом age (строкой «age1…»).";
    case Cause::AgeWorkFactorRange:
        // Both bounds are printed from MinWorkFactor and MaxWorkFactor, so the range shown follows
        // them.
        return "Показатель сложности пароля (scrypt) должен быть от " +
               std::to_string(MinWorkFactor) + " до " + std::to_string(MaxWorkFactor) + ".";
    case Cause::AgeScryptFailed:
        return "Не хватает памяти для вычисления ключа из пароля (scrypt).";
    case Cause::AgeCipherFailed:
        return "Библиотека шифрования (OpenSSL) не смогла обработать данные: вероятно, не "
               "хватает памяти.";
    case Cause::RecipientSecretKey:
    case Cause::RecipientNotKey:
    case Cause::RecipientLowOrder:
    case Cause::RecipientPlugin:
    case Cause::RecipientSshKey:
    case Cause::RecipientSshType:
    case Cause::RecipientRsaSize:
    case Cause::RecipientSshPrivateKey:
    case Cause::RecipientSshOptions:
        // With an empty path, the recipient is named by its position alone. With a path, position
        // is read as the line number within that recipients file, and RecipientFault supplies the
        // reason in both forms.
        if (failure.path.empty()) {
            return "Получатель " + std::to_string(failure.position) + ": " +
                   RecipientFault(failure) + ".";
        }
        return "Файл получателей " + Quoted(failure.path) + ", строка " +
               std::to_string(failure.position) + ": " + RecipientFault(failure) + ".";
    case Cause::RecipientsFileOpen:
        return WithReason("Не удается открыть файл получателей", failure);
    case Cause::RecipientsFileRead:
        return WithReason("Не удается прочитать файл получателей", failure);
    case Cause::RecipientsFileTooLarge:
        return "Файл получателей " + Quoted(failure.path) + " слишком велик для списка ключей.";
    case Cause::RecipientsFileEmpty:
        return "В файле получателей " + Quoted(failure.path) + " нет ни одного ключа.";
    case Cause::KeyFileExists:
        return "Файл " + Quoted(failure.path) + " уже существует: новый ключ в него не записан.";
    case Cause::KeyFileCreate:
        return WithReason("Не удается создать файл ключа", failure);
    case Cause::KeyFileWrite:
        return WithReason("Не удается записать файл ключа", failure);
    case Cause::KeyNotShown:
        // The system reason comes before the path here, because the sentence ends by reporting
        // that the key file was deleted.
        return "Не удается вывести открытый ключ: " + CryptMod::DescribeError(failure.error) +
               ". Файл ключа " + Quoted(failure.path) + " удален.";
    case Cause::IdentityFile:
        return WithReason("Не удается прочитать файл ключа", failure);
    case Cause::IdentityFormat:
        // A position of 0 means no line is singled out, so the message says the file holds no age
        // keys at all. Any other value names the offending line.
        if (failure.position == 0) {
            return "Файл ключа " + Quoted(failure.path) +
                   " не содержит ключей age (строк «AGE-SECRET-KEY-1…»).";
        }
        return "Строка " + std::to_string(failure.position) + " файла ключа " +
               Quoted(failure.path) + " не является ключом age (строкой «AGE-SECRET-KEY-1…»).";
    case Cause::IdentityPlugin:
        return "Строка " + std::to_string(failure.position) + " файла ключа " +
               Quoted(failure.path) +
               " — ключ не для этой программы: " + PluginNeeded(failure.text) + ".";
    case Cause::IdentityPassphraseWrong:
        return "Неверный пароль файла ключа " + Quoted(failure.path) + ": ключ не прочитан.";
    case Cause::IdentityProtectedDamaged:
        return "Файл ключа " + Quoted(failure.path) +
               " — файл age, но не файл ключей, зашифрованный паролем, или он поврежден.";
    case Cause::IdentitySshKey:
        return "Файл ключа " + Quoted(failure.path) +
               " похож на закрытый ключ SSH, но прочитать его не удается: он поврежден или "
               "записан в неизвестном виде.";
    case Cause::IdentitySshType:
        return "Файл ключа " + Quoted(failure.path) + " — закрытый ключ SSH типа «" +
               ShownText(failure.text) +
               "», а формат age поддерживает только ssh-ed25519 и ssh-rsa.";
    case Cause::IdentitySshCipher:
        return "Закрытый ключ SSH " + Quoted(failure.path) + " защищен паролем с шифром «" +
               ShownText(failure.text) +
               "», а эта программа читает только ключи, зашифрованные AES или 3DES. Смените "
               "шифр: ssh-keygen -p -Z aes256-ctr -f ФАЙЛ.";
    case Cause::IdentitySshRounds:
        // The rounds count is shown through AsWritten because it is the number as the key file
        // wrote it; a 25-digit count shows 20 digits and the length.
        return "Закрытый ключ SSH " + Quoted(failure.path) + " требует " + AsWritten(failure.text) +
               " раундов bcrypt для проверки пароля, а эта программа принимает не больше " +
               std::to_string(age::MaxBcryptRounds) +
               " (ssh-keygen по умолчанию пишет 16): проверка длилась бы слишком долго. Ключ не "
               "прочитан.";
    case Cause::IdentitySshPrivateDamaged:
        return "Файл ключа " + Quoted(failure.path) +
               " — закрытый ключ SSH, но его секретная часть повреждена или не соответствует "
               "открытой: ключ не прочитан.";
    case Cause::IdentityFileTooLarge:
        // Integer division prints the limit in whole MiB, rounded down: a limit of 3 MiB and 100
        // bytes would print as 3.
        return "Файл ключа " + Quoted(failure.path) + " больше " +
               std::to_string(age::MaxIdentityFileSize / (1024 * 1024)) +
               " МиБ: файлов ключей такого размера не бывает, он не прочитан.";
    case Cause::NotAgeFile:
        return "Файл " + Quoted(failure.path) +
               " не записан в формате age, поэтому ключ age к нему не подходит.";
    case Cause::AgeVersion:
        // VersionLine is wrapped in std::string so the literal before it can be joined with
        // operator+.
        return "Файл записан в другой версии формата age: эта программа читает только " +
               std::string(age::VersionLine) + ".";
    case Cause::AgeHeader:
        return "Заголовок файла age поврежден: его строки нарушают правила формата.";
    case Cause::AgeHeaderBase64:
        return "Заголовок файла age поврежден: недопустимая запись base64.";
    case Cause::AgeHeaderCut:
        return "Файл age обрывается в заголовке: возможно, он записан не полностью.";
    case Cause::AgeHeaderTooLarge:
        // The same rounding down to whole MiB applies to MaxHeaderSize.
        return "Заголовок файла age больше " + std::to_string(age::MaxHeaderSize / (1024 * 1024)) +
               " МиБ: такой большой заголовок эта программа не читает, файл не расшифрован.";
    case Cause::AgeScryptNotAlone:
        return "Заголовок файла age недопустим: запись пароля (scrypt) в нем не единственная.";
    case Cause::AgeWorkFactor:
        return "Показатель сложности пароля в файле age слишком велик (" +
               (failure.text.empty() ? std::to_string(failure.position) : AsWritten(failure.text)) +
               ", допускается не больше " + std::to_string(MaxWorkFactor) +
               "): проверка пароля заняла бы слишком много времени и памяти, файл не "
               "расшифрован.";
    case Cause::AgeZeroSecret:
        return "Заголовок файла age недопустим: открытый ключ отправителя в записи " +
               (failure.text.empty() ? std::string("X25519") : ShownText(failure.text)) +
               " — точка малого порядка (low order point), общий секрет с ним нулевой.";
    case Cause::AgeHeaderMac:
        return "Заголовок файла age поврежден: его код проверки (MAC) не совпадает.";
    case Cause::AgeWrongKey:
        return "Неверный пароль или ключ: файл не расшифрован.";
    case Cause::AgeNeedsIdentity:
        return "Файл age зашифрован не паролем, а для открытых ключей: для расшифровки "
               "нужен файл ключа (строка «AGE-SECRET-KEY-1…»).";
    case Cause::AgeNeedsPassphrase:
        return "Файл age зашифрован паролем, а не для ключа: для расшифровки нужен пароль.";
    case Cause::AgeNonceCut:
        return "Файл age обрывается после заголовка: из 16 байт случайного начального значения "
               "(nonce) зашифрованных данных в нем " +
               (failure.position == 0 ? std::string("нет ни одного")
                                      : "только " + std::to_string(failure.position)) +
               ", файл записан не полностью.";
    case Cause::AgePayloadCut:
        return "Файл age обрывается сразу после заголовка: зашифрованных данных в нем нет, "
               "он записан не полностью.";
    case Cause::AgeChunkDamaged:
        return "Файл age поврежден: фрагмент данных " + std::to_string(failure.position) +
               " не проходит проверку подлинности.";
    case Cause::AgeLastChunkDamaged:
        // position is the number of the last chunk that failed authentication.
        return "Последний фрагмент данных (" + std::to_string(failure.position) +
               ") файла age не проходит проверку подлинности: файл поврежден или записан "
               "не полностью.";
    case Cause::AgeChunkCut:
        return "Файл age обрывается посреди фрагмента данных " + std::to_string(failure.position) +
               ": он записан не полностью.";
    case Cause::AgeLastChunkMissing:
        return "Файл age обрывается после фрагмента данных " + std::to_string(failure.position) +
               ": последнего фрагмента нет, файл записан не полностью.";
    case Cause::AgeTrailingData:
        return "После последнего фрагмента данных (" + std::to_string(failure.position) +
               ") в файле age есть лишние данные: файл поврежден.";
    case Cause::AgeEmptyLastChunk:
        return "Файл age записан с ошибкой: его последний фрагмент данных (" +
               std::to_string(failure.position) + ") пуст.";
    case Cause::AgeArmor:
        return "Текстовая оболочка файла age повреждена: строка " +
               std::to_string(failure.position) + " нарушает правила формата.";
    case Cause::AgeArmorCut:
        return "Файл age в текстовой оболочке обрывается: нет строки «" +
               std::string(age::ArmorEndLine) + "».";
    case Cause::FolderSpecialFile:
        return "В папке есть " + Quoted(failure.path) +
               " — канал (FIFO) или устройство: такие файлы в архив не упаковываются.";
    case Cause::TargetInsideFolder:
        return "Файл-приемник " + Quoted(failure.path) +
               " находится внутри упаковываемой папки: выберите место вне ее.";
    case Cause::ArchiveNotTar:
        return "Расшифрованное содержимое файла " + Quoted(failure.path) +
               " — не архив tar: распаковать его в папку нельзя.";
    case Cause::ArchiveDamaged:
        // An empty text means the damage came before any entry could be named; otherwise text is
        // the entry after which the archive breaks.
        return failure.text.empty()
                   ? "Архив tar в файле " + Quoted(failure.path) + " поврежден в самом начале."
                   : "Архив tar в файле " + Quoted(failure.path) + " поврежден после «" +
                         ShownText(failure.text) + "».";
    case Cause::ArchiveUnsafeName:
        return "Архив содержит «" + ShownText(failure.text) +
               "»: это имя ведет за пределы папки или через ссылку. Ничего не распаковано.";
    case Cause::ArchiveUnsafeLink:
        return "Архив содержит ссылку «" + ShownText(failure.text) +
               "», ведущую за пределы папки. Ничего не распаковано.";
    case Cause::ArchiveSpecialEntry:
        return "Архив содержит «" + ShownText(failure.text) +
               "» — устройство, канал или другой особый файл. Ничего не распаковано.";
    case Cause::ArchiveDuplicate:
        return "Архив содержит «" + ShownText(failure.text) + "» дважды. Ничего не распаковано.";
    case Cause::ArchiveNameTooLong:
        return "Архив содержит " + TooLongName(failure.text) + ". Ничего не распаковано.";
    case Cause::ArchiveNamePartTooLong:
        // Unlike ArchiveNameTooLong, this checks a single path part against
        // archive::LongestComponent, not the whole name.
        return "Архив содержит «" + ShownText(failure.text) + "»: часть этого имени длиннее " +
               std::to_string(archive::LongestComponent) +
               " байт, а файлов и папок с такими длинными именами система не создает. Ничего не "
               "распаковано.";
    case Cause::ArchiveFileAsFolder:
        return "Архив содержит «" + ShownText(failure.text) +
               "», но путь к нему проходит через файл, записанный в архиве раньше, а не через "
               "папку. Ничего не распаковано.";
    case Cause::ArchiveHardLinkMissing:
        return "Архив содержит жесткую ссылку «" + ShownText(failure.text) +
               "» на файл, которого в архиве до нее нет. Ничего не распаковано.";
    case Cause::ArchiveHardLinkToFolder:
        return "Архив содержит жесткую ссылку «" + ShownText(failure.text) +
               "» на папку, а таких ссылок система не создает. Ничего не распаковано.";
    case Cause::FolderNameTooLong:
        // Reuses TooLongName from ArchiveNameTooLong, so refusing to pack a folder states the same
        // limit that would refuse the archive on unpacking.
        return "В папке " + Quoted(failure.path) + " есть " + TooLongName(failure.text) +
               ": такой архив нельзя было бы распаковать. Папка не упакована.";
    case Cause::FolderFileShrank:
        return "Файл " + Quoted(failure.path) +
               " стал короче, пока папка упаковывалась: архив был бы неполным, он не сохранен.";
    case Cause::FolderFileGrew:
        return "Файл " + Quoted(failure.path) +
               " стал длиннее, пока папка упаковывалась: в архив он попал бы не целиком, архив "
               "не сохранен.";
    case Cause::ArchiveLinkClimbsBack:
        // States the risk as the reason. FolderLinkClimbsBack below instead puts the risk after
        // saying that unpacking rejects such links.
        return "Архив содержит ссылку «" + ShownText(failure.text) + "», " +
               std::string(ClimbsBack) + ": " + std::string(ClimbsBackRisk) +
               ". Ничего не распаковано.";
    case Cause::FolderLinkOutside:
        // failure.path is the link inside the folder and failure.text is its target as stored.
        return "В папке есть ссылка " + Quoted(failure.path) + " на «" + ShownText(failure.text) +
               "», ведущая за пределы папки. Распаковка такие ссылки отвергает. Папка не "
               "упакована.";
    case Cause::FolderLinkClimbsBack:
        return "В папке есть ссылка " + Quoted(failure.path) + " на «" + ShownText(failure.text) +
               "», " + std::string(ClimbsBack) +
               ". Распаковка такие ссылки отвергает: " + std::string(ClimbsBackRisk) +
               ". Папка не упакована.";
    case Cause::FolderFileChanged:
        return "Файл " + Quoted(failure.path) +
               " изменился, пока папка упаковывалась: в архиве он мог бы оказаться наполовину "
               "старым, архив не сохранен.";
    case Cause::AgeStanzaBody:
        return "Заголовок файла age поврежден: зашифрованный ключ в записи " +
               ShownText(failure.text) + " неверной длины.";
    case Cause::AgeSshStanzaDamaged:
        return "Заголовок файла age поврежден: запись " + ShownText(failure.text) +
               " помечена вашим ключом SSH, но ключ ее не открывает.";
    case Cause::UnpackNotAge:
        return "Файл " + Quoted(failure.path) +
               " не записан в формате age: распаковать в папку можно только архив, "
               "зашифрованный в формате age.";
    case Cause::Stopped:
        return "Операция прервана.";
    }
    // Reached only by a Cause value that the switch does not list, since every listed case
    // returns.
    return "Неизвестная ошибка.";
}

// Builds the multi-paragraph form: a heading chosen by operation, the paragraph break, then the
// details; any operation other than Encrypt gets the decoding heading. For a decoding cause the
// advice comes first. WrongPassword gets the advice alone, while the other two causes add their
// sentence after another break. For example, Decrypt with NotDigitLine at position 3 gives the
// heading, a break, the advice, a break, then the line-3 sentence.
std::string RunFailureMessage(Operation operation, const Failure& failure,
                              std::string_view paragraphBreak) {
    // Converted once so that every join below is std::string with operator+.
    const std::string paragraph(paragraphBreak);
    if (operation == Operation::Encrypt) {
        return "Ошибка при шифровании файла!" + paragraph + Describe(failure);
    }
    std::string text = "Ошибка при декодировании файла!" + paragraph;
    // Causes that are not decoding failures get the heading and the description only, with no
    // advice.
    if (!IsDecodingFailure(failure.cause)) {
        return text + Describe(failure);
    }
    text += CheckPasswordAdvice;
    if (failure.cause != Cause::WrongPassword) {
        text += paragraph + Describe(failure);
    }
    return text;
}

// Single-line form with no heading: the description, then a space and the advice for a decoding
// cause when the operation is Decrypt. Unlike RunFailureMessage, WrongPassword keeps its own
// sentence here, and any other operation never gets the advice.
std::string RunFailureLine(Operation operation, const Failure& failure) {
    std::string line = Describe(failure);
    if (operation == Operation::Decrypt && IsDecodingFailure(failure.cause)) {
        line += " " + std::string(CheckPasswordAdvice);
    }
    return line;
}

} // namespace CryptMod
