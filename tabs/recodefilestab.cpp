#include "tabs/recodefilestab.h"
#include "ui_recodefilestab.h"

#include "app/activitylog.h"
#include "app/settingsio.h"
#include "text/appglobals.h"
#include "text/charsetdetector.h"
#include "text/filetimes.h"
#include "text/textfile.h"
#include "widgets/filecounts.h"

#include <QFile>
#include <QTemporaryFile>
#include <QStringListModel>

#include <algorithm>

namespace {
const QString kGroup = QStringLiteral("recodefiles");
const QString kUtf8 = QStringLiteral("utf-8");
const QString kUtf8WithBom = QStringLiteral("utf-8 (BOM)");
const QString kWindows1251 = QStringLiteral("windows-1251");
const QByteArray kUtf8Bom("\xEF\xBB\xBF");
}

RecodeFilesTab::RecodeFilesTab(QWidget *parent)
    : FileListTab(parent)
    , ui(new Ui::RecpdeFilesTab)
{
    ui->setupUi(this);
    const AppGlobals *globals = AppGlobals::instance();
    ui->fromCharsetCombo->addItem(autoSourceText());
    ui->fromCharsetCombo->addItems(globals->fromCharsets);
    ui->saveCharsetCombo->addItems(globals->saveCharsets);
    // Until the settings say otherwise, each file's charset is found from its bytes, and files
    // become UTF-8, which every program of today reads.
    ui->fromCharsetCombo->setCurrentIndex(0);
    ui->saveCharsetCombo->setCurrentIndex(std::max(0, ui->saveCharsetCombo->findText(kUtf8)));

    PanelWidgets panel =
        panelOf(ui,
                {ui->fromCharsetCombo, ui->saveCharsetCombo, ui->lookAlikesCheckbox, ui->forceSourceCheckbox,
                 ui->fixDeclarationCheckbox, ui->saveOriginalCheckbox, ui->originExtensionCombo, ui->recodeButton});
    panel.backupExtensionCombo = ui->originExtensionCombo;
    setUpPanel(panel);
}

RecodeFilesTab::~RecodeFilesTab()
{
    delete filesModel;
    delete ui;
}

QString RecodeFilesTab::autoSourceText()
{
    return tr("Определить автоматически");
}

QString RecodeFilesTab::doubleClickCharset(const QString &) const
{
    // With "Определить автоматически" no charset is chosen: the text tab detects it when it opens
    // the file, and says how sure it is.
    if (ui->fromCharsetCombo->currentText() != autoSourceText())
        return ui->fromCharsetCombo->currentText();
    return QString();
}

void RecodeFilesTab::loadSettings(SettingsFile *settings)
{
    settings->beginGroup(kGroup);
    restoreComboItem(*settings, QStringLiteral("charsetFrom"), ui->fromCharsetCombo);
    restoreComboItem(*settings, QStringLiteral("charsetTo"), ui->saveCharsetCombo);
    loadPanelSettings(settings);
    restoreCheckBox(*settings, QStringLiteral("saveOriginalFile"), ui->saveOriginalCheckbox);
    restoreComboText(*settings, QStringLiteral("originalFileExtension"), ui->originExtensionCombo);
    restoreCheckBox(*settings, QStringLiteral("replaceWithLookAlikes"), ui->lookAlikesCheckbox);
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
    settings->setValue(QStringLiteral("replaceWithLookAlikes"), ui->lookAlikesCheckbox->isChecked());
    settings->endGroup();
}

void RecodeFilesTab::setFileTimes(const QString &path, const FileTimes &times)
{
    restoreFileTimes(path, times);
}

QString RecodeFilesTab::makeBackup(const QString &path, const QString &extension)
{
    // The copy is made under a free temporary name first and replaces an older backup only once
    // it is complete, so a copy that fails (a full disk) leaves the older backup as it was.
    const QString backupPath = path + extension;
    QString copyPath;
    {
        QTemporaryFile reserved(backupPath + QLatin1String(".XXXXXX"));
        if (!reserved.open())
            return reserved.errorString();
        copyPath = reserved.fileName();
    }
    QFile original(path);
    if (!original.copy(copyPath)) {
        QFile::remove(copyPath);
        return original.errorString();
    }
    if (QFile::exists(backupPath))
        QFile::remove(backupPath);
    QFile copy(copyPath);
    if (copy.rename(backupPath))
        return QString();
    QFile::remove(copyPath);
    return copy.errorString();
}

RecodeFilesTab::SourceChoice RecodeFilesTab::chooseSource(const QByteArray &content, const RecodeJob &job) const
{
    SourceChoice choice;
    if (!job.detectSource) {
        // UTF-8 read as a single-byte charset gives two or three characters per letter, and a
        // batch run a second time over the same folder would do exactly that.
        if (job.fromCharset != kUtf8 && isUtf8Text(content)) {
            choice.refusal = tr("файл уже в кодировке utf-8, а перекодировка с %1 закодировала бы его второй раз")
                                 .arg(job.fromCharset);
            return choice;
        }
        choice.charset = job.fromCharset;
        return choice;
    }

    // The whole content is examined, not only its beginning: a file that turns into another
    // charset further on is found out and refused instead of being half garbled.
    const CharsetDetection detection = detectCharset(content);
    choice.detected = true;
    if (detection.isBinary) {
        choice.refusal = binaryContentReason(content);
        if (choice.refusal.isEmpty())
            choice.refusal = tr("это двоичный файл, а не текст");
        return choice;
    }
    if (detection.isAscii) {
        // Reads the same in every charset; only a byte-order mark for the target could change it.
        choice.charset = kUtf8;
        choice.asciiOnly = true;
        choice.alreadyInTarget = job.toCharset != kUtf8WithBom;
        return choice;
    }
    if (!detection.confident) {
        QStringList close;
        for (const CharsetCandidate &candidate : detection.candidates.mid(0, 2))
            close.append(candidate.charset);
        choice.refusal = tr("кодировку не удалось определить уверенно (ближе всего %1), выберите исходную "
                            "кодировку сами")
                             .arg(close.join(tr(" и ")));
        return choice;
    }
    choice.charset = detection.charset;
    if (job.toCharset == kUtf8WithBom)
        choice.alreadyInTarget = choice.charset == kUtf8 && content.startsWith(kUtf8Bom);
    else
        choice.alreadyInTarget = choice.charset == job.toCharset;
    return choice;
}

BatchFileOutcome RecodeFilesTab::recodeListedFile(const QString &path, bool showProgress, RecodeJob &job)
{
    BatchFileOutcome outcome;
    if (showProgress)
        emit statusUpdated(tr("Перекодировка файла %1").arg(path));
    // Read and check everything first: only a file that really changes gets a backup and a rewrite.
    const FileContentReadResult file = readFileContent(path);
    if (!file.ok) {
        outcome.failure = tr("не удалось прочитать файл: %1").arg(file.errorString);
        return outcome;
    }
    const auto seen = job.seen.constFind(file.identity);
    if (seen != job.seen.constEnd()) {
        // Converting it again would take the converted bytes for source bytes.
        if (seen->done) {
            writeLog(tr("Файл %1 уже перекодирован в этом запуске под именем %2").arg(path, seen->path));
            outcome.done = true;
        } else {
            outcome.failure = tr("это тот же файл, что и %1, который перекодировать не удалось").arg(seen->path);
        }
        return outcome;
    }
    job.seen.insert(file.identity, {path, false});

    const SourceChoice source = chooseSource(file.bytes, job);
    if (!source.refusal.isEmpty()) {
        outcome.failure = source.refusal;
        return outcome;
    }
    // How the log names the source: the charset the user chose, or what was found in the bytes.
    const QString foundSource = source.asciiOnly ? QStringLiteral("ASCII") : source.charset;
    if (source.alreadyInTarget) {
        // Nothing to write: the file keeps its bytes, its times and its identity.
        if (source.asciiOnly)
            writeLog(
                tr("Файл не изменён: в нём только символы ASCII, одинаковые во всех кодировках, файл: %1").arg(path));
        else
            writeLog(tr("Файл уже в кодировке %1, не изменён: %2").arg(job.toCharset, path));
        job.seen[file.identity].done = true;
        outcome.done = true;
        return outcome;
    }
    const ContentRecodeResult recoded = recodeContent(file.bytes, source.charset, job.toCharset, job.useLookAlikes);
    if (recoded.outcome == ContentRecodeResult::Refused) {
        outcome.failure = recoded.reason;
        return outcome;
    }
    if (recoded.outcome == ContentRecodeResult::Unchanged) {
        // Nothing to write: the file keeps its bytes, its times and its identity, and needs no backup.
        const QString sourceName =
            source.detected ? tr("%1 (определена автоматически)").arg(foundSource) : source.charset;
        writeLog(tr("Файл не изменён: перекодировка с %1 на %2 не меняет в нём ни байта, файл: %3")
                     .arg(sourceName, job.toCharset, path));
        job.seen[file.identity].done = true;
        outcome.done = true;
        return outcome;
    }
    if (job.withBackup) {
        if (showProgress)
            emit statusUpdated(tr("Создание резервной копии %1").arg(path));
        const QString backupError = makeBackup(path, job.extension);
        if (!backupError.isEmpty()) {
            emit statusUpdated(tr("Не удалось создать резервную копию для %1").arg(path));
            outcome.failure = tr("не удалось создать резервную копию %1: %2").arg(path + job.extension, backupError);
            return outcome;
        }
    }
    const TextFileWriteResult written = replaceFileContent(path, recoded.bytes, file.bytes, file.times);
    if (!written.ok) {
        outcome.failure = tr("не удалось записать файл: %1").arg(written.errorString);
        return outcome;
    }
    QString line = source.detected
        ? tr("Изменена кодировка с %1 (определена автоматически) на %2, файл: %3").arg(foundSource, job.toCharset, path)
        : tr("Изменена кодировка с %1 на %2, файл: %3").arg(source.charset, job.toCharset, path);
    if (recoded.lookAlikes > 0)
        line += tr(" (заменено похожими символами: %1)").arg(recoded.lookAlikes);
    writeLog(line);
    job.seen[file.identity].done = true;
    outcome.done = true;
    return outcome;
}

void RecodeFilesTab::on_recodeButton_clicked()
{
    RecodeJob job;
    job.detectSource = ui->fromCharsetCombo->currentText() == autoSourceText();
    if (!job.detectSource)
        job.fromCharset = ui->fromCharsetCombo->currentText();
    job.toCharset = ui->saveCharsetCombo->currentText();
    job.extension = ui->originExtensionCombo->currentText();
    job.withBackup = ui->saveOriginalCheckbox->isChecked();
    job.useLookAlikes = ui->lookAlikesCheckbox->isChecked();
    if (job.withBackup && job.extension.isEmpty()) {
        // Recoding without the backups the user asked for would leave no copy of the originals.
        emit statusUpdated(tr("Перекодировка не начата: резервные копии включены, но расширение для них не задано. "
                              "Укажите расширение или снимите флажок резервных копий."));
        return;
    }

    const BatchSummary summary = processListedFiles([&](const QString &path, bool showProgress) {
        const BatchFileOutcome outcome = recodeListedFile(path, showProgress, job);
        if (!outcome.done)
            writeLog(tr("Не удалось перекодировать файл %1: %2").arg(path, outcome.failure));
        return outcome;
    });
    if (summary.stopped) {
        QString status = tr("Остановлено: перекодировано %1 из %2")
                             .arg(groupedCount(summary.done), countOfFilesGenitive(summary.total));
        if (summary.failed() > 0)
            status += tr(", не удалось перекодировать: %1").arg(groupedCount(summary.failed()));
        emit statusUpdated(status);
        if (summary.failed() > 0)
            warnAboutFailures(status, summary);
        return;
    }
    if (summary.failed() == 0) {
        emit statusUpdated(tr("Все файлы успешно перекодированы!"));
        return;
    }
    const QString warning =
        tr("Не удалось перекодировать %1 из %2").arg(countOfFiles(summary.failed()), groupedCount(summary.total));
    emit statusUpdated(warning);
    warnAboutFailures(warning, summary);
}
