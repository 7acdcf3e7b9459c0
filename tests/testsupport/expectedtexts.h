#pragma once

// The program's own texts that several test programs expect: statuses, box texts, log lines
// and per-file outcomes, written once so that a mended text is mended in one place.

#include <QByteArray>
#include <QString>

#include "widgets/filecounts.h"

namespace testsupport::texts {

inline const QByteArray kBom("\xEF\xBB\xBF");

// The recode-files batch.
inline const QString kRecodeAllDone = QStringLiteral("Все файлы успешно перекодированы!");
// Status and box of a batch with failures: `failed` of `total` files.
inline QString recodeSomeFailed(int failed, int total)
{
    return QStringLiteral("Не удалось перекодировать %1 из %2").arg(countOfFiles(failed), groupedCount(total));
}
inline const QString kRecoding = QStringLiteral("Перекодировка файла %1");
inline const QString kBackingUp = QStringLiteral("Создание резервной копии %1");
inline const QString kBackupFailed = QStringLiteral("Не удалось создать резервную копию для %1");
// Log line: from, to, path.
inline const QString kRecodeLogLine = QStringLiteral("Изменена кодировка с %1 на %2, файл: %3");

// The remove-BOM batch: its status, its box, and each file's outcome in the log.
inline const QString kBomAllDone = QStringLiteral("Все файлы успешно обработаны!");
// The box of a batch with failures: `failed` of `total` files.
inline QString bomSomeFailed(int failed, int total)
{
    return QStringLiteral("Не удалось убрать метку BOM у %1 из %2")
        .arg(countOfFilesGenitive(failed), groupedCount(total));
}
// Its status, which also names the log.
inline QString bomSomeFailedStatus(int failed, int total, const QString &logPath)
{
    return bomSomeFailed(failed, total) +
        QStringLiteral(". Обратитесь к журналу %1 для более подробной информации.").arg(logPath);
}
// Status while a file is worked on: its path.
inline const QString kRemovingBom = QStringLiteral("Удаление BOM у файла %1");
inline const QString kBomRemoved = QStringLiteral("Метка порядка байтов (BOM) удалена");
inline const QString kNoBom = QStringLiteral("В файле нет метки порядка байтов (BOM)");
inline const QString kNoSuchFile = QStringLiteral("Нет такого файла");
inline const QString kCannotOpen = QStringLiteral("Не удалось открыть файл для обработки: ");
inline const QString kCannotWrite = QStringLiteral("Не удалось записать данные в файл: ");
// Log line: path, outcome.
inline const QString kBomLogLine = QStringLiteral("Удаление BOM у файла %1: %2");

// The operating system's errors, in the program's own words whatever the locale.
inline const QString kOsNoSuchFile = QStringLiteral("Нет такого файла или каталога");
inline const QString kOsDenied = QStringLiteral("Отказано в доступе");
inline const QString kOsNoSpace = QStringLiteral("Нет места на устройстве");
inline const QString kOsTooLarge = QStringLiteral("Файл слишком велик");
inline const QString kOsIsFolder = QStringLiteral("Это каталог");

// The shared file-list panel.
// Both batches, with nothing listed.
inline const QString kEmptyList = QStringLiteral("Список пуст: сначала найдите или перетащите файлы");
inline const QString kSearchingIn = QStringLiteral("Поиск файлов в ");
inline const QString kSearchDone = QStringLiteral("Поиск завершён, найдено файлов: %1");
inline const QString kSorting = QStringLiteral("Сортировка списка...");
inline const QString kAdded = QStringLiteral("Добавлено файлов: %1");
inline const QString kDeleted = QStringLiteral("Из списка удалено файлов: %1");

// The recode-text tab.
inline const QString kPasteText = QStringLiteral("Вставьте текст в левое поле");
inline const QString kReadsRight = QStringLiteral("Текст уже читается правильно");
inline const QString kTextRecoded = QStringLiteral("Текст перекодирован из %1 в %2");
// Path, charset.
inline const QString kFileOpened = QStringLiteral("Открыт файл %1 в кодировке %2");
inline const QString kFileSaved = QStringLiteral("Сохранён файл %1 в кодировке %2");

}  // namespace testsupport::texts
