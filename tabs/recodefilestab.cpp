#include "tabs/recodefilestab.h"
#include "ui_recodefilestab.h"

#include "app/activitylog.h"
#include "app/settingsio.h"
#include "text/appglobals.h"
#include "text/filetimes.h"
#include "text/specialfile.h"
#include "text/textfile.h"

#include <QFile>
#include <QTemporaryFile>
#include <QStringListModel>

namespace {
const QString kGroup = QStringLiteral("recodefiles");
}

RecodeFilesTab::RecodeFilesTab(QWidget *parent)
    : FileListTab(parent)
    , ui(new Ui::RecpdeFilesTab)
{
    ui->setupUi(this);
    const AppGlobals *globals = AppGlobals::instance();
    ui->fromCharsetCombo->addItems(globals->fromCharsets);
    ui->saveCharsetCombo->addItems(globals->saveCharsets);

    setUpPanel(panelOf(ui,
                       {ui->fromCharsetCombo, ui->saveCharsetCombo, ui->saveOriginalCheckbox, ui->originExtensionCombo,
                        ui->recodeButton}));
}

RecodeFilesTab::~RecodeFilesTab()
{
    delete filesModel;
    delete ui;
}

QString RecodeFilesTab::doubleClickCharset() const
{
    return ui->fromCharsetCombo->currentText();
}

void RecodeFilesTab::loadSettings(SettingsFile *settings)
{
    settings->beginGroup(kGroup);
    restoreComboItem(*settings, QStringLiteral("charsetFrom"), ui->fromCharsetCombo);
    restoreComboItem(*settings, QStringLiteral("charsetTo"), ui->saveCharsetCombo);
    loadPanelSettings(settings);
    restoreCheckBox(*settings, QStringLiteral("saveOriginalFile"), ui->saveOriginalCheckbox);
    restoreComboText(*settings, QStringLiteral("originalFileExtension"), ui->originExtensionCombo);
    settings->endGroup();
}

void RecodeFilesTab::saveSettings(SettingsFile *settings)
{
    settings->beginGroup(kGroup);
    settings->setValue(QStringLiteral("charsetFrom"), ui->fromCharsetCombo->currentText());
    settings->setValue(QStringLiteral("charsetTo"), ui->saveCharsetCombo->currentText());
    savePanelSettings(settings);
    settings->setValue(QStringLiteral("saveOriginalFile"), ui->saveOriginalCheckbox->isChecked());
    settings->setValue(QStringLiteral("originalFileExtension"), ui->originExtensionCombo->currentText());
    settings->endGroup();
}

void RecodeFilesTab::setFileTimes(const QString &path, const FileTimes &times)
{
    restoreFileTimes(path, times);
}

bool RecodeFilesTab::makeBackup(const QString &path, const QString &extension)
{
    // Copying a FIFO would wait for a writer, copying a device might never end.
    if (isSpecialFile(path))
        return false;
    // The copy is made under a free temporary name first and replaces an older backup only once
    // it is complete, so a copy that fails (a full disk) leaves the older backup as it was.
    const QString backupPath = path + extension;
    QString copyPath;
    {
        QTemporaryFile reserved(backupPath + QLatin1String(".XXXXXX"));
        if (!reserved.open())
            return false;
        copyPath = reserved.fileName();
    }
    if (!QFile::copy(path, copyPath))
        return false;
    if (QFile::exists(backupPath))
        QFile::remove(backupPath);
    if (QFile::rename(copyPath, backupPath))
        return true;
    QFile::remove(copyPath);
    return false;
}

void RecodeFilesTab::on_recodeButton_clicked()
{
    const QString fromCharset = ui->fromCharsetCombo->currentText();
    const QString toCharset = ui->saveCharsetCombo->currentText();
    const QString extension = ui->originExtensionCombo->currentText();
    const bool withBackup = ui->saveOriginalCheckbox->isChecked() && !extension.isEmpty();

    const int failures = processListedFiles([&](const QString &path, bool showProgress) {
        if (withBackup) {
            if (showProgress)
                emit statusUpdated(tr("Создаём резервную копию %1").arg(path));
            if (!makeBackup(path, extension)) {
                emit statusUpdated(tr("Не удалось создать резервную копию для %1").arg(path));
                return false;
            }
        }
        if (showProgress)
            emit statusUpdated(tr("Перекодировка файла %1").arg(path));
        const TextFileReadResult read = readTextFile(path, fromCharset);
        if (!read.ok || !writeTextFile(path, read.text, toCharset, false).ok)
            return false;
        setFileTimes(path, read.times);
        writeLog(tr("Изменена кодировка с %1 на %2, файл: %3").arg(fromCharset, toCharset, path));
        return true;
    });
    if (failures == 0) {
        emit statusUpdated(tr("Все файлы успешно перекодированы!"));
        return;
    }
    const QString warning = tr("Обработка файлов завершена, но некоторые из них не удалось перекодировать.");
    emit statusUpdated(warning);
    warnAboutFailures(warning);
}
