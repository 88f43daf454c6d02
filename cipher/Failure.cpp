/*
 * Turns a Failure into the Russian sentence shown to the user. Each cause has its own wording,
 * with paths set in «» quotes. Causes that carry a system error number end with that error's
 * description from platform::DescribeError, and causes with a line or character number print it.
 */
#include "Failure.h"

#include "platform/ErrorText.h"

namespace CryptMod {
namespace {

std::string Quoted(const std::filesystem::path& path) {
    return "«" + path.string() + "»";
}

// Builds "what «path»: error text." from the failure's path and system error number, with a final
// full stop.
std::string WithReason(std::string what, const Failure& failure) {
    return what + " " + Quoted(failure.path) + ": " + platform::DescribeError(failure.error) + ".";
}

} // namespace

// Only the password and the file's content count here; a truncated line counts as a file fault, so
// it gets no hint to check the password.
bool IsDecodingFailure(Cause cause) {
    return cause == Cause::NotDigitLine || cause == Cause::WrongPassword ||
           cause == Cause::EmptyPassword;
}

// Every Cause value returns from its own case, so the closing fallback is reached only by a value
// outside the enumeration.
std::string Describe(const Failure& failure) {
    switch (failure.cause) {
    case Cause::OpenSource:
        return WithReason("Не удается открыть файл-источник", failure);
    case Cause::ReadSource:
        return WithReason("Ошибка чтения файла-источника", failure);
    case Cause::SourceIsDir:
        return "Файл-источник " + Quoted(failure.path) + " — это папка, а не файл.";
    case Cause::CreateTarget:
        return WithReason("Не удается создать файл-приемник", failure);
    case Cause::WriteTarget:
        return WithReason("Ошибка записи файла-приемника", failure);
    case Cause::SaveTarget:
        return WithReason("Не удается сохранить файл-приемник", failure);
    case Cause::TargetIsDir:
        return "Файл-приемник " + Quoted(failure.path) + " — это папка, а не файл.";
    case Cause::TargetName:
        return "Имя файла-приемника " + Quoted(failure.path) +
               " нельзя использовать: оно не в кодировке UTF-8.";
    case Cause::LongNameReplace:
        return "Не удается заменить существующий файл-приемник " + Quoted(failure.path) +
               ": его имя слишком длинное для безопасной замены. Выберите более короткое "
               "имя или сначала удалите прежний файл.";
    case Cause::SameFile:
        return "Файл-источник и файл-приемник — это один и тот же файл " + Quoted(failure.path) +
               ". Укажите для результата другой файл.";
    // `position` is printed as it is, 1-based: a file cut off inside its third line reads "строки
    // 3".
    case Cause::TruncatedLine:
        return "Файл " + Quoted(failure.path) + " обрывается посреди строки " +
               std::to_string(failure.position) + ": возможно, он записан не полностью.";
    case Cause::EmptyPassword:
        return "Пароль не задан.";
    case Cause::PasswordChar:
        // PasswordCodes adds one to the zero-based index of the bad character, so the password's
        // first character is reported as position 1.
        return "Символ пароля в позиции " + std::to_string(failure.position) +
               " недопустим: его нет в кодировке Windows-1251. Используйте русские или "
               "латинские буквы, цифры и обычные знаки.";
    case Cause::NotDigitLine:
        return "Строка " + std::to_string(failure.position) +
               " не является строкой из 7–9 цифр «0» и «1»: возможно, это не "
               "зашифрованный файл.";
    case Cause::WrongPassword:
        return "Строка " + std::to_string(failure.position) + " не расшифровывается этим паролем.";
    // Carries no path or error number, because the user's own stop is the whole reason.
    case Cause::Stopped:
        return "Операция прервана.";
    }
    return "Неизвестная ошибка.";
}

} // namespace CryptMod
