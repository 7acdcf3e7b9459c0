/*
 * planNameFix looks at a path's file name and, when hasEscapedBytes reports it, decodes its bytes
 * in the charset likelyNameCharset picks, returning either the new path beside the old one or a
 * user refusal text, without touching the disk. RenameBatch::rename runs that plan, records the
 * rename with the recorder if one is set, then renames without replacing. A refusal or a system
 * failure both end as a Refused outcome with a log line; success gives a Done outcome naming the
 * old and new names.
 */
#include "text/renamebatch.h"

#include "text/batchrecorder.h"
#include "text/charsetcodec.h"
#include "text/filenamecodec.h"
#include "text/namecharset.h"
#include "text/oserrors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <cerrno>
#include <cstdio>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("RenameBatch", text);
}

// Renames without ever replacing a file that has the new name, even one made a moment before;
// the system's reason when it failed.
QString renameWithoutReplacing(const QString &from, const QString &to)
{
#ifdef Q_OS_LINUX
    // RENAME_NOREPLACE makes the existence check part of the rename itself, so a file made after
    // planNameFix's check is still never overwritten; on failure errno carries the reason.
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                    RENAME_NOREPLACE) == 0)
        return QString();
    return russianSystemError(errno);
#else
    // QFile::rename refuses an existing target of its own accord.
    QFile file(from);
    return file.rename(to) ? QString() : russianFileError(file.errorString());
#endif
}

}  // namespace

NameFix planNameFix(const QString &path)
{
    NameFix fix;
    fix.path = path;
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!hasEscapedBytes(name)) {
        fix.refusal = tr("имя уже в UTF-8");
        return fix;
    }
    const QByteArray bytes = encodeFileNameBytes(name);
    fix.charset = likelyNameCharset(bytes);
    QTextCodec *codec = codecForCharset(fix.charset);
    if (!codec) {
        fix.refusal = tr("не удалось понять, в какой кодировке имя");
        return fix;
    }
    const QString readable = codec->toUnicode(bytes);
    // A replacement character means some bytes didn't decode in that charset, and a slash would
    // turn the new name into a path inside another folder.
    if (readable.contains(QChar::ReplacementCharacter) || readable.contains(QLatin1Char('/'))) {
        fix.refusal = tr("имя не читается в кодировке %1").arg(fix.charset);
        return fix;
    }
    const QString newPath = info.path() + QLatin1Char('/') + readable;
    // isSymLink also catches a dangling link, which exists() misses because it follows the link.
    if (QFileInfo::exists(newPath) || QFileInfo(newPath).isSymLink()) {
        fix.refusal = tr("файл с именем «%1» уже есть").arg(readable);
        return fix;
    }
    fix.newPath = newPath;
    return fix;
}

FileOutcome RenameBatch::rename(const QString &path)
{
    FileOutcome outcome;
    outcome.path = path;
    const NameFix fix = planNameFix(path);
    QString failure = fix.refusal;
    if (failure.isEmpty()) {
        // The record is made before the rename, so it exists even when the rename then fails.
        if (m_recorder)
            m_recorder->recordRename(path, fix.newPath);
        failure = renameWithoutReplacing(path, fix.newPath);
    }
    if (!failure.isEmpty()) {
        outcome.kind = FileOutcome::Refused;
        outcome.reason = failure;
        outcome.logLine = tr("Не удалось переименовать файл %1: %2").arg(path, failure);
        return outcome;
    }
    outcome.kind = FileOutcome::Done;
    outcome.change = tr("%1 → %2").arg(QFileInfo(path).fileName(), QFileInfo(fix.newPath).fileName());
    outcome.logLine =
        tr("Файл переименован из %1 в %2 (имя было в %3)").arg(path, fix.newPath, fix.charset);
    return outcome;
}
