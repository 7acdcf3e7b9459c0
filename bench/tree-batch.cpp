// Runs the real recode-files tab over a folder the way a user would with the source detected for
// each file and utf-8 as the target, and prints what it did to each file: one line per file it
// rewrote ("rewritten SOURCE PATH"), one per text file it refused ("refused PATH: REASON") and a count of the files it left alone by reason. Meant for
// copies of real trees (/usr/share/doc, /usr/share/man): every rewrite it lists is a change the
// program decided on by itself, to be checked by eye.
//
//   tree-batch FOLDER          (works in place: give it a copy)

#include "app/startup.h"
#include "tabs/recodefilestab.h"
#include "text/appglobals.h"
#include "ui_recodefilestab.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The end-of-batch warning box is closed as soon as it is asked for.
class BoxCloser : public DialogAnswerer
{
public:
    DialogAnswer answer(const DialogRequest &) override
    {
        DialogAnswer closed;
        closed.accepted = true;
        return closed;
    }
};

}  // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    prepareAppGlobals();
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tree-batch FOLDER\n");
        return 2;
    }
    QTemporaryDir logDir;
    const QString logPath = logDir.path() + QStringLiteral("/tree-batch.log");
    AppGlobals::instance()->logFilePath = logPath;
    BoxCloser closer;
    Dialogs::setAnswerer(&closer);

    RecodeFilesTab tab;
    tab.ui->pathEdit->setText(args.first());
    tab.ui->maskEdit->setText(QStringLiteral("*"));
    tab.ui->searchHiddenCheckbox->setChecked(true);
    tab.ui->fromCharsetCombo->setCurrentIndex(tab.ui->fromCharsetCombo->findText(RecodeFilesTab::autoSourceText()));
    tab.ui->saveCharsetCombo->setCurrentIndex(tab.ui->saveCharsetCombo->findText(QStringLiteral("utf-8")));
    tab.ui->saveOriginalCheckbox->setChecked(false);
    tab.ui->findButton->click();
    tab.ui->recodeButton->click();

    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no log written\n");
        return 1;
    }
    // Log lines begin with "[date time] "; rewrites say "Изменена кодировка с SOURCE ... файл: PATH".
    const QRegularExpression rewrite(QStringLiteral("^\\[[^]]*\\] Изменена кодировка с (.*?)(?: \\(определена "
                                                    "автоматически\\))? на .*, файл: (.*)$"));
    const QRegularExpression refusal(QStringLiteral("^\\[[^]]*\\] Не удалось перекодировать файл (.*?): (.*)$"));
    const QString binary = QStringLiteral("это двоичный файл");
    int rewritten = 0;
    QMap<QString, int> refusals;
    int untouched = 0;
    for (const QByteArray &raw : log.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch r = rewrite.match(line);
        if (r.hasMatch()) {
            ++rewritten;
            std::printf("rewritten %s %s\n", qPrintable(r.captured(1)), qPrintable(r.captured(2)));
            continue;
        }
        const QRegularExpressionMatch f = refusal.match(line);
        if (f.hasMatch()) {
            // Group reasons by their first words, so that counts stay readable.
            QString reason = f.captured(2);
            // Text files left alone are worth a look too; binary ones are the bulk and are only counted.
            if (!reason.startsWith(binary))
                std::printf("refused %s: %s\n", qPrintable(f.captured(1)), qPrintable(reason));
            reason = reason.left(reason.indexOf(QRegularExpression(QStringLiteral("[(:«0-9]")))).trimmed();
            ++refusals[reason];
        } else {
            ++untouched;
        }
    }
    std::printf("files rewritten: %d\n", rewritten);
    std::printf("other log lines (left as they were): %d\n", untouched);
    for (auto it = refusals.constBegin(); it != refusals.constEnd(); ++it)
        std::printf("refused %d: %s\n", it.value(), qPrintable(it.key()));
    return 0;
}
