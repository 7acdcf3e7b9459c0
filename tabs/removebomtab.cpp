/*
 * Fits the remove-BOM tab onto the shared file-list panel. The constructor gives the panel its
 * start button, its count label and the size, mark and outcome columns, and acceptsFile admits
 * only files that begin with the UTF-8 mark. Pressing the button opens a batch session whose
 * journal lies beside the log. It then runs BomBatch over the listed files with the session's
 * recorder, logs each file's outcome and reports the end with texts that point to the log.
 * Settings live in their own group.
 */
#include "tabs/removebomtab.h"
#include "ui_removebomtab.h"

#include "text/activitylog.h"
#include "text/bom.h"
#include "text/appglobals.h"
#include "text/batchsession.h"
#include "text/bombatch.h"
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

    PanelWidgets panel = panelOf(ui, {ui->removeBomButton});
    panel.startButton = ui->removeBomButton;
    panel.countLabel = ui->batchCountLabel;
    panel.fields = {FileListModel::SizeField, FileListModel::MarkField, FileListModel::OutcomeField};
    setUpPanel(panel);
}

QString RemoveBomTab::startButtonText(int files) const
{
    // The panel calls this with the number of listed files, and the count is worded in the
    // genitive that the phrase needs after "у".
    return tr("&Убрать BOM у %1").arg(countOfFilesGenitive(files));
}

RemoveBomTab::~RemoveBomTab()
{
    // The tab owns filesModel, so it frees it here along with the generated form.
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
    // Nothing starts on an empty list.
    if (refuseEmptyList())
        return;
    BatchSession session(placesBesideLog(AppGlobals::instance()->logFilePath));
    // When the session can't start, no file is touched, and the text carries the reason in its %1.
    if (!startBatchSession(session, BatchJournalContents::RemoveMark, tr("Удаление BOM не начато: %1")))
        return;
    BomBatch batch;
    batch.setRecorder(session.recorder());
    // Called once for each listed file. The finished flag it returns tells the panel which files
    // failed, so those stay listed.
    const BatchSummary summary = processListedFiles([this, &batch](const QString &path, bool showProgress) {
        if (showProgress)
            emit statusUpdated(tr("Удаление BOM у файла %1").arg(path));
        const FileOutcome outcome = batch.removeMark(path);
        writeLog(outcome.logLine);
        return BatchFileOutcome{outcome.finished(), outcome.reason};
    });
    BatchEndTexts texts;
    texts.stopped = tr("Остановлено: обработано %1 из %2");
    texts.stoppedFailures = tr(", не удалось обработать: %1");
    texts.allDone = tr("Все файлы успешно обработаны!");
    texts.someFailed = tr("Не удалось убрать метку BOM у %1 из %2");
    texts.failedInGenitive = true;
    texts.pointsToLog = true;
    reportBatchEnd(summary, texts);
}
