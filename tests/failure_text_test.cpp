// The words for every cause of failure, once each, and how a run's failure is framed for
// the wizard's message box and for a command line. Every other test checks causes.
#include "cipher/text/ErrorText.h"
#include "cipher/text/FailureText.h"
#include "cipher/text/ShownName.h"
#include "cipher/text/WarningText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using CryptMod::Cause;
using CryptMod::Failure;
using CryptMod::Operation;

namespace {

// A path of Cyrillic names; the expected texts show it unchanged between « and », so valid UTF-8
// in a name is never escaped.
const std::filesystem::path Named = "/данные/файл.txt";

} // namespace

// Describe builds one sentence for each cause from a Failure's fields. The path goes between « and
// », and the error number becomes the system's words (ENOENT here reads as the file or folder not
// found). The position becomes a line, chunk, count or index, and the written text is used where a
// number alone cannot say it. Some causes read the position by its value: IdentityFormat with 0
// speaks of the whole key file, and with 6 of that line.
TEST(FailureText, EachCauseHasItsOwnWords) {
    // The file named and the system's error (ENOENT) are the same in every row; the
    // number is the line, chunk, position or work factor the cause names.
    const struct {
        // Rows are filled in member order, so a row that leaves out the last value keeps written
        // at its default.
        Cause cause;
        // Zero where the cause names no number. In the second AgeWorkFactor row, UINT64_MAX stands
        // for a factor too large to hold, and the text takes the digits from written instead: the
        // first 20 of its 25, then "…" and the count of 25.
        std::uint64_t position;
        // Compared whole, so the wording, the guillemets and the final period of each sentence are
        // all checked.
        const char* text;
        // When it is empty, a cause that uses it words the text another way: ArchiveDamaged says
        // the archive broke at its very start instead of after a named entry.
        const char* written = ""; // a work factor or plugin name as the file or user wrote it
    } cases[] = {
        {Cause::OpenSource, 0,
         "Не удается открыть файл-источник «/данные/файл.txt»: файл или папка не найдены."},
        {Cause::ReadSource, 0,
         "Ошибка чтения файла-источника «/данные/файл.txt»: файл или папка не найдены."},
        {Cause::SourceIsDir, 0, "Файл-источник «/данные/файл.txt» — это папка, а не файл."},
        {Cause::FolderNeedsAge, 0,
         "Папка «/данные/файл.txt» шифруется только в формате age: текстовый формат хранит "
         "лишь отдельный файл."},
        {Cause::CreateTarget, 0,
         "Не удается создать файл-приемник «/данные/файл.txt»: файл или папка не найдены."},
        {Cause::WriteTarget, 0,
         "Ошибка записи файла-приемника «/данные/файл.txt»: файл или папка не найдены."},
        {Cause::SaveTarget, 0,
         "Не удается сохранить файл-приемник «/данные/файл.txt»: файл или папка не найдены."},
        {Cause::TargetIsDir, 0, "Файл-приемник «/данные/файл.txt» — это папка, а не файл."},
        {Cause::TargetNotAFile, 0,
         "Файл-приемник «/данные/файл.txt» — это не обычный файл, не канал и не устройство "
         "(например, сокет): записать в него результат нельзя."},
        {Cause::TargetExists, 0, "Файл-приемник «/данные/файл.txt» уже существует."},
        {Cause::TargetAppeared, 0,
         "Файл-приемник «/данные/файл.txt» уже существует: он появился во время работы, и заменять "
         "его без разрешения нельзя. Результат не сохранен."},
        {Cause::BinaryToTerminal, 0,
         "Файл-приемник «/данные/файл.txt» — это терминал: двоичный файл age туда не выводится. "
         "Выберите текстовую оболочку age или обычный файл."},
        {Cause::SameFile, 0,
         "Файл-источник и файл-приемник — это один и тот же файл «/данные/файл.txt». Укажите для "
         "результата другой файл."},
        {Cause::TargetIsKeyFile, 0,
         "Файл-приемник «/данные/файл.txt» — это файл пароля или ключа, нужный для этой же "
         "операции. Укажите для результата другой файл."},
        {Cause::DanglingTarget, 0,
         "Файл-приемник «/данные/файл.txt» — это символическая ссылка на несуществующий файл: "
         "записывать через нее результат нельзя. Удалите ссылку или укажите другой файл."},
        {Cause::SourceIsKeyFile, 0,
         "Файл «/данные/файл.txt» — это файл-источник: пароль и ключи не читаются из того же "
         "файла, что и данные. Укажите для них другой файл."},
        {Cause::InputClosed, 0, "Стандартный ввод закрыт: прочитать из него ничего нельзя."},
        {Cause::OutputClosed, 0, "Стандартный вывод закрыт: записать в него ничего нельзя."},
        {Cause::TruncatedLine, 7,
         "Файл «/данные/файл.txt» обрывается посреди строки 7: возможно, он записан не полностью."},
        {Cause::SourceChanged, 0,
         "Файл-источник «/данные/файл.txt» стал короче, пока его читали: результат не сохранен."},
        {Cause::EmptyPassword, 0, "Пароль не задан."},
        {Cause::PasswordTooLong, 0,
         "пароль длиннее 4096 байт не принимается: укажите более короткий пароль."},
        {Cause::PasswordNul, 0, "пароль содержит нулевой символ: такой пароль не принимается."},
        {Cause::PasswordFileOpen, 0,
         "Не удается открыть файл пароля «/данные/файл.txt»: файл или папка не найдены."},
        {Cause::PasswordFileRead, 0,
         "Не удается прочитать файл пароля «/данные/файл.txt»: файл или папка не найдены."},
        {Cause::InputTwice, 0,
         "Поток «/данные/файл.txt» читается только один раз, а указан в этой операции дважды."},
        {Cause::IntoMissing, 0, "папки «/данные/файл.txt» нет: создайте ее или укажите другую."},
        {Cause::IntoNotFolder, 0,
         "«/данные/файл.txt» — не папка: после --into указывается папка для результатов."},
        {Cause::IntoUnreachable, 0,
         "папка «/данные/файл.txt» недоступна: файл или папка не найдены."},
        {Cause::UnpackFolderExists, 0,
         "папка «/данные/файл.txt» уже существует: архив распаковывается только в новую папку."},
        {Cause::PasswordChar, 5,
         "Символ пароля в позиции 5 недопустим: его нет в кодировке Windows-1251. Используйте "
         "русские или латинские буквы, цифры и обычные знаки."},
        {Cause::NotDigitLine, 3,
         "Строка 3 не является строкой из 7–9 цифр «0» и «1»: возможно, это не зашифрованный "
         "файл."},
        {Cause::WrongPassword, 4, "Строка 4 не расшифровывается этим паролем."},
        {Cause::AgeRecipient, 2, "Получатель 2 не является открытым ключом age (строкой «age1…»)."},
        {Cause::AgeWorkFactorRange, 0,
         "Показатель сложности пароля (scrypt) должен быть от 1 до 22."},
        {Cause::AgeCipherFailed, 0,
         "Библиотека шифрования (OpenSSL) не смогла обработать данные: вероятно, не хватает "
         "памяти."},
        {Cause::AgeScryptFailed, 0, "Не хватает памяти для вычисления ключа из пароля (scrypt)."},
        {Cause::RecipientSecretKey, 2,
         "Файл получателей «/данные/файл.txt», строка 2: это секретный ключ, а нужен открытый "
         "(age1...); секретный ключ никому не передают."},
        {Cause::RecipientNotKey, 3,
         "Файл получателей «/данные/файл.txt», строка 3: это не открытый ключ age (age1...)."},
        {Cause::RecipientLowOrder, 4,
         "Файл получателей «/данные/файл.txt», строка 4: этот открытый ключ age недопустим: точка "
         "малого порядка (low order point), общий секрет с ней получить нельзя."},
        {Cause::RecipientPlugin, 5,
         "Файл получателей «/данные/файл.txt», строка 5: это открытый ключ не для этой программы: "
         "для него нужен модуль age-plugin-yubikey, а модулей age эта программа не запускает.",
         "yubikey"},
        {Cause::RecipientSshKey, 2,
         "Файл получателей «/данные/файл.txt», строка 2: открытый ключ SSH в этой строке "
         "поврежден."},
        {Cause::RecipientSshType, 3,
         "Файл получателей «/данные/файл.txt», строка 3: ключи SSH типа «ssh-dss» формат age не "
         "поддерживает, только ssh-ed25519 и ssh-rsa.",
         "ssh-dss"},
        {Cause::RecipientRsaSize, 4,
         "Файл получателей «/данные/файл.txt», строка 4: ключ ssh-rsa длиной 1024 бит слишком "
         "короток, формат age требует не меньше 2048.",
         "1024"},
        {Cause::RecipientSshPrivateKey, 1,
         "Файл получателей «/данные/файл.txt», строка 1: это закрытый ключ SSH, а нужен открытый "
         "(строка из файла .pub: ssh-ed25519 AAAA... или ssh-rsa AAAA...); закрытый ключ никому "
         "не передают."},
        {Cause::RecipientSshOptions, 2,
         "Файл получателей «/данные/файл.txt», строка 2: строка authorized_keys с параметрами "
         "перед ключом (from=\"...\", command=\"...\" и т. п.) не принимается: оставьте в строке "
         "только тип ключа, сам ключ и комментарий."},
        {Cause::RecipientsFileOpen, 0,
         "Не удается открыть файл получателей «/данные/файл.txt»: файл или папка не найдены."},
        {Cause::RecipientsFileRead, 0,
         "Не удается прочитать файл получателей «/данные/файл.txt»: файл или папка не найдены."},
        {Cause::RecipientsFileTooLarge, 0,
         "Файл получателей «/данные/файл.txt» слишком велик для списка ключей."},
        {Cause::RecipientsFileEmpty, 0,
         "В файле получателей «/данные/файл.txt» нет ни одного ключа."},
        {Cause::KeyFileExists, 0,
         "Файл «/данные/файл.txt» уже существует: новый ключ в него не записан."},
        {Cause::KeyFileCreate, 0,
         "Не удается создать файл ключа «/данные/файл.txt»: файл или папка не найдены."},
        {Cause::KeyFileWrite, 0,
         "Не удается записать файл ключа «/данные/файл.txt»: файл или папка не найдены."},
        {Cause::KeyNotShown, 0,
         "Не удается вывести открытый ключ: файл или папка не найдены. Файл ключа "
         "«/данные/файл.txt» удален."},
        {Cause::IdentityFile, 0,
         "Не удается прочитать файл ключа «/данные/файл.txt»: файл или папка не найдены."},
        {Cause::IdentityFormat, 0,
         "Файл ключа «/данные/файл.txt» не содержит ключей age (строк «AGE-SECRET-KEY-1…»)."},
        {Cause::IdentityFormat, 6,
         "Строка 6 файла ключа «/данные/файл.txt» не является ключом age (строкой "
         "«AGE-SECRET-KEY-1…»)."},
        {Cause::IdentityPlugin, 6,
         "Строка 6 файла ключа «/данные/файл.txt» — ключ не для этой программы: для него нужен "
         "модуль age-plugin-yubikey, а модулей age эта программа не запускает.",
         "yubikey"},
        {Cause::IdentityPassphraseWrong, 0,
         "Неверный пароль файла ключа «/данные/файл.txt»: ключ не прочитан."},
        {Cause::IdentityProtectedDamaged, 0,
         "Файл ключа «/данные/файл.txt» — файл age, но не файл ключей, зашифрованный паролем, или "
         "он поврежден."},
        {Cause::IdentitySshKey, 0,
         "Файл ключа «/данные/файл.txt» похож на закрытый ключ SSH, но прочитать его не удается: "
         "он поврежден или записан в неизвестном виде."},
        {Cause::IdentitySshType, 0,
         "Файл ключа «/данные/файл.txt» — закрытый ключ SSH типа «ecdsa-sha2-nistp256», а формат "
         "age поддерживает только ssh-ed25519 и ssh-rsa.",
         "ecdsa-sha2-nistp256"},
        {Cause::IdentitySshCipher, 0,
         "Закрытый ключ SSH «/данные/файл.txt» защищен паролем с шифром "
         "«chacha20-poly1305@openssh.com», а эта программа читает только ключи, зашифрованные "
         "AES или 3DES. Смените шифр: ssh-keygen -p -Z aes256-ctr -f ФАЙЛ.",
         "chacha20-poly1305@openssh.com"},
        {Cause::IdentitySshRounds, 0,
         "Закрытый ключ SSH «/данные/файл.txt» требует 2147483648 раундов bcrypt для проверки "
         "пароля, а эта программа принимает не больше 10000 (ssh-keygen по умолчанию пишет 16): "
         "проверка длилась бы слишком долго. Ключ не прочитан.",
         "2147483648"},
        {Cause::IdentitySshPrivateDamaged, 0,
         "Файл ключа «/данные/файл.txt» — закрытый ключ SSH, но его секретная часть повреждена "
         "или не соответствует открытой: ключ не прочитан."},
        {Cause::IdentityFileTooLarge, 0,
         "Файл ключа «/данные/файл.txt» больше 16 МиБ: файлов ключей такого размера не бывает, "
         "он не прочитан."},
        {Cause::NotAgeFile, 0,
         "Файл «/данные/файл.txt» не записан в формате age, поэтому ключ age к нему не "
         "подходит."},
        {Cause::AgeVersion, 0,
         "Файл записан в другой версии формата age: эта программа читает только "
         "age-encryption.org/v1."},
        {Cause::AgeHeader, 0,
         "Заголовок файла age поврежден: его строки нарушают правила формата."},
        {Cause::AgeHeaderBase64, 0, "Заголовок файла age поврежден: недопустимая запись base64."},
        {Cause::AgeHeaderCut, 0,
         "Файл age обрывается в заголовке: возможно, он записан не полностью."},
        {Cause::AgeHeaderTooLarge, 0,
         "Заголовок файла age больше 32 МиБ: такой большой заголовок эта программа не читает, файл "
         "не расшифрован."},
        {Cause::AgeScryptNotAlone, 0,
         "Заголовок файла age недопустим: запись пароля (scrypt) в нем не единственная."},
        {Cause::AgeWorkFactor, 23,
         "Показатель сложности пароля в файле age слишком велик (23, допускается не больше 22): "
         "проверка пароля заняла бы слишком много времени и памяти, файл не расшифрован."},
        {Cause::AgeWorkFactor, UINT64_MAX,
         "Показатель сложности пароля в файле age слишком велик (10000000000000000000…, всего "
         "знаков: 25, допускается не больше 22): проверка пароля заняла бы слишком много времени "
         "и памяти, файл не расшифрован.",
         "1000000000000000000000000"},
        {Cause::AgeZeroSecret, 0,
         "Заголовок файла age недопустим: открытый ключ отправителя в записи X25519 — точка малого "
         "порядка (low order point), общий секрет с ним нулевой."},
        {Cause::AgeHeaderMac, 0,
         "Заголовок файла age поврежден: его код проверки (MAC) не совпадает."},
        {Cause::AgeWrongKey, 0, "Неверный пароль или ключ: файл не расшифрован."},
        {Cause::AgeNeedsIdentity, 0,
         "Файл age зашифрован не паролем, а для открытых ключей: для расшифровки нужен файл ключа "
         "(строка «AGE-SECRET-KEY-1…»)."},
        {Cause::AgeNeedsPassphrase, 0,
         "Файл age зашифрован паролем, а не для ключа: для расшифровки нужен пароль."},
        {Cause::AgeNonceCut, 10,
         "Файл age обрывается после заголовка: из 16 байт случайного начального значения (nonce) "
         "зашифрованных данных в нем только 10, файл записан не полностью."},
        {Cause::AgePayloadCut, 0,
         "Файл age обрывается сразу после заголовка: зашифрованных данных в нем нет, он записан не "
         "полностью."},
        {Cause::AgeChunkDamaged, 1,
         "Файл age поврежден: фрагмент данных 1 не проходит проверку подлинности."},
        {Cause::AgeLastChunkDamaged, 2,
         "Последний фрагмент данных (2) файла age не проходит проверку подлинности: файл поврежден "
         "или записан не полностью."},
        {Cause::AgeChunkCut, 2,
         "Файл age обрывается посреди фрагмента данных 2: он записан не полностью."},
        {Cause::AgeLastChunkMissing, 1,
         "Файл age обрывается после фрагмента данных 1: последнего фрагмента нет, файл записан не "
         "полностью."},
        {Cause::AgeTrailingData, 1,
         "После последнего фрагмента данных (1) в файле age есть лишние данные: файл поврежден."},
        {Cause::AgeEmptyLastChunk, 3,
         "Файл age записан с ошибкой: его последний фрагмент данных (3) пуст."},
        {Cause::AgeArmor, 3,
         "Текстовая оболочка файла age повреждена: строка 3 нарушает правила формата."},
        {Cause::AgeArmorCut, 0,
         "Файл age в текстовой оболочке обрывается: нет строки «-----END AGE ENCRYPTED "
         "FILE-----»."},
        {Cause::FolderSpecialFile, 0,
         "В папке есть «/данные/файл.txt» — канал (FIFO) или устройство: такие файлы в архив "
         "не упаковываются."},
        {Cause::TargetInsideFolder, 0,
         "Файл-приемник «/данные/файл.txt» находится внутри упаковываемой папки: выберите место "
         "вне ее."},
        {Cause::ArchiveNotTar, 0,
         "Расшифрованное содержимое файла «/данные/файл.txt» — не архив tar: распаковать его в "
         "папку нельзя."},
        {Cause::ArchiveDamaged, 0, "Архив tar в файле «/данные/файл.txt» поврежден после «a/b».",
         "a/b"},
        {Cause::ArchiveDamaged, 0,
         "Архив tar в файле «/данные/файл.txt» поврежден в самом начале."},
        {Cause::ArchiveUnsafeName, 0,
         "Архив содержит «../b»: это имя ведет за пределы папки или через ссылку. Ничего не "
         "распаковано.",
         "../b"},
        {Cause::ArchiveUnsafeLink, 0,
         "Архив содержит ссылку «l», ведущую за пределы папки. Ничего не распаковано.", "l"},
        {Cause::ArchiveSpecialEntry, 0,
         "Архив содержит «dev/tty» — устройство, канал или другой особый файл. Ничего не "
         "распаковано.",
         "dev/tty"},
        {Cause::ArchiveDuplicate, 0, "Архив содержит «x» дважды. Ничего не распаковано.", "x"},
        {Cause::ArchiveNameTooLong, 0,
         "Архив содержит имя длиннее 4095 байт («d/d/d…»), а файлов и папок с такими длинными "
         "именами система не создает. Ничего не распаковано.",
         "d/d/d…"},
        {Cause::ArchiveNamePartTooLong, 0,
         "Архив содержит «ppp/x»: часть этого имени длиннее 255 байт, а файлов и папок с такими "
         "длинными именами система не создает. Ничего не распаковано.",
         "ppp/x"},
        {Cause::ArchiveFileAsFolder, 0,
         "Архив содержит «x/y», но путь к нему проходит через файл, записанный в архиве раньше, а "
         "не через папку. Ничего не распаковано.",
         "x/y"},
        {Cause::ArchiveHardLinkMissing, 0,
         "Архив содержит жесткую ссылку «h» на файл, которого в архиве до нее нет. Ничего не "
         "распаковано.",
         "h"},
        {Cause::ArchiveHardLinkToFolder, 0,
         "Архив содержит жесткую ссылку «h» на папку, а таких ссылок система не создает. Ничего не "
         "распаковано.",
         "h"},
        {Cause::FolderNameTooLong, 0,
         "В папке «/данные/файл.txt» есть имя длиннее 4095 байт («d/d/d…»), а файлов и папок с "
         "такими длинными именами система не создает: такой архив нельзя было бы распаковать. "
         "Папка не упакована.",
         "d/d/d…"},
        {Cause::ArchiveLinkClimbsBack, 0,
         "Архив содержит ссылку «d/l», которая поднимается («..») после спуска во вложенную "
         "папку: через другую ссылку такая ссылка могла бы вывести за пределы папки. Ничего не "
         "распаковано.",
         "d/l"},
        {Cause::FolderLinkOutside, 0,
         "В папке есть ссылка «/данные/файл.txt» на «/etc/hosts», ведущая за пределы папки. "
         "Распаковка такие ссылки отвергает. Папка не упакована.",
         "/etc/hosts"},
        {Cause::FolderLinkClimbsBack, 0,
         "В папке есть ссылка «/данные/файл.txt» на «a/../b», которая поднимается («..») после "
         "спуска во вложенную папку. Распаковка такие ссылки отвергает: через другую ссылку такая "
         "ссылка могла бы вывести за пределы папки. Папка не упакована.",
         "a/../b"},
        {Cause::FolderFileShrank, 0,
         "Файл «/данные/файл.txt» стал короче, пока папка упаковывалась: архив был бы неполным, он "
         "не сохранен."},
        {Cause::FolderFileGrew, 0,
         "Файл «/данные/файл.txt» стал длиннее, пока папка упаковывалась: в архив он попал бы не "
         "целиком, архив не сохранен."},
        {Cause::FolderFileChanged, 0,
         "Файл «/данные/файл.txt» изменился, пока папка упаковывалась: в архиве он мог бы "
         "оказаться наполовину старым, архив не сохранен."},
        {Cause::AgeStanzaBody, 0,
         "Заголовок файла age поврежден: зашифрованный ключ в записи ssh-rsa неверной длины.",
         "ssh-rsa"},
        {Cause::AgeSshStanzaDamaged, 0,
         "Заголовок файла age поврежден: запись ssh-ed25519 помечена вашим ключом SSH, но ключ ее "
         "не открывает.",
         "ssh-ed25519"},
        {Cause::UnpackNotAge, 0,
         "Файл «/данные/файл.txt» не записан в формате age: распаковать в папку можно только "
         "архив, зашифрованный в формате age."},
        {Cause::Stopped, 0, "Операция прервана."},
    };
    // Every row passes the same path and ENOENT, so a cause that needs neither still receives them
    // and must leave them out of its text, as InputClosed, EmptyPassword, AgeVersion and Stopped
    // do.
    for (const auto& c : cases) {
        // The Failure fields in order are the cause, the path, the error number, the position and
        // the written text.
        EXPECT_EQ(CryptMod::Describe(Failure{c.cause, Named, ENOENT, c.position, c.written}),
                  c.text);
    }
}

// Two causes need a second path, held in other: DuplicateTarget names two sources and, in written,
// the one result they share; TargetIsSource names the result and the source it would replace.
TEST(FailureText, AJobsRefusalsNameBothFilesConcerned) {
    // The path is the second source and other is the first, yet the text puts other first: d1/x
    // before d2/x.
    Failure clash{Cause::DuplicateTarget, "d2/x", 0, 0, "out/x.age"};
    clash.other = "d1/x";
    EXPECT_EQ(CryptMod::Describe(clash),
              "Файлы-источники «d1/x» и «d2/x» дали бы один и тот же результат «out/x.age». "
              "Переименуйте один из них или обработайте их отдельно.");
    // Both paths are the same file here, and the text still names it twice, once as the result and
    // once as the source.
    Failure replacing{Cause::TargetIsSource, "a.txt"};
    replacing.other = "a.txt";
    EXPECT_EQ(CryptMod::Describe(replacing),
              "Результат «a.txt» заменил бы файл-источник «a.txt» этой же операции. Укажите для "
              "результатов другую папку.");
    // A path of "-" is standard input: the text names the stream instead of quoting "-", and the
    // error words come from DescribeError, so the expected text is built from it rather than
    // written out.
    EXPECT_EQ(CryptMod::Describe(Failure{Cause::PasswordFileOpen, "-", EBADF}),
              "Не удается открыть файл пароля стандартного ввода: " +
                  CryptMod::DescribeError(EBADF) + ".");
}

// For an error number with no words of its own, the reason comes from the C library's strerror
// followed by a period, so the expected text is built at run time and follows the current locale.
TEST(FailureText, AnUnknownErrorNumberStillGetsTheSystemsWords) {
    const std::string text = CryptMod::Describe(Failure{Cause::ReadSource, Named, EDOM});
    EXPECT_EQ(text, "Ошибка чтения файла-источника «/данные/файл.txt»: " +
                        std::string(std::strerror(EDOM)) + ".");
}

// RunFailureMessage lays a failure out for the message box as paragraphs joined by the given
// separator: a heading naming the operation, then the reason. RunFailureLine gives the reason
// alone on one line, and for decoding failures it appends the password hint instead of a heading.
TEST(FailureText, RunFailuresAreFramedByTheirOperation) {
    const Failure missing{Cause::OpenSource, Named, ENOENT};
    // Position 3 is the line number; there is no path or error number, so the empty path and zero
    // are passed.
    const Failure notDigits{Cause::NotDigitLine, {}, 0, 3};
    const Failure wrongPassword{Cause::WrongPassword, {}, 0, 4};
    // The reason comes from Describe itself, so these cases check only the framing, not the words
    // for OpenSource again.
    const std::string reason = CryptMod::Describe(missing);
    const struct {
        Operation operation;
        Failure failure;
        std::string message; // paragraphs joined by "|"
        // The command-line form, which must never hold a line break.
        std::string line;
    } cases[] = {
        {Operation::Encrypt, missing, "Ошибка при шифровании файла!|" + reason, reason},
        {Operation::Decrypt, missing, "Ошибка при декодировании файла!|" + reason, reason},
        // Decoding failures ask to check the password; a wrong password says no more.
        {Operation::Decrypt, notDigits,
         "Ошибка при декодировании файла!|Убедитесь в правильности пароля.|" +
             CryptMod::Describe(notDigits),
         CryptMod::Describe(notDigits) + " Убедитесь в правильности пароля."},
        {Operation::Decrypt, wrongPassword,
         "Ошибка при декодировании файла!|Убедитесь в правильности пароля.",
         CryptMod::Describe(wrongPassword) + " Убедитесь в правильности пароля."},
    };
    // With "|" as the separator, each paragraph break shows up as one "|" in the expected text.
    for (const auto& c : cases) {
        EXPECT_EQ(CryptMod::RunFailureMessage(c.operation, c.failure, "|"), c.message);
        const std::string line = CryptMod::RunFailureLine(c.operation, c.failure);
        EXPECT_EQ(line, c.line);
        // A failure printed on a command line must stay on one line, even where the message box
        // would use several paragraphs.
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}

// IsDecodingFailure picks the causes that get the password hint. A truncated line, a missing
// source, a damaged age chunk and a write error point elsewhere, and AgeWrongKey is also outside
// this set.
TEST(FailureText, OnlyWhatAPasswordCanCauseBlamesThePassword) {
    // EmptyPassword counts as well, alongside the two causes found while reading digit lines.
    for (const Cause cause : {Cause::NotDigitLine, Cause::WrongPassword, Cause::EmptyPassword}) {
        EXPECT_TRUE(CryptMod::IsDecodingFailure(cause));
    }
    for (const Cause cause : {Cause::TruncatedLine, Cause::OpenSource, Cause::AgeWrongKey,
                              Cause::AgeChunkDamaged, Cause::WriteTarget}) {
        EXPECT_FALSE(CryptMod::IsDecodingFailure(cause));
    }
}

TEST(FailureText, NamesAreShownOnOneLineOfValidText) {
    // A name may hold any byte; a message shows each that is not printed as itself.
    const struct {
        // The raw name, which need not be valid UTF-8.
        std::string name;
        // The expected escaped form, written as C++ text, so "\\x1B" here is four printed
        // characters.
        const char* shown;
    } cases[] = {
        {"/данные/отчет 2026.txt", "/данные/отчет 2026.txt"},
        {"a\nvelmora-cli: зашифровано", "a\\nvelmora-cli: зашифровано"},
        {"tab\there\rback", "tab\\there\\rback"},
        {"\x1b[31mred\x1b[0m", "\\x1B[31mred\\x1B[0m"},
        {"del\x7f", "del\\x7F"},
        {"c1 \xc2\x9b", "c1 \\xC2\\x9B"},             // CSI as a UTF-8 C1 control
        {"bad \xff\xfe", "bad \\xFF\\xFE"},           // not UTF-8
        {"cut \xd0", "cut \\xD0"},                    // a sequence cut short
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF"}, // "/" written long
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
        {"txt.\xe2\x80\xae"
         "exe",
         "txt.\\u{202E}exe"}, // right-to-left override
        {"windows\\path", "windows\\path"},
    };
    // Each name is checked twice: by ShownText alone, and inside a Describe text that carries it
    // in written, which must contain the escaped form and stay on one line.
    for (const auto& c : cases) {
        EXPECT_EQ(CryptMod::ShownText(c.name), c.shown) << c.name;
        // ArchiveDuplicate puts written between guillemets, so the name goes through the same
        // escaping as a path.
        const Failure failure{Cause::ArchiveDuplicate, {}, 0, 0, c.name};
        const auto line = CryptMod::Describe(failure);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_NE(line.find(c.shown), std::string::npos) << line;
    }
    // Paths are escaped the same way: the newline, the escape byte and the 0x07 byte at the end
    // all come out as escapes, so a name cannot break the message line or reach a terminal as a
    // control sequence.
    const auto message =
        CryptMod::Describe(Failure{Cause::OpenSource, "/tmp/x\n\x1b]0;title\x07", ENOENT});
    EXPECT_EQ(message, "Не удается открыть файл-источник «/tmp/x\\n\\x1B]0;title\\x07»: файл или "
                       "папка не найдены.");
}

// LeftOutWarning names an entry left out of a packed folder, here a socket. Its path is escaped
// like any other, so the trailing newline shows as \n inside the guillemets.
TEST(FailureText, AnEntryLeftOutOfAPackedFolderIsNamedInItsWarning) {
    EXPECT_EQ(CryptMod::LeftOutWarning("/данные/папка/сокет\n"),
              "сокет «/данные/папка/сокет\\n» не упакован: сокеты (точки связи программ) в "
              "архив не сохраняются, папка упакована без него.");
}
