/*
 * Maps errno values to short lower-case Russian phrases for use inside longer messages.
 */
#include "ErrorText.h"

#include <cerrno>

namespace platform {

std::string DescribeError(int error) {
    switch (error) {
    case ENOENT:
        return "файл или папка не найдены";
    case EACCES:
    case EPERM:
        return "доступ запрещен";
    case ENOSPC:
        return "на диске нет свободного места";
#ifdef EDQUOT
    case EDQUOT:
        return "превышена дисковая квота";
#endif
    case EFBIG:
        return "превышен допустимый размер файла";
    case EISDIR:
        return "это папка, а не файл";
    case ENOTDIR:
        return "часть пути не является папкой";
    case ENAMETOOLONG:
        return "слишком длинное имя файла";
    case EROFS:
        return "диск доступен только для чтения";
    case EIO:
        return "ошибка ввода-вывода на устройстве";
    case EMFILE:
    case ENFILE:
        return "открыто слишком много файлов";
    case ENOMEM:
        return "недостаточно памяти";
#ifdef ELOOP
    case ELOOP:
        return "слишком много символических ссылок в пути";
#endif
    case EBUSY:
    case ETXTBSY:
        return "файл занят другой программой";
    // Zero means no errno was recorded, so only a general I/O failure is named.
    case 0:
        return "неизвестная ошибка ввода-вывода";
    default:
        // A code not listed keeps its number, for example "системная ошибка 42".
        return "системная ошибка " + std::to_string(error);
    }
}

} // namespace platform
