#include "text/bombatch.h"

#include "text/batchjournal.h"
#include "text/bom.h"

#include <QCoreApplication>
#include <QFile>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("RemoveBomTab", text);
}

FileOutcome bomOutcome(const QString &path, FileOutcome::Kind kind, const QString &message)
{
    FileOutcome outcome;
    outcome.kind = kind;
    outcome.path = path;
    if (kind == FileOutcome::Refused)
        outcome.reason = message;
    const QString logged = kind == FileOutcome::Refused ? tr("Ошибка: ") + message : message;
    // One pass, so that a "%1" in the path is not taken for a place of the outcome.
    outcome.logLine = tr("Удаление BOM у файла %1: %2").arg(path, logged);
    return outcome;
}

}  // namespace

FileOutcome BomBatch::removeMark(const QString &path)
{
    // A file listed under two names loses one mark, not two: a text that begins with a second
    // mark keeps it.
    const QByteArray identity = BatchJournal::fileIdentity(path);
    const auto earlier = m_seen.constFind(identity);
    if (!identity.isEmpty() && earlier != m_seen.constEnd()) {
        if (earlier->done) {
            return bomOutcome(path, FileOutcome::Unchanged,
                              tr("это тот же файл, что и %1, BOM у него уже удалён в этом запуске").arg(earlier->path));
        }
        return bomOutcome(path, FileOutcome::Refused,
                          tr("это тот же файл, что и %1, который обработать не удалось").arg(earlier->path));
    }
    const BomRemovalResult result = removeUtf8Bom(path, m_recorder, identity);
    if (!identity.isEmpty())
        m_seen.insert(identity, {path, result.ok});
    if (!result.ok)
        return bomOutcome(path, FileOutcome::Refused, result.message);
    FileOutcome outcome = bomOutcome(path, result.removed ? FileOutcome::Done : FileOutcome::Unchanged, result.message);
    if (result.removed)
        outcome.change = tr("BOM удалён");
    return outcome;
}
