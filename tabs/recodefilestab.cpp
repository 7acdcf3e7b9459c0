#include "tabs/recodefilestab.h"
#include "ui_recodefilestab.h"

#include "text/activitylog.h"
#include "app/settingsio.h"
#include "text/appglobals.h"
#include "text/batchsession.h"
#include "text/charsetcatalogue.h"
#include "text/filetimes.h"
#include "widgets/filecounts.h"
#include "widgets/filepreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStringListModel>

#include <algorithm>

namespace {
const QString kGroup = QStringLiteral("recodefiles");
const QString kUtf8 = QStringLiteral("utf-8");
}

RecodeFilesTab::RecodeFilesTab(QWidget *parent)
    : FileListTab(parent)
    , ui(new Ui::RecpdeFilesTab)
{
    ui->setupUi(this);
    // Each entry carries its value as item data: the charset's name, or the automatic source's key.
    ui->fromCharsetCombo->addItem(autoSourceText(), CharsetCatalogue::autoKey());
    for (const QString &charset : CharsetCatalogue::charsets())
        ui->fromCharsetCombo->addItem(charset, charset);
    for (const QString &target : CharsetCatalogue::targets())
        ui->saveCharsetCombo->addItem(target, target);
    // Until the settings say otherwise, each file's charset is found from its bytes, and files
    // become UTF-8, which every program of today reads.
    ui->fromCharsetCombo->setCurrentIndex(0);
    ui->saveCharsetCombo->setCurrentIndex(std::max(0, ui->saveCharsetCombo->findData(kUtf8)));

    PanelWidgets panel =
        panelOf(ui,
                {ui->fromCharsetCombo, ui->saveCharsetCombo, ui->lookAlikesCheckbox, ui->forceSourceCheckbox,
                 ui->fixDeclarationCheckbox, ui->saveOriginalCheckbox, ui->originExtensionCombo, ui->recodeButton});
    panel.backupExtensionCombo = ui->originExtensionCombo;
    panel.startButton = ui->recodeButton;
    panel.countLabel = ui->batchCountLabel;
    panel.fields = {FileListModel::SizeField, FileListModel::CharsetField, FileListModel::ActionField,
                    FileListModel::OutcomeField};
    setUpPanel(panel);
    // What the batch would do follows the choices it depends on.
    for (QComboBox *combo : {ui->fromCharsetCombo, ui->saveCharsetCombo})
        connect(combo, &QComboBox::currentTextChanged, this, &RecodeFilesTab::previewOptionsChanged);
    for (QCheckBox *box : {ui->lookAlikesCheckbox, ui->forceSourceCheckbox, ui->fixDeclarationCheckbox})
        connect(box, &QCheckBox::toggled, this, &RecodeFilesTab::previewOptionsChanged);
}

PreviewPlanner RecodeFilesTab::previewPlanner() const
{
    // A batch of its own, made with the choices of this moment, plans each file on the reading thread.
    const RecodeOptions options = recodeOptions();
    const RecodeBatch batch(options);
    // A plan says what the content looks like whatever the source; should one not, the list
    // still shows it.
    RecodeOptions detecting = options;
    detecting.fromCharset = CharsetCatalogue::autoKey();
    const RecodeBatch detector(detecting);
    return [batch, detector](const QByteArray &content, const QString &rowSource) {
        RecodePlan plan = batch.plan(content, rowSource);
        if (plan.detected.isEmpty())
            plan.detected = detector.plan(content).detected;
        return plan;
    };
}

QString RecodeFilesTab::startButtonText(int files) const
{
    return tr("Пе&рекодировать %1").arg(countOfFiles(files));
}

RecodeFilesTab::~RecodeFilesTab()
{
    delete filesModel;
    delete ui;
}

QString RecodeFilesTab::autoSourceText()
{
    return CharsetCatalogue::autoLabel();
}

QString RecodeFilesTab::doubleClickCharset(const QString &) const
{
    // With "Определить автоматически" no charset is chosen: the text tab detects it when it opens
    // the file, and says how sure it is.
    const QString source = ui->fromCharsetCombo->currentData().toString();
    return source == CharsetCatalogue::autoKey() ? QString() : source;
}

void RecodeFilesTab::loadSettings(SettingsFile *settings)
{
    settings->beginGroup(kGroup);
    // The automatic source is stored as its key; older settings stored its label.
    const QString source =
        CharsetCatalogue::sourceFromSetting(settings->value(QStringLiteral("charsetFrom")).toString());
    if (!source.isEmpty())
        ui->fromCharsetCombo->setCurrentIndex(ui->fromCharsetCombo->findData(source));
    restoreComboItem(*settings, QStringLiteral("charsetTo"), ui->saveCharsetCombo);
    loadPanelSettings(settings);
    restoreCheckBox(*settings, QStringLiteral("saveOriginalFile"), ui->saveOriginalCheckbox);
    restoreComboText(*settings, QStringLiteral("originalFileExtension"), ui->originExtensionCombo);
    restoreCheckBox(*settings, QStringLiteral("replaceWithLookAlikes"), ui->lookAlikesCheckbox);
    restoreCheckBox(*settings, QStringLiteral("forceSource"), ui->forceSourceCheckbox);
    restoreCheckBox(*settings, QStringLiteral("fixDeclaration"), ui->fixDeclarationCheckbox);
    settings->endGroup();
}

void RecodeFilesTab::saveSettings(SettingsFile *settings)
{
    settings->beginGroup(kGroup);
    settings->setValue(QStringLiteral("charsetFrom"), ui->fromCharsetCombo->currentData());
    settings->setValue(QStringLiteral("charsetTo"), ui->saveCharsetCombo->currentData());
    savePanelSettings(settings);
    settings->setValue(QStringLiteral("saveOriginalFile"), ui->saveOriginalCheckbox->isChecked());
    settings->setValue(QStringLiteral("originalFileExtension"), ui->originExtensionCombo->currentText());
    settings->setValue(QStringLiteral("replaceWithLookAlikes"), ui->lookAlikesCheckbox->isChecked());
    settings->setValue(QStringLiteral("forceSource"), ui->forceSourceCheckbox->isChecked());
    settings->setValue(QStringLiteral("fixDeclaration"), ui->fixDeclarationCheckbox->isChecked());
    settings->endGroup();
}

void RecodeFilesTab::setFileTimes(const QString &path, const FileTimes &times)
{
    restoreFileTimes(path, times);
}

RecodeOptions RecodeFilesTab::recodeOptions() const
{
    RecodeOptions options;
    options.fromCharset = ui->fromCharsetCombo->currentData().toString();
    options.toCharset = ui->saveCharsetCombo->currentData().toString();
    options.backupExtension = ui->originExtensionCombo->currentText();
    options.withBackup = ui->saveOriginalCheckbox->isChecked();
    options.useLookAlikes = ui->lookAlikesCheckbox->isChecked();
    options.forceSource = ui->forceSourceCheckbox->isChecked();
    options.fixDeclaration = ui->fixDeclarationCheckbox->isChecked();
    return options;
}

void RecodeFilesTab::on_recodeButton_clicked()
{
    const RecodeOptions options = recodeOptions();
    if (refuseEmptyList())
        return;
    if (options.withBackup && options.backupExtension.isEmpty()) {
        // Recoding without the backups the user asked for would leave no copy of the originals.
        emit statusUpdated(tr("Перекодировка не начата: резервные копии включены, но расширение для них не задано. "
                              "Укажите расширение или снимите флажок резервных копий."));
        return;
    }

    BatchSession session(placesBesideLog(AppGlobals::instance()->logFilePath));
    if (!startBatchSession(session, BatchJournalContents::Recode, tr("Перекодировка не начата: %1")))
        return;
    // Undo can't give back what the journal doesn't hold: said before any file changes.
    const int uncovered = listedFilesBiggerThan(RecodeBatch::kWholeFileBytes);
    if (uncovered > 0) {
        const QString notice = tr("Отменить перекодировку нельзя будет для файлов больше %1 МиБ: %2")
                                   .arg(RecodeBatch::kWholeFileBytes / (1024 * 1024))
                                   .arg(groupedCount(uncovered));
        emit statusUpdated(notice);
        writeLog(notice);
    }
    RecodeBatch batch(options);
    batch.setRecorder(session.recorder());
    bool showProgress = false;
    batch.setStatusSink([this, &showProgress](const QString &text, bool progressOnly) {
        if (showProgress || !progressOnly)
            emit statusUpdated(text);
    });
    const BatchSummary summary = processListedFiles([&](const QString &path, bool progressDue) {
        showProgress = progressDue;
        if (showProgress)
            emit statusUpdated(tr("Перекодировка файла %1").arg(path));
        const FileOutcome outcome = batch.recodeFile(path, rowSource(path));
        writeLog(outcome.logLine);
        return BatchFileOutcome{outcome.finished(), outcome.reason};
    });
    BatchEndTexts texts;
    texts.stopped = tr("Остановлено: перекодировано %1 из %2");
    texts.stoppedFailures = tr(", не удалось перекодировать: %1");
    texts.allDone = tr("Все файлы успешно перекодированы!");
    texts.someFailed = tr("Не удалось перекодировать %1 из %2");
    reportBatchEnd(summary, texts);
}
