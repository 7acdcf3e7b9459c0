#include "tabs/removebomtab.h"
#include "ui_removebomtab.h"

#include "app/activitylog.h"
#include "text/appglobals.h"
#include "text/bom.h"
#include "widgets/filecounts.h"

#include <QStringListModel>

namespace {
const QString kGroup = QStringLiteral("removebom");
}

RemoveBomTab::RemoveBomTab(QWidget *parent)
    : FileListTab(parent)
    , ui(new Ui::RemoveBomTab)
{
    ui->setupUi(this);

    setUpPanel(panelOf(ui, {ui->removeBomButton}));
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
    const BatchSummary summary = processListedFiles([this](const QString &path, bool showProgress) {
        if (showProgress)
            emit statusUpdated(tr("Удаление BOM у файла %1").arg(path));
        const BomRemovalResult result = removeUtf8Bom(path);
        const QString outcome = result.ok ? result.message : QStringLiteral("Ошибка: ") + result.message;
        // One pass, so that a "%1" in the path is not taken for a place of the outcome.
        writeLog(tr("Удаление BOM у файла %1: %2").arg(path, outcome));
        BatchFileOutcome fileOutcome;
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
