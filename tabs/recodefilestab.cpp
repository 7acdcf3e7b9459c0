#include "tabs/recodefilestab.h"
#include "ui_recodefilestab.h"

#include "app/activitylog.h"
#include "app/settingsio.h"
#include "text/appglobals.h"
#include "text/charsetdeclaration.h"
#include "text/charsetdetector.h"
#include "text/filetimes.h"
#include "text/inplacerewrite.h"
#include "text/oserrors.h"
#include "text/textfile.h"
#include "widgets/filecounts.h"
#include "text/utf8mix.h"
#include "widgets/filepreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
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
    const QString from =
        ui->fromCharsetCombo->currentText() == autoSourceText() ? QString() : ui->fromCharsetCombo->currentText();
    const QString to = ui->saveCharsetCombo->currentText();
    return [from, to](const QByteArray &content, const QString &rowSource) {
        return interimRecodePlan(content, rowSource.isEmpty() ? from : rowSource, to, !rowSource.isEmpty());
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
    restoreCheckBox(*settings, QStringLiteral("forceSource"), ui->forceSourceCheckbox);
    restoreCheckBox(*settings, QStringLiteral("fixDeclaration"), ui->fixDeclarationCheckbox);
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
    settings->setValue(QStringLiteral("forceSource"), ui->forceSourceCheckbox->isChecked());
    settings->setValue(QStringLiteral("fixDeclaration"), ui->fixDeclarationCheckbox->isChecked());
    settings->endGroup();
}

void RecodeFilesTab::setFileTimes(const QString &path, const FileTimes &times)
{
    restoreFileTimes(path, times);
}

namespace {

// A copy of a file's original content, made under a free temporary name next to the backup's
// name before the file is rewritten; it takes the backup's name only once the rewrite has
// succeeded, so that an older backup of that name survives every failure before. Left behind
// unnamed, it is removed.
class PendingBackup
{
public:
    ~PendingBackup()
    {
        if (!m_copyPath.isEmpty() && !m_keep)
            QFile::remove(m_copyPath);
    }

    // Copies `path` aside; the reason when that failed.
    QString prepare(const QString &path, const QString &backupPath)
    {
        m_backupPath = backupPath;
        const QFileInfo taken(backupPath);
        if (taken.isDir() && !taken.isSymLink())
            return RecodeFilesTab::tr("под этим именем уже есть папка");
        {
            QTemporaryFile reserved(backupPath + QLatin1String(".XXXXXX"));
            if (!reserved.open())
                return reserved.errorString();
            m_copyPath = reserved.fileName();
        }
        QFile original(path);
        if (!original.copy(m_copyPath)) {
            QFile::remove(m_copyPath);
            m_copyPath.clear();
            return original.errorString();
        }
        return QString();
    }

    // Gives the copy the backup's name, replacing an older backup; the reason when that failed.
    QString commit()
    {
        const QFileInfo older(m_backupPath);
        if (older.exists() || older.isSymLink())
            QFile::remove(m_backupPath);
        QFile copy(m_copyPath);
        if (!copy.rename(m_backupPath))
            return copy.errorString();
        m_copyPath.clear();
        return QString();
    }

    // The copy stays where it is, under its temporary name, which is returned.
    QString keep()
    {
        m_keep = true;
        return m_copyPath;
    }

private:
    QString m_backupPath;
    QString m_copyPath;
    bool m_keep = false;
};

QString mixedRefusal(const QString &first, const QString &second)
{
    return RecodeFilesTab::tr("в файле смешаны две кодировки, %1 и %2: перекодировка целиком испортила бы одну из "
                              "частей")
        .arg(first, second);
}

QString mixedLooksLike(const QString &first, const QString &second)
{
    return RecodeFilesTab::tr("смешивает две кодировки, %1 и %2").arg(first, second);
}

// The two parts of a mixed text as the detector names them, the rest's charset first.
QStringList mixedParts(const CharsetDetection &detection)
{
    QStringList parts = detection.mixedCharsets.mid(0, 2);
    while (parts.size() < 2)
        parts.append(RecodeFilesTab::tr("другая"));
    return parts;
}

QString utf8PieceName(const Utf8Mix &mix)
{
    return RecodeFilesTab::tr("utf-8 (строка %1)").arg(mix.pieceLine);
}

// The best single-byte reading of a text, for naming the part of a mixed text that isn't UTF-8.
QString singleByteReading(const CharsetDetection &detection)
{
    for (const CharsetCandidate &candidate : detection.candidates) {
        if (candidate.charset != kUtf8)
            return candidate.charset;
    }
    return RecodeFilesTab::tr("однобайтовая кодировка");
}

}  // namespace

RecodeFilesTab::Contradiction RecodeFilesTab::contradictionOfFixedSource(const QByteArray &content,
                                                                         const QString &source) const
{
    // Bytes that aren't UTF-8 refuse a utf-8 source anyway, with the first of them named.
    if (source == kUtf8)
        return {};
    const CharsetDetection detection = detectCharset(content);
    if (detection.isBinary || detection.isAscii)
        return {};
    const Utf8Mix mix = findUtf8Mix(content);
    if (mix.kind == Utf8Mix::StrayBytes) {
        return {tr("в кодировке utf-8 с недопустимыми байтами"),
                tr("файл в кодировке utf-8, кроме отдельных байтов (%1), а перекодировка с %2 закодировала бы его "
                   "второй раз")
                    .arg(describeInvalidBytes(mix.invalid, kUtf8), source)};
    }
    if (mix.kind == Utf8Mix::Utf8Piece) {
        const QString rest = singleByteReading(detection);
        return {mixedLooksLike(rest, utf8PieceName(mix)), mixedRefusal(rest, utf8PieceName(mix))};
    }
    if (detection.isMixed) {
        const QStringList parts = mixedParts(detection);
        return {mixedLooksLike(parts.at(0), parts.at(1)), mixedRefusal(parts.at(0), parts.at(1))};
    }
    // UTF-8 read as a single-byte charset gives two or three characters per letter, and a batch
    // run a second time over the same folder would do exactly that.
    if (detection.charset == kUtf8) {
        return {tr("уже в кодировке utf-8"),
                tr("файл уже в кодировке utf-8, а перекодировка с %1 закодировала бы его второй раз").arg(source)};
    }
    // A file in another charset of the catalogue, the output of an earlier run included.
    if (detection.confident && !detection.charset.isEmpty() && detection.charset != source) {
        return {tr("похож на %1").arg(detection.charset),
                tr("файл похож на %1, а не на %2: перекодировка с %2 испортила бы его").arg(detection.charset, source)};
    }
    return {};
}

QString RecodeFilesTab::refusalOfDetection(const QByteArray &content, const CharsetDetection &detection) const
{
    if (detection.isBinary) {
        const QString reason = binaryContentReason(content);
        return reason.isEmpty() ? tr("это двоичный файл, а не текст") : reason;
    }
    // UTF-8 with a few stray bytes is said so plainly, whichever part the detector found larger.
    if (detection.charset != kUtf8 || detection.isMixed) {
        const Utf8Mix mix = findUtf8Mix(content);
        if (mix.kind == Utf8Mix::StrayBytes) {
            return tr("файл в кодировке utf-8, кроме отдельных байтов (%1): перекодировать его целиком нельзя")
                .arg(describeInvalidBytes(mix.invalid, kUtf8));
        }
        if (mix.kind == Utf8Mix::Utf8Piece)
            return mixedRefusal(singleByteReading(detection), utf8PieceName(mix));
    }
    if (detection.isMixed) {
        const QStringList parts = mixedParts(detection);
        return mixedRefusal(parts.at(0), parts.at(1));
    }
    if (detection.confident)
        return QString();
    if (!detection.reason.isEmpty())
        return detection.reason;
    QStringList close;
    for (const CharsetCandidate &candidate : detection.candidates.mid(0, 2))
        close.append(candidate.charset);
    return tr("кодировку не удалось определить уверенно (ближе всего %1), выберите исходную кодировку сами")
        .arg(close.join(tr(" и ")));
}

RecodeFilesTab::SourceChoice RecodeFilesTab::chooseSource(const QByteArray &content, const RecodeJob &job) const
{
    SourceChoice choice;
    if (!job.detectSource) {
        // With the source as the target nothing is written (the conversion is exact or refused),
        // so nothing needs to agree with the source.
        const Contradiction contradiction =
            job.fromCharset == job.toCharset ? Contradiction() : contradictionOfFixedSource(content, job.fromCharset);
        if (!contradiction.refusal.isEmpty()) {
            if (!job.forceSource) {
                choice.refusal = contradiction.refusal;
                return choice;
            }
            choice.forcedOver = contradiction.looksLike;
        }
        choice.charset = job.fromCharset;
        return choice;
    }

    // The whole content is examined, not only its beginning: a file that turns into another
    // charset further on is found out and refused instead of being half garbled.
    const CharsetDetection detection = detectCharset(content);
    choice.detected = true;
    if (detection.isAscii) {
        // Reads the same in every charset; only a byte-order mark for the target could change it.
        choice.charset = kUtf8;
        choice.asciiOnly = true;
        choice.alreadyInTarget = job.toCharset != kUtf8WithBom;
        return choice;
    }
    choice.refusal = refusalOfDetection(content, detection);
    if (!choice.refusal.isEmpty()) {
        // Too little text to judge may be made up for by the file's own declaration, when the
        // detector's doubt is all that stands against the file (not stray bytes, not a binary).
        const DeclaredCharset declared = charsetFromDeclaration(content, detection);
        if (declared.charset.isEmpty() || choice.refusal != detection.reason) {
            if (!declared.refusal.isEmpty())
                choice.refusal += tr("; ") + declared.refusal;
            return choice;
        }
        choice.refusal.clear();
        choice.charset = declared.charset;
        choice.declaredBy = declared.declaration;
    } else {
        choice.charset = detection.charset;
    }
    if (job.toCharset == kUtf8WithBom)
        choice.alreadyInTarget = choice.charset == kUtf8 && content.startsWith(kUtf8Bom);
    else
        choice.alreadyInTarget = choice.charset == job.toCharset;
    return choice;
}

QString RecodeFilesTab::rewriteWithBackup(const QString &path, const FileContentReadResult &file,
                                          const QByteArray &content, const RecodeJob &job, bool showProgress)
{
    // Everything that can refuse the file is checked before its backup is made: a file that
    // can't be opened for writing (no write permission, a special file) never touches the
    // backup's name.
    InPlaceRewrite rewrite(path);
    if (!rewrite.open())
        return tr("не удалось открыть файл для записи: %1").arg(rewrite.errorString());
    PendingBackup backup;
    const QString backupPath = path + job.extension;
    if (job.withBackup) {
        if (showProgress)
            emit statusUpdated(tr("Создание резервной копии %1").arg(path));
        const QString backupError = backup.prepare(path, backupPath);
        if (!backupError.isEmpty()) {
            emit statusUpdated(tr("Не удалось создать резервную копию для %1").arg(path));
            return tr("не удалось создать резервную копию %1: %2").arg(backupPath, russianFileError(backupError));
        }
    }
    // The content read before doubles as the copy that a failed rewrite puts back.
    rewrite.setOriginal(file.bytes);
    if (!rewrite.write(content) || !rewrite.commit())
        return tr("не удалось записать файл: %1").arg(rewrite.errorString());
    restoreFileTimes(path, file.times);
    if (!job.withBackup)
        return QString();
    const QString backupError = backup.commit();
    if (backupError.isEmpty())
        return QString();
    // A recoded file without the backup the user asked for is not done: it gets its old bytes back.
    emit statusUpdated(tr("Не удалось создать резервную копию для %1").arg(path));
    const TextFileWriteResult undone = replaceFileContent(path, file.bytes, content, file.times);
    if (undone.ok)
        return tr("не удалось создать резервную копию %1: %2").arg(backupPath, russianFileError(backupError));
    return tr("не удалось создать резервную копию %1: %2; файл перекодирован, его прежнее содержимое осталось в %3")
        .arg(backupPath, russianFileError(backupError), backup.keep());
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
    const QString detectedSource = source.declaredBy.isEmpty()
        ? tr("%1 (определена автоматически)").arg(foundSource)
        : tr("%1 (взята из объявления кодировки в файле: %2)").arg(foundSource, source.declaredBy);
    if (source.alreadyInTarget) {
        // Nothing to write: the file keeps its bytes, its times and its identity.
        if (source.asciiOnly)
            writeLog(
                tr("Файл не изменён: в нём только символы ASCII, одинаковые во всех кодировках, файл: %1").arg(path));
        else
            writeLog(source.declaredBy.isEmpty()
                         ? tr("Файл уже в кодировке %1, не изменён: %2").arg(job.toCharset, path)
                         : tr("Файл уже в кодировке %1 (взята из объявления кодировки в файле: %2), не изменён: %3")
                               .arg(job.toCharset, source.declaredBy, path));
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
        const QString sourceName = source.detected ? detectedSource : source.charset;
        writeLog(tr("Файл не изменён: перекодировка с %1 на %2 не меняет в нём ни байта, файл: %3")
                     .arg(sourceName, job.toCharset, path));
        job.seen[file.identity].done = true;
        outcome.done = true;
        return outcome;
    }

    // A file that names its own charset is recoded only if the name will be true afterwards. The
    // names are ASCII, so they are found in the recoded bytes where they were in the original.
    QByteArray content = recoded.bytes;
    const QVector<CharsetDeclaration> wrongDeclarations =
        falseDeclarations(findCharsetDeclarations(content), job.toCharset);
    QStringList declared;
    QStringList declaredNames;
    bool contradictsDetection = false;  // names another charset of the catalogue than the one found
    for (const CharsetDeclaration &declaration : wrongDeclarations) {
        declared.append(describeDeclaration(declaration));
        if (!declaredNames.contains(declaration.name))
            declaredNames.append(declaration.name);
        contradictsDetection = contradictsDetection ||
            (source.detected && !catalogueCharsetOfDeclaredName(declaration.name).isEmpty() &&
             !declarationNames(declaration, source.charset));
    }
    if (!wrongDeclarations.isEmpty()) {
        if (!job.fixDeclaration && contradictsDetection) {
            // The content outweighs a name: the detection was confident, or it would not be here.
            outcome.failure = tr("в файле объявлена другая кодировка (%1), а по содержимому он в %3; после "
                                 "перекодировки в %2 объявление стало бы неверным; исправить его вместе с файлом "
                                 "можно флажком «Исправлять объявление кодировки»")
                                  .arg(declared.join(tr("; ")), job.toCharset, source.charset);
            return outcome;
        }
        if (!job.fixDeclaration) {
            outcome.failure = tr("в файле объявлена другая кодировка (%1), а после перекодировки в %2 объявление "
                                 "стало бы неверным; исправить его вместе с файлом можно флажком «Исправлять "
                                 "объявление кодировки»")
                                  .arg(declared.join(tr("; ")), job.toCharset);
            return outcome;
        }
        content = rewriteCharsetDeclarations(content, wrongDeclarations, job.toCharset);
    }

    const QString writeError = rewriteWithBackup(path, file, content, job, showProgress);
    if (!writeError.isEmpty()) {
        outcome.failure = writeError;
        return outcome;
    }
    QString line = source.detected
        ? tr("Изменена кодировка с %1 на %2, файл: %3").arg(detectedSource, job.toCharset, path)
        : tr("Изменена кодировка с %1 на %2, файл: %3").arg(source.charset, job.toCharset, path);
    if (recoded.lookAlikes > 0)
        line += tr(" (заменено похожими символами: %1)").arg(recoded.lookAlikes);
    if (!wrongDeclarations.isEmpty())
        line += tr(" (объявление кодировки исправлено: %1 → %2)").arg(declaredNames.join(tr(", ")), job.toCharset);
    if (!source.forcedOver.isEmpty())
        line += tr(" — перекодирован принудительно, хотя файл %1").arg(source.forcedOver);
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
    job.forceSource = ui->forceSourceCheckbox->isChecked();
    job.fixDeclaration = ui->fixDeclarationCheckbox->isChecked();
    if (refuseEmptyList())
        return;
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
