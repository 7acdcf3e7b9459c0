/*
 * Recodes text between two panes: the left holds the source, the right a result made by a recipe.
 * A recipe is either the pair chosen in the combos or a repair found by detection (a view or a
 * chain of recodes) that the combos can't show, so they go blank while it is kept. The flags
 * m_sourceChanged, m_resultEdited and m_resultRecipe tell whether the result still matches the
 * source and the recipe. m_settingPanes and m_settingCombos silence the change handlers while the
 * code itself fills panes or combos. Saving goes through textToSave, which remakes a stale result
 * (asking first when it was edited by hand); writeFile then turns the panes' LF into the chosen
 * line end. Opening a file, by button, shortcut or drop, detects the charset when none is given
 * and remembers the path, charset and line ends for saving back.
 */
#include "tabs/recodetexttab.h"
#include "ui_recodetexttab.h"

#include "app/settingsio.h"
#include "text/appglobals.h"
#include "text/charsetcatalogue.h"
#include "text/charsetcodec.h"
#include "text/charsetdetector.h"
#include "text/textfile.h"
#include "widgets/busycursor.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QActionGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextCodec>
#include <QTextDocument>
#include <QUrl>

namespace {
// Used in three ways: the source combo is set to it when a file opens, it is the fallback charset
// when detection isn't confident, and kept-as-is characters are described in it.
const QString kPaneCharset = QStringLiteral("windows-1251");
const QString kUtf8 = QStringLiteral("utf-8");
// An opened UTF-8 file that starts with the mark gets this charset, so saving back keeps the mark.
const QString kUtf8WithBom = CharsetCatalogue::utf8WithBom();
const QString kGroup = QStringLiteral("recodetext");
// The three line ends; they are also the data of the line-end actions in the save menu.
const QString kLf = QStringLiteral("\n");
const QString kCrLf = QStringLiteral("\r\n");
const QString kCr = QStringLiteral("\r");

// The text a pane holds, character for character. toPlainText() would turn each no-break space
// into a plain space, but U+00A0 is how the panes show the byte 0xA0 ("а" in cp866).
QString paneText(const QPlainTextEdit *pane)
{
    QString text = pane->document()->toRawText();
    for (QChar &c : text) {
        // Block and line breaks, as toPlainText() gives them.
        const ushort u = c.unicode();
        // Each replacement swaps one character for one, so the returned text has the same length
        // as the raw text.
        if (u == 0x2029 || u == 0x2028 || u == 0xFDD0 || u == 0xFDD1)
            c = QLatin1Char('\n');
    }
    return text;
}

// The line end a text uses most; the platform's own when it has none.
QString dominantLineEnd(const QString &text)
{
    // A CR followed by LF counts once as CR LF; i skips the LF so it isn't counted again. For
    // example, "a\r\nb\nc\r\n" gives crLf 2 and lf 1, so the result is CR LF.
    qint64 crLf = 0, lf = 0, cr = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                ++crLf;
                ++i;
            } else {
                ++cr;
            }
        } else if (text.at(i) == QLatin1Char('\n')) {
            ++lf;
        }
    }
    // A text with no breaks, including the empty text the constructor passes, gets the platform's
    // line end. writeFile compares against this default to decide whether to name the line end.
    if (crLf == 0 && lf == 0 && cr == 0) {
#ifdef Q_OS_WIN
        return kCrLf;
#else
        return kLf;
#endif
    }
    // CR LF wins any tie it is part of; between LF and CR, LF wins a tie. For example, lf 2 and cr
    // 2 with no CR LF gives LF, while cr 1 alone gives CR.
    if (crLf >= lf && crLf >= cr)
        return crLf > 0 ? kCrLf : kLf;
    return lf >= cr ? kLf : kCr;
}

QString lineEndName(const QString &lineEnd)
{
    // Any value other than CR LF or CR is named LF.
    return lineEnd == kCrLf ? QStringLiteral("CR LF") : lineEnd == kCr ? QStringLiteral("CR") : QStringLiteral("LF");
}

bool startsWithUtf8Mark(const QString &path)
{
    QFile file(path);
    // False when the file can't be opened or has fewer than three bytes, so such a file counts as
    // unmarked.
    return file.open(QIODevice::ReadOnly) && file.read(3) == QByteArray("\xEF\xBB\xBF");
}

// The first local file among dropped URLs; empty when there is none.
QString droppedFile(const QMimeData *data)
{
    // Folders and non-local URLs are skipped. Dropping a folder together with a file opens the
    // file.
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isDir())
            return url.toLocalFile();
    }
    return QString();
}
}  // namespace

// Two recipes are equal when the views match and the recodes match pair by pair in the same order.
// Charset names are compared as strings.
bool RecodeTextTab::Recipe::operator==(const Recipe &other) const
{
    if (view != other.view || recodes.size() != other.recodes.size())
        return false;
    for (int i = 0; i < recodes.size(); ++i) {
        if (recodes.at(i).from != other.recodes.at(i).from || recodes.at(i).to != other.recodes.at(i).to)
            return false;
    }
    return true;
}

RecodeTextTab::RecodeTextTab(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RecodeTextTab)
{
    ui->setupUi(this);
    const AppGlobals *globals = AppGlobals::instance();
    // The combos hold plain names; setCombo later finds them by exact, case-sensitive text.
    ui->fromCharsetCombo->addItems(globals->fromCharsets);
    ui->toCharsetCombo->addItems(globals->toCharsets);
    // Hidden until keepRepair blanks the combos.
    ui->repairHint->hide();

    openAction = new QAction(tr("Открыть…"), this);
    openAction->setShortcut(QKeySequence::Open);
    // The shortcut fires only while focus is inside this tab, so other tabs can bind the same
    // keys.
    openAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(openAction, &QAction::triggered, this, &RecodeTextTab::on_openButton_clicked);
    addAction(openAction);
    ui->openButton->setToolTip(tr("Открыть файл в левом поле (%1); файл можно и перетащить туда")
                                   .arg(openAction->shortcut().toString(QKeySequence::NativeText)));

    saveAsMenu = new QMenu(this);
    saveAction = new QAction(tr("Сохранить в открытый файл"), this);
    saveAction->setShortcut(QKeySequence::Save);
    saveAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Stays disabled until openFile succeeds, since there is no file to save into before then.
    saveAction->setEnabled(false);
    connect(saveAction, &QAction::triggered, this, &RecodeTextTab::saveToOpenedFile);
    addAction(saveAction);
    for (const QString &charset : globals->saveCharsets)
        m_charsetActions << saveAsMenu->addAction(charset);
    saveAsMenu->addSeparator();
    saveAsMenu->addAction(saveAction);
    QMenu *lineEnds = saveAsMenu->addMenu(tr("Концы строк"));
    // A QActionGroup is exclusive by default, so checking one line end unchecks the others.
    lineEndActions = new QActionGroup(this);
    const QList<QPair<QString, QString>> ends = {
        {kLf, tr("LF (Linux, macOS)")}, {kCrLf, tr("CR LF (Windows)")}, {kCr, tr("CR (старые Mac)")}};
    for (const auto &end : ends) {
        QAction *action = lineEnds->addAction(end.second);
        action->setData(end.first);
        action->setCheckable(true);
        lineEndActions->addAction(action);
    }
    setLineEnd(dominantLineEnd(QString()));
    connect(saveAsMenu, &QMenu::triggered, this, &RecodeTextTab::on_saveAsMenu_clicked);
    ui->saveAsButton->setMenu(saveAsMenu);
    // InstantPopup makes a click open the menu at once; the button has no action of its own.
    ui->saveAsButton->setPopupMode(QToolButton::InstantPopup);

    // The result pane belongs to the text and the recode it was made with; what changes either
    // makes it stale.
    connect(ui->fromTextEdit->document(), &QTextDocument::contentsChanged, this, [this] {
        // Text set by the code doesn't count; only edits by the user mark the source as changed.
        if (!m_settingPanes)
            m_sourceChanged = true;
    });
    connect(ui->toTextEdit->document(), &QTextDocument::contentsChanged, this, [this] {
        if (!m_settingPanes)
            m_resultEdited = true;
    });
    for (QComboBox *combo : {ui->fromCharsetCombo, ui->toCharsetCombo}) {
        // This handler also fires when keepRepair blanks the combos; the m_settingCombos guard
        // stops it from dropping the very repair being kept.
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
            // Choosing a charset by hand leaves the repair that the combos couldn't show.
            if (!m_settingCombos && m_repair.isValid())
                dropRepair();
        });
    }
    // Drag and drop events reach a plain text edit through its viewport, so the filter sits there.
    ui->fromTextEdit->viewport()->installEventFilter(this);
    ui->saveAsButton->installEventFilter(this);
}

RecodeTextTab::~RecodeTextTab()
{
    delete ui;
}

void RecodeTextTab::setFromText(const QString &text)
{
    // m_settingPanes isn't set here, so this marks the source as changed.
    ui->fromTextEdit->setPlainText(text);
}

void RecodeTextTab::clearResult()
{
    // The guard keeps the clearing from counting as a user edit. An empty recipe then means the
    // result pane is the user's own, and textToSave saves it as it is.
    m_settingPanes = true;
    ui->toTextEdit->clear();
    m_settingPanes = false;
    m_resultRecipe = Recipe();
    m_resultEdited = false;
}

void RecodeTextTab::setFromCharset(const QString &charset)
{
    // The repair goes first so that dropRepair can't later overwrite the charset set here with the
    // one remembered before the repair.
    dropRepair();
    setCombo(QStringLiteral("from"), charset);
}

void RecodeTextTab::setCombo(const QString &which, const QString &charset)
{
    QComboBox *combo = which == QLatin1String("from") ? ui->fromCharsetCombo : ui->toCharsetCombo;
    // A name missing from the combo leaves the combo as it was.
    const int index = combo->findText(charset, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return;
    m_settingCombos = true;
    combo->setCurrentIndex(index);
    m_settingCombos = false;
}

void RecodeTextTab::loadSettings(SettingsFile *settings)
{
    settings->beginGroup(kGroup);
    restoreComboItem(*settings, QStringLiteral("charsetFrom"), ui->fromCharsetCombo);
    restoreComboItem(*settings, QStringLiteral("charsetTo"), ui->toCharsetCombo);
    settings->endGroup();
}

void RecodeTextTab::saveSettings(SettingsFile *settings)
{
    // Blank combos (a repair they couldn't show) keep the charsets chosen before.
    settings->beginGroup(kGroup);
    settings->setValue(QStringLiteral("charsetFrom"),
                       m_repair.isValid() ? m_fromBeforeRepair : ui->fromCharsetCombo->currentText());
    settings->setValue(QStringLiteral("charsetTo"),
                       m_repair.isValid() ? m_toBeforeRepair : ui->toCharsetCombo->currentText());
    settings->endGroup();
}

RecodeTextTab::Recipe RecodeTextTab::currentRecipe() const
{
    // A kept repair wins over the combos; otherwise the recipe is the single recode from the
    // combos' current texts.
    if (m_repair.isValid())
        return m_repair;
    Recipe recipe;
    recipe.recodes.append({ui->fromCharsetCombo->currentText(), ui->toCharsetCombo->currentText()});
    return recipe;
}

QString RecodeTextTab::makeResult(const Recipe &recipe, ShownRecode *details) const
{
    const QString source = paneText(ui->fromTextEdit);
    // Only a single plain recode fills details. A view or a chain goes through
    // applyMojibakeRepair, which reports no losses, so *details stays untouched.
    if (recipe.view.isEmpty() && recipe.recodes.size() == 1) {
        ShownRecode recoded = recodeShownText(source, recipe.recodes.first().from, recipe.recodes.first().to);
        if (details)
            *details = recoded;
        return recoded.text;
    }
    return applyMojibakeRepair(source, recipe.view, recipe.recodes);
}

void RecodeTextTab::showResult(const QString &text, const Recipe &recipe)
{
    m_settingPanes = true;
    ui->toTextEdit->setPlainText(text);
    m_settingPanes = false;
    // The result now matches the current source and recipe, so both staleness flags are cleared.
    m_resultRecipe = recipe;
    m_sourceChanged = false;
    m_resultEdited = false;
}

void RecodeTextTab::keepRepair(const Recipe &repair)
{
    // The combos are remembered only when no repair is kept yet. A second repair in a row finds
    // them blank and would otherwise remember empty texts.
    if (!m_repair.isValid()) {
        m_fromBeforeRepair = ui->fromCharsetCombo->currentText();
        m_toBeforeRepair = ui->toCharsetCombo->currentText();
    }
    m_repair = repair;
    m_settingCombos = true;
    // Index -1 blanks the combos; the guard keeps the index handler from dropping the repair.
    ui->fromCharsetCombo->setCurrentIndex(-1);
    ui->toCharsetCombo->setCurrentIndex(-1);
    m_settingCombos = false;
    ui->repairHint->show();
}

void RecodeTextTab::dropRepair()
{
    if (!m_repair.isValid())
        return;
    m_repair = Recipe();
    ui->repairHint->hide();
    // The combo the user didn't touch shows what it showed before the repair.
    if (ui->fromCharsetCombo->currentIndex() < 0)
        setCombo(QStringLiteral("from"), m_fromBeforeRepair);
    if (ui->toCharsetCombo->currentIndex() < 0)
        setCombo(QStringLiteral("to"), m_toBeforeRepair);
}

void RecodeTextTab::on_recodeButtom_clicked()
{
    // isEmpty on the document, not the text: a pane with only a line break still counts as text.
    if (ui->fromTextEdit->document()->isEmpty()) {
        emit statusUpdated(tr("Вставьте текст в левое поле"));
        return;
    }
    const Recipe recipe = currentRecipe();
    // A repair is recoded without loss details, because makeResult gives none for it.
    if (m_repair.isValid()) {
        {
            const BusyCursor busy;
            showResult(makeResult(recipe), recipe);
        }
        emit statusUpdated(tr("Текст перекодирован найденным исправлением"));
        return;
    }
    const QString from = recipe.recodes.first().from;
    const QString to = recipe.recodes.first().to;
    ShownRecode result;
    {
        // A text of some megabytes takes seconds to convert and lay out.
        const BusyCursor busy;
        const QString text = makeResult(recipe, &result);
        showResult(text, recipe);
    }
    QString status = tr("Текст перекодирован из %1 в %2").arg(from, to);
    // Losses are listed joined by "; " after the main status, e.g. "…from X to Y, but with losses:
    // A; B".
    if (!result.isExact()) {
        // Say what was replaced instead of passing the result off as exact.
        QStringList losses;
        if (!result.invalid.isExact())
            losses += describeInvalidBytes(result.invalid, from);
        if (!result.unmappable.isExact())
            losses += describeUnmappable(result.unmappable, to);
        status += tr(", но с потерями: %1").arg(losses.join(QStringLiteral("; ")));
    }
    if (!result.keptAsIs.isExact()) {
        status += tr("; оставлены как есть %1").arg(describeUnmappable(result.keptAsIs, kPaneCharset));
    }
    emit statusUpdated(status);
}

void RecodeTextTab::on_detectButton_clicked()
{
    const QString source = paneText(ui->fromTextEdit);
    if (source.isEmpty()) {
        emit statusUpdated(tr("Вставьте текст в левое поле"));
        return;
    }
    const MojibakeRepair repair = findMojibakeRepair(source);
    if (!repair.found) {
        emit statusUpdated(mojibakeRepairNeedless(source)
                               ? tr("Текст уже читается правильно")
                               : tr("Не найдено перекодировки, после которой текст читался бы лучше"));
        return;
    }
    Recipe recipe;
    recipe.view = repair.view;
    recipe.recodes = repair.recodes;
    const CharsetRecode &first = repair.recodes.first();
    // A view or two recodes can't be shown by one combo pair, so the repair is kept. When there is
    // no view, there are at least two recodes here, so at(1) below exists.
    if (!repair.view.isEmpty() || repair.recodes.size() > 1) {
        // No pair of the combos repeats this: they go blank, and "Перекодировать" repeats the repair.
        keepRepair(recipe);
        showResult(repair.text, recipe);
        if (!repair.view.isEmpty()) {
            emit statusUpdated(tr("Определено: текст в %1 был прочитан как %2").arg(first.from, repair.view));
            return;
        }
        const CharsetRecode &second = repair.recodes.at(1);
        emit statusUpdated(tr("Определено: текст перекодирован неверно дважды; исправлено перекодировкой из %1 в %2, "
                              "затем из %3 в %4")
                               .arg(first.from, first.to, second.from, second.to));
        return;
    }
    // A single recode is expressed through the combos instead, so the ordinary recode can repeat
    // it.
    dropRepair();
    setCombo(QStringLiteral("from"), first.from);
    setCombo(QStringLiteral("to"), first.to);
    // The combos now show the recode found, so the result is what "Перекодировать" gives.
    showResult(makeResult(currentRecipe()), currentRecipe());
    // Seen through windows-1251, a text that was in one charset and read as another (one of the
    // two being windows-1251) comes back by the recode from the first to the second.
    if (first.from == kPaneCharset || first.to == kPaneCharset)
        emit statusUpdated(tr("Определено: текст в %1 был прочитан как %2").arg(first.from, first.to));
    else
        emit statusUpdated(
            tr("Определено: текст становится читаемым после перекодировки из %1 в %2").arg(first.from, first.to));
}

// Returns false when there is nothing to save or the user declines; on true, *text is what to
// write. A result with no recipe, or a fresh one, is returned as it is. A stale result that wasn't
// edited is remade silently; a stale and edited one is remade only after the user agrees.
bool RecodeTextTab::textToSave(QString *text)
{
    *text = paneText(ui->toTextEdit);
    if (text->isEmpty()) {
        emit statusUpdated(ui->fromTextEdit->document()->isEmpty()
                               ? tr("Нечего сохранять: правое поле пусто")
                               : tr("Нечего сохранять: правое поле пусто. Сначала нажмите «Перекодировать» "
                                    "или «Определить»"));
        return false;
    }
    const Recipe recipe = currentRecipe();
    // A text typed or pasted into the result pane is the user's own: it is saved as it is.
    if (!m_resultRecipe.isValid() || (!m_sourceChanged && m_resultRecipe == recipe))
        return true;
    if (m_resultEdited &&
        !Dialogs::question(this,
                           tr("Текст в правом поле получен из другого текста или другой перекодировкой и "
                              "изменён вручную.\nПерекодировать левое поле заново (правки пропадут) и "
                              "сохранить результат?"))) {
        emit statusUpdated(tr("Текст не сохранён: правое поле получено из другого текста или другой перекодировкой"));
        return false;
    }
    {
        const BusyCursor busy;
        showResult(makeResult(recipe), recipe);
    }
    *text = paneText(ui->toTextEdit);
    return true;
}

void RecodeTextTab::on_saveAsMenu_clicked(QAction *action)
{
    if (!m_charsetActions.contains(action))
        return;  // the line-end choice and the save into the opened file
    const QString charset = action->text();
    QString text;
    if (!textToSave(&text))
        return;
    // The check is done before the file dialog, so a refusal costs the user no file choice.
    const EncodedText check = encodeText(text, charset);
    if (!check.unmappable.isExact()) {
        const QString question = tr("Текст нельзя сохранить в кодировке %1 без потерь: %2.\n"
                                    "Эти символы будут записаны как «?». Всё равно сохранить?")
                                     .arg(charset, describeUnmappable(check.unmappable, charset));
        if (!Dialogs::question(this, question)) {
            emit statusUpdated(
                tr("Текст не сохранён: в кодировке %1 нет символов: %2").arg(charset).arg(check.unmappable.count));
            return;
        }
    }
    // The dialog starts from the last opened file's path.
    const QString fileName = Dialogs::saveFileName(this, QString(), AppGlobals::instance()->lastFilePath);
    if (fileName.isEmpty())
        return;
    writeFile(fileName, text, charset);
}

void RecodeTextTab::saveToOpenedFile()
{
    // The path stays empty until a file has been opened successfully.
    if (m_opened.path.isEmpty()) {
        emit statusUpdated(tr("Файл не открыт: сохраните текст через «Сохранить как …»"));
        return;
    }
    QString text;
    if (!textToSave(&text))
        return;
    const EncodedText check = encodeText(text, m_opened.charset);
    // The question names the charset (which may be utf-8 with BOM) and the line end. It also warns
    // about bytes lost when the file was read and about characters the charset can't hold.
    QString question = tr("Перезаписать файл %1 текстом из правого поля в кодировке %2 (концы строк %3)?")
                           .arg(m_opened.path, m_opened.charset, lineEndName(lineEnd()));
    if (!m_opened.invalid.isExact())
        question += tr("\nФайл был прочитан с потерями: %1. Прежние байты на этих местах не вернутся.")
                        .arg(describeInvalidBytes(m_opened.invalid, m_opened.charset));
    if (!check.unmappable.isExact())
        question += tr("\nВ кодировке %1 нет части символов, они будут записаны как «?»: %2.")
                        .arg(m_opened.charset, describeUnmappable(check.unmappable, m_opened.charset));
    if (!Dialogs::question(this, question)) {
        emit statusUpdated(tr("Файл %1 не перезаписан").arg(m_opened.path));
        return;
    }
    writeFile(m_opened.path, text, m_opened.charset);
}

void RecodeTextTab::writeFile(const QString &path, const QString &text, const QString &charset)
{
    QString written = text;
    // The panes give LF for every break, so only LF needs replacing. For CR LF, "a\nb" becomes
    // "a\r\nb".
    if (lineEnd() != kLf)
        written.replace(kLf, lineEnd());
    const TextFileWriteResult result = writeTextFile(path, written, charset, false);
    if (result.ok) {
        QString status = tr("Сохранён файл %1 в кодировке %2").arg(path, charset);
        // The line end is named only when it differs from the platform's default.
        if (lineEnd() != dominantLineEnd(QString()))
            status += tr(", концы строк %1").arg(lineEndName(lineEnd()));
        emit statusUpdated(status);
        return;
    }
    emit statusUpdated(tr("Не удалось сохранить файл %1. Ошибка: %2").arg(path, result.errorString));
    Dialogs::critical(this, tr("Не удалось сохранить файл %1.\nОшибка: %2").arg(path, result.errorString));
}

void RecodeTextTab::setLineEnd(const QString &lineEnd)
{
    // A value matching no action leaves none checked; lineEnd() then falls back to LF.
    for (QAction *action : lineEndActions->actions())
        action->setChecked(action->data().toString() == lineEnd);
}

QString RecodeTextTab::lineEnd() const
{
    const QAction *checked = lineEndActions->checkedAction();
    return checked ? checked->data().toString() : kLf;
}

// An empty charset means detect. A confident detection is used; otherwise the file is read as
// windows-1251 and the status says why. A failure leaves both panes as they were.
bool RecodeTextTab::openFile(const QString &path, const QString &charset)
{
    QString used = charset;
    QString how;  // why this charset, when the user didn't choose it
    if (used.isEmpty()) {
        const FileCharsetDetection file = detectFileCharset(path);
        const CharsetDetection &found = file.detection;
        // A confident detection with no charset name still falls back to windows-1251.
        if (file.ok && found.confident && !found.charset.isEmpty()) {
            used = found.charset;
            how = tr(" (определена автоматически)");
        } else {
            used = kPaneCharset;
            // When the file couldn't be read for detection, no reason is added; the read below
            // reports the error.
            if (file.ok && found.isAscii)
                how = tr(" (в файле только символы ASCII)");
            else if (file.ok)
                how = tr(": кодировку не удалось определить уверенно%1, выберите исходную и нажмите «Перекодировать»")
                          .arg(found.reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(found.reason));
        }
    }
    TextFileReadResult result;
    {
        // Reading and laying out a file of some megabytes takes seconds.
        const BusyCursor busy;
        result = readTextFile(path, used);
        if (result.ok) {
            // The source combo is set before the text, and the result is cleared after it. The new
            // text can then never be judged against a recipe or result from the previous file.
            setFromCharset(kPaneCharset);
            setFromText(result.text);
            clearResult();
        }
    }
    if (!result.ok) {
        const QString message = tr("Не удалось открыть файл %1. Ошибка: %2").arg(path, result.errorString);
        emit statusUpdated(message);
        Dialogs::critical(window(), message);
        return false;
    }
    AppGlobals::instance()->lastFilePath = path;
    // Saved back as it was: with its mark and its line ends.
    m_opened.path = path;
    // A UTF-8 file with the mark is remembered as utf-8 with BOM, so saving back keeps the mark;
    // any other charset is kept as used.
    m_opened.charset = used == kUtf8 && startsWithUtf8Mark(path) ? kUtf8WithBom : used;
    // Taken from the decoded text, because the pane turns every break into its own, and the file's
    // line ends can't be read back from it.
    const QString fileLineEnd = dominantLineEnd(result.text);
    setLineEnd(fileLineEnd);
    saveAction->setEnabled(true);
    saveAction->setText(tr("Сохранить в %1").arg(QFileInfo(path).fileName()));
    // Kept so that saving back can warn that the bytes replaced on reading won't return.
    m_opened.invalid = result.invalid;
    QString status = tr("Открыт файл %1 в кодировке %2").arg(path, used) + how;
    if (!result.invalid.isExact())
        status += tr(", но с потерями: %1 (показаны как «\uFFFD»)").arg(describeInvalidBytes(result.invalid, used));
    // The line ends are shown in the save menu and named when the file is saved back.
    emit statusUpdated(status);
    return true;
}

void RecodeTextTab::on_openButton_clicked()
{
    const QString path = Dialogs::openFileName(this, tr("Открыть файл"), AppGlobals::instance()->lastFilePath);
    // A cancelled dialog gives an empty path, and nothing happens.
    if (!path.isEmpty())
        openFile(path);
}

bool RecodeTextTab::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on the focused save button opens its menu, as Enter on the other buttons clicks them.
    if (watched == ui->saveAsButton && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Both the main Return key and the keypad Enter open the menu.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ui->saveAsButton->showMenu();
            return true;
        }
    }
    // A file dropped on the source pane is opened, not pasted as its address.
    if (watched == ui->fromTextEdit->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both. A drag with no
        // local file falls through, so dragged text still pastes as usual.
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (droppedFile(drag->mimeData()).isEmpty())
                break;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QString path = droppedFile(drop->mimeData());
            if (path.isEmpty())
                break;
            drop->acceptProposedAction();
            // No charset is passed, so the dropped file's charset is detected.
            openFile(path);
            return true;
        }
        default: break;
        }
    }
    // Every event not handled above goes on to the default handling.
    return QWidget::eventFilter(watched, event);
}
