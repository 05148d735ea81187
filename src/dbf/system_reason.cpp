/*
 * Looks the given number up in fixed texts and keeps no state. It never reads errno itself, so the
 * caller passes errno on before another library call can change it.
 */
#include "dbf/system_reason.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace norvik::dbf {

std::string SystemReason(int err) {
  switch (err) {
    case 0: return "причина неизвестна";
    case ENOSPC: return "на диске нет места";
    case EDQUOT: return "исчерпана дисковая квота";
    case EFBIG: return "файл достиг предельного размера (ulimit -f)";
    case ENOENT: return "нет такого файла или папки";
    case EACCES:
    case EPERM: return "нет прав доступа";
    case EROFS: return "файловая система только для чтения";
    case EISDIR: return "это папка, а не файл";
    case ENOTDIR: return "часть пути - не папка";
    case EIO: return "ошибка ввода-вывода";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case ENAMETOOLONG: return "слишком длинное имя";
    case EEXIST: return "файл уже есть";
    case ENOMEM: return "не хватает памяти";
    // The number stays in the text beside the system's words, so an uncommon error can still be
    // told apart.
    default: return fmt::format("ошибка {} ({})", err, std::strerror(err));
  }
}

bool IsNoRoom(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

}  // namespace norvik::dbf
