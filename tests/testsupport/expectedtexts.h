#pragma once

// The program's own texts that several test programs expect: statuses, box texts, log lines
// and per-file outcomes, written once so that a mended text is mended in one place.

#include <QByteArray>
#include <QString>

namespace testsupport::texts {

inline const QByteArray kBom("\xEF\xBB\xBF");

// The recode-files batch.
inline const QString kRecodeAllDone = QStringLiteral("Все файлы успешно перекодированы!");
inline const QString kRecodeSomeFailed =
    QStringLiteral("Обработка файлов завершена, но некоторые из них не удалось перекодировать.");
inline const QString kRecoding = QStringLiteral("Перекодировка файла %1");
inline const QString kBackingUp = QStringLiteral("Создаём резервную копию %1");
inline const QString kBackupFailed = QStringLiteral("Не удалось создать резервную копию для %1");
// Log line: from, to, path.
inline const QString kRecodeLogLine = QStringLiteral("Изменена кодировка с %1 на %2, файл: %3");

// The remove-BOM batch: its status, its box, and each file's outcome in the log.
inline const QString kBomAllDone = QStringLiteral("Все файлы успешно обработаны!");
inline const QString kBomSomeFailed =
    QStringLiteral("Обработка файлов завершена, но некоторые из них не удалось обработать.");
// Status: the log's path.
inline const QString kBomSomeFailedStatus =
    kBomSomeFailed + QStringLiteral(" Обратитесь к журналу %1 для более подробной информации.");
inline const QString kBomRemoved = QStringLiteral("Заголовок BOM успешно удалён");
inline const QString kNoBom = QStringLiteral("Файл не содержит BOM");
inline const QString kNoSuchFile = QStringLiteral("Нет такого файла");
inline const QString kCannotOpen = QStringLiteral("Не удалось открыть файл для обработки: ");
inline const QString kCannotWrite = QStringLiteral("Не удалось записать данные в файл: ");
// Log line: path, outcome.
inline const QString kBomLogLine = QStringLiteral("Удаление BOM у файла %1: %2");

// The shared file-list panel.
// Both batches, with nothing listed.
inline const QString kEmptyList = QStringLiteral("Список пуст: сначала найдите или перетащите файлы");
inline const QString kSearchingIn = QStringLiteral("Поиск файлов в ");
inline const QString kSearchDone = QStringLiteral("Поиск завершён, найдено файлов: %1");
inline const QString kSorting = QStringLiteral("Сортировка списка...");
inline const QString kAdded = QStringLiteral("Добавлено файлов: %1");
inline const QString kDeleted = QStringLiteral("Из списка удалено файлов: %1");

}  // namespace testsupport::texts
