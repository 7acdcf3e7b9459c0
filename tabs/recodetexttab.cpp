#include "tabs/recodetexttab.h"
#include "ui_recodetexttab.h"

#include "app/settingsio.h"
#include "text/appglobals.h"
#include "text/charsetcodec.h"
#include "text/mojibake.h"
#include "text/textfile.h"
#include "widgets/busycursor.h"
#include "widgets/dialogs.h"

#include <QMenu>
#include <QTextCodec>
#include <QTextDocument>

namespace {
const QString kPaneCharset = QStringLiteral("windows-1251");
const QString kGroup = QStringLiteral("recodetext");

// The text a pane holds, character for character. toPlainText() would turn each no-break space
// into a plain space, but U+00A0 is how the panes show the byte 0xA0 ("а" in cp866).
QString paneText(const QPlainTextEdit *pane)
{
    QString text = pane->document()->toRawText();
    for (QChar &c : text) {
        // Block and line breaks, as toPlainText() gives them.
        const ushort u = c.unicode();
        if (u == 0x2029 || u == 0x2028 || u == 0xFDD0 || u == 0xFDD1)
            c = QLatin1Char('\n');
    }
    return text;
}
}

DisplayedRecode recodeDisplayed(const QString &text, const QString &fromCharset, const QString &toCharset)
{
    DisplayedRecode result;
    QTextCodec *pane = codecForCharset(kPaneCharset);
    const EncodedText paneBytes = encodeText(text, kPaneCharset);
    const DecodedText decoded = decodeBytes(paneBytes.bytes, fromCharset);
    const EncodedText encoded = encodeText(decoded.text, toCharset);
    if (!pane || !paneBytes.ok || !decoded.ok || !encoded.ok) {
        result.text = text;
        return result;
    }
    result.text = pane->toUnicode(encoded.bytes);
    result.notInPane = paneBytes.unmappable;
    result.invalid = decoded.invalid;
    result.unmappable = encoded.unmappable;
    return result;
}

QString recodeDisplayedText(const QString &text, const QString &fromCharset, const QString &toCharset)
{
    return recodeDisplayed(text, fromCharset, toCharset).text;
}

RecodeTextTab::RecodeTextTab(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RecodeTextTab)
{
    ui->setupUi(this);
    const AppGlobals *globals = AppGlobals::instance();
    ui->fromCharsetCombo->addItems(globals->fromCharsets);
    ui->toCharsetCombo->addItems(globals->toCharsets);

    saveAsMenu = new QMenu(this);
    for (const QString &charset : globals->saveCharsets)
        saveAsMenu->addAction(charset);
    connect(saveAsMenu, &QMenu::triggered, this, &RecodeTextTab::on_saveAsMenu_clicked);
    ui->saveAsButton->setMenu(saveAsMenu);
    ui->saveAsButton->setPopupMode(QToolButton::InstantPopup);
}

RecodeTextTab::~RecodeTextTab()
{
    delete ui;
}

void RecodeTextTab::setFromText(const QString &text)
{
    ui->fromTextEdit->setPlainText(text);
}

void RecodeTextTab::clearResult()
{
    ui->toTextEdit->clear();
}

void RecodeTextTab::setFromCharset(const QString &charset)
{
    const int index = ui->fromCharsetCombo->findText(charset, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->fromCharsetCombo->setCurrentIndex(index);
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
    settings->beginGroup(kGroup);
    settings->setValue(QStringLiteral("charsetFrom"), ui->fromCharsetCombo->currentText());
    settings->setValue(QStringLiteral("charsetTo"), ui->toCharsetCombo->currentText());
    settings->endGroup();
}

void RecodeTextTab::on_recodeButtom_clicked()
{
    const QString from = ui->fromCharsetCombo->currentText();
    const QString to = ui->toCharsetCombo->currentText();
    DisplayedRecode result;
    {
        // A text of some megabytes takes seconds to convert and lay out.
        const BusyCursor busy;
        result = recodeDisplayed(paneText(ui->fromTextEdit), from, to);
        ui->toTextEdit->setPlainText(result.text);
    }
    QString status = tr("Текст был переведён из %1 в %2").arg(from, to);
    if (!result.isExact()) {
        // Say what was replaced instead of passing the result off as exact.
        QStringList losses;
        if (!result.notInPane.isExact())
            losses += tr("в исходном тексте %1").arg(describeUnmappable(result.notInPane, kPaneCharset));
        if (!result.invalid.isExact())
            losses += describeInvalidBytes(result.invalid, from);
        if (!result.unmappable.isExact())
            losses += describeUnmappable(result.unmappable, to);
        status += tr(", но с потерями: %1").arg(losses.join(QStringLiteral("; ")));
    }
    emit statusUpdated(status);
}

void RecodeTextTab::on_detectButton_clicked()
{
    const MojibakeRepair repair = findMojibakeRepair(paneText(ui->fromTextEdit));
    if (!repair.found) {
        emit statusUpdated(tr("Не найдено перекодировки, которая сделала бы текст читаемее"));
        return;
    }
    ui->toTextEdit->setPlainText(repair.text);
    const CharsetRecode &first = repair.recodes.first();
    if (!repair.view.isEmpty()) {
        // The pane can't hold the bytes that the viewer showed, so no pair of the combos repeats this.
        emit statusUpdated(tr("Определено: текст в %1 был прочитан как %2").arg(first.from, repair.view));
        return;
    }
    if (repair.recodes.size() == 2) {
        const CharsetRecode &second = repair.recodes.at(1);
        emit statusUpdated(tr("Определено: текст перекодирован неверно дважды; исправлено перекодировкой из %1 в %2, "
                              "затем из %3 в %4")
                               .arg(first.from, first.to, second.from, second.to));
        return;
    }
    setFromCharset(first.from);
    const int to = ui->toCharsetCombo->findText(first.to, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (to >= 0)
        ui->toCharsetCombo->setCurrentIndex(to);
    // Seen through windows-1251, a text that was in one charset and read as another (one of the
    // two being windows-1251) comes back by the recode from the first to the second.
    if (first.from == kPaneCharset || first.to == kPaneCharset)
        emit statusUpdated(tr("Определено: текст в %1 был прочитан как %2").arg(first.from, first.to));
    else
        emit statusUpdated(
            tr("Определено: текст становится читаемым после перекодировки из %1 в %2").arg(first.from, first.to));
}

void RecodeTextTab::on_saveAsMenu_clicked(QAction *action)
{
    const QString charset = action->text();
    const QString text = paneText(ui->toTextEdit);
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
    const QString fileName = Dialogs::saveFileName(this, QString(), AppGlobals::instance()->lastFilePath);
    if (fileName.isEmpty())
        return;
    const TextFileWriteResult result = writeTextFile(fileName, text, charset, true);
    if (result.ok) {
        emit statusUpdated(tr("Сохранён файл %1 в кодировке %2").arg(fileName, charset));
        return;
    }
    emit statusUpdated(tr("Не удалось сохранить файл %1. Ошибка: %2").arg(fileName, result.errorString));
    Dialogs::critical(this, tr("Не удалось сохранить файл %1.\nОшибка: %2").arg(fileName, result.errorString));
}
