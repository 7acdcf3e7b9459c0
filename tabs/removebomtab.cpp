#include "tabs/removebomtab.h"
#include "ui_removebomtab.h"

#include "app/activitylog.h"
#include "text/appglobals.h"
#include "text/bom.h"
#include "widgets/filecounts.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringListModel>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
const QString kGroup = QStringLiteral("removebom");

// Tells two paths of one file (hard links, a symbolic link and its target) apart from two
// files; empty when the file can't be examined.
QByteArray fileIdentity(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
#else
    return QFileInfo(path).canonicalFilePath().toUtf8();
#endif
}

// A file met earlier in the run: the path it was met under and whether it was done.
struct SeenFile
{
    QString path;
    bool done = false;
};
}

RemoveBomTab::RemoveBomTab(QWidget *parent)
    : FileListTab(parent)
    , ui(new Ui::RemoveBomTab)
{
    ui->setupUi(this);

    PanelWidgets panel = panelOf(ui, {ui->removeBomButton});
    panel.startButton = ui->removeBomButton;
    panel.countLabel = ui->batchCountLabel;
    panel.fields = {FileListModel::SizeField, FileListModel::MarkField, FileListModel::OutcomeField};
    setUpPanel(panel);
}

QString RemoveBomTab::startButtonText(int files) const
{
    return tr("&Убрать BOM у %1").arg(countOfFilesGenitive(files));
}

RemoveBomTab::~RemoveBomTab()
{
    delete filesModel;
    delete ui;
}

bool RemoveBomTab::acceptsFile(const QString &path) const
{
    return hasUtf8Bom(path);
}

QString RemoveBomTab::doubleClickCharset(const QString &) const
{
    // A listed file begins with the UTF-8 mark, so it is opened as UTF-8.
    return QStringLiteral("utf-8");
}

void RemoveBomTab::loadSettings(SettingsFile *settings)
{
    settings->beginGroup(kGroup);
    loadPanelSettings(settings);
    settings->endGroup();
}

void RemoveBomTab::saveSettings(SettingsFile *settings)
{
    settings->beginGroup(kGroup);
    savePanelSettings(settings);
    settings->endGroup();
}

void RemoveBomTab::on_removeBomButton_clicked()
{
    if (refuseEmptyList())
        return;
    // A file listed under two names loses one mark, not two: a text that begins with a second
    // mark keeps it.
    QHash<QByteArray, SeenFile> seen;
    const BatchSummary summary = processListedFiles([this, &seen](const QString &path, bool showProgress) {
        if (showProgress)
            emit statusUpdated(tr("Удаление BOM у файла %1").arg(path));
        BatchFileOutcome fileOutcome;
        const QByteArray identity = fileIdentity(path);
        const auto earlier = seen.constFind(identity);
        if (!identity.isEmpty() && earlier != seen.constEnd()) {
            fileOutcome.done = earlier->done;
            fileOutcome.failure = earlier->done
                ? tr("это тот же файл, что и %1, BOM у него уже удалён в этом запуске").arg(earlier->path)
                : tr("это тот же файл, что и %1, который обработать не удалось").arg(earlier->path);
            const QString outcome =
                earlier->done ? fileOutcome.failure : QStringLiteral("Ошибка: ") + fileOutcome.failure;
            writeLog(tr("Удаление BOM у файла %1: %2").arg(path, outcome));
            return fileOutcome;
        }
        const BomRemovalResult result = removeUtf8Bom(path);
        if (!identity.isEmpty())
            seen.insert(identity, {path, result.ok});
        const QString outcome = result.ok ? result.message : QStringLiteral("Ошибка: ") + result.message;
        // One pass, so that a "%1" in the path is not taken for a place of the outcome.
        writeLog(tr("Удаление BOM у файла %1: %2").arg(path, outcome));
        fileOutcome.done = result.ok;
        fileOutcome.failure = result.message;
        return fileOutcome;
    });
    if (summary.stopped) {
        QString status =
            tr("Остановлено: обработано %1 из %2").arg(groupedCount(summary.done), countOfFilesGenitive(summary.total));
        if (summary.failed() > 0)
            status += tr(", не удалось обработать: %1").arg(groupedCount(summary.failed()));
        emit statusUpdated(status);
        if (summary.failed() > 0)
            warnAboutFailures(status, summary);
        return;
    }
    if (summary.failed() == 0) {
        emit statusUpdated(tr("Все файлы успешно обработаны!"));
        return;
    }
    const QString warning = tr("Не удалось убрать метку BOM у %1 из %2")
                                .arg(countOfFilesGenitive(summary.failed()), groupedCount(summary.total));
    emit statusUpdated(tr("%1. Обратитесь к журналу %2 для более подробной информации.")
                           .arg(warning, AppGlobals::instance()->logFilePath));
    warnAboutFailures(warning, summary);
}
