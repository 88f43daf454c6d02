/*
 * Maps a system error number to a short Russian description by a linear scan of a fixed table,
 * falling back to std::strerror for numbers the table lacks. Platform-specific errno names enter
 * the table only where the platform defines them. Aliases such as EOPNOTSUPP or EWOULDBLOCK are
 * added only when they differ from ENOTSUP or EAGAIN, so those aliases never repeat a number
 * already present. Error 0 has its own row, so a failure recorded without an error number still
 * reads as an unknown input-output error.
 */
#include "cipher/text/ErrorText.h"

#include <cerrno>
#include <cstring>

namespace CryptMod {
namespace {

// One table row: an errno value and the text shown for it. Several rows may share a text, as
// EMFILE and ENFILE do.
struct ErrorName {
    int error;
    const char* text;
};

// Every error a file operation of the program can meet. A number that is missing here
// still gets the system's own text, never a bare number.
constexpr ErrorName Descriptions[] = {
    {0, "неизвестная ошибка ввода-вывода"},
    {ENOENT, "файл или папка не найдены"},
    {EACCES, "доступ запрещен"},
    {EPERM, "операция не разрешена"},
    {ENOSPC, "на диске нет свободного места"},
#ifdef EDQUOT
    {EDQUOT, "превышена дисковая квота"},
#endif
    {EFBIG, "превышен допустимый размер файла"},
    {EISDIR, "это папка, а не файл"},
    {ENOTDIR, "часть пути не является папкой"},
    {ENAMETOOLONG, "слишком длинное имя файла"},
    {EROFS, "диск доступен только для чтения"},
    {EIO, "ошибка ввода-вывода на устройстве"},
    {EMFILE, "открыто слишком много файлов"},
    {ENFILE, "открыто слишком много файлов"},
    {ENOMEM, "недостаточно памяти"},
    {ELOOP, "слишком много символических ссылок в пути"},
    {EBUSY, "файл занят другой программой"},
    {ETXTBSY, "файл занят: это выполняемая программа"},
    {EEXIST, "файл уже существует"},
    {EINTR, "операция прервана"},
    {ENXIO, "устройство или адрес недоступны"},
    {ENODEV, "устройство не поддерживает эту операцию"},
    {EINVAL, "файловая система не поддерживает эту операцию"},
    {ENOTSUP, "операция не поддерживается файловой системой"},
#if defined(EOPNOTSUPP) && EOPNOTSUPP != ENOTSUP
    {EOPNOTSUPP, "операция не поддерживается файловой системой"},
#endif
    {ENOSYS, "операция не поддерживается системой"},
    {EPIPE, "читающая сторона канала закрыта"},
    {EAGAIN, "ресурс временно недоступен"},
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, "ресурс временно недоступен"},
#endif
    {EBADF, "файл не открыт для этой операции"},
    {EXDEV, "файлы находятся на разных файловых системах"},
    {ESPIPE, "файл не допускает перемещения по нему"},
    {EOVERFLOW, "файл слишком велик для этой операции"},
    {EMLINK, "слишком много ссылок на файл"},
    {ENOTEMPTY, "папка не пуста"},
    {EFAULT, "неверный адрес в памяти"},
    {EDEADLK, "файл заблокирован"},
    {ENOLCK, "нет свободных блокировок файлов"},
#ifdef ESTALE
    {ESTALE, "файл на сетевом диске больше недоступен"},
#endif
#ifdef ETIMEDOUT
    {ETIMEDOUT, "время ожидания истекло"},
#endif
#ifdef ECONNRESET
    {ECONNRESET, "соединение разорвано"},
#endif
#ifdef ENOTCONN
    {ENOTCONN, "сетевой диск не подключен"},
#endif
#ifdef EHOSTDOWN
    {EHOSTDOWN, "сервер недоступен"},
#endif
#ifdef ENOLINK
    {ENOLINK, "связь с сетевым диском потеряна"},
#endif
#ifdef ENOTBLK
    {ENOTBLK, "требуется блочное устройство"},
#endif
#ifdef ENOTTY
    {ENOTTY, "устройство не поддерживает эту операцию"},
#endif
};

} // namespace

// Returns the text of the first row whose number matches, so a later row with the same number
// would never be reached. The table holds a few dozen rows, so a linear scan is enough; for
// example, EACCES stops at its row and returns the access-denied text.
std::string DescribeError(int error) {
    for (const ErrorName& entry : Descriptions) {
        if (entry.error == error) {
            // The row's const char* text is copied into the returned std::string, so callers own
            // their copy.
            return entry.text;
        }
    }
    // The system's own words, which name the error even where no translation is known.
    return std::strerror(error);
}

} // namespace CryptMod
