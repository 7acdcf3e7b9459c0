// The list's columns: what is known of each file after a search or a drop (read at once for a short
// list, in the background for a long one), the source chosen per row, sorting by a column, and the
// start button that counts what the batch will do.

#include "testsupport/scripteddialogs.h"
#include "testsupport/testsupport.h"

#include "tabs/recodefilestab.h"
#include "tabs/removebomtab.h"
#include "ui_recodefilestab.h"
#include "ui_removebomtab.h"
#include "text/recodebatch.h"
#include "widgets/filelistmodel.h"
#include "widgets/filepreview.h"
#include "widgets/mylistview.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

using testsupport::encoded;

const QString kAuto = QStringLiteral("Определить автоматически");
const QString kProse = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
                                      "Широкая электрификация южных губерний даст мощный толчок подъёму "
                                      "сельского хозяйства.\n");
const QByteArray kMark("\xEF\xBB\xBF");

// The contents the tests list, by name.
QByteArray contentOf(const QString &kind)
{
    if (kind == QLatin1String("koi8-r") || kind == QLatin1String("windows-1251") || kind == QLatin1String("utf-8") ||
        kind == QLatin1String("cp866"))
        return encoded(kProse, kind);
    if (kind == QLatin1String("ascii"))
        return "plain ASCII text\n";
    if (kind == QLatin1String("binary"))
        return QByteArray("\x7F"
                          "ELF\x02\x01\x00\x00\x00\x00",
                          10) +
            QByteArray(200, '\0');
    if (kind == QLatin1String("unsure"))
        return encoded(QStringLiteral("Привет"), QStringLiteral("koi8-r"));  // a lone word: too little to tell
    return QByteArray();
}

// The text a tab's start button shows, without the mark of its keyboard shortcut.
QString buttonText(const QPushButton *button)
{
    return button->text().remove(QLatin1Char('&'));
}

void dropUrls(MyListView *view, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    // The toolkit hands a drop only to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
}

}  // namespace

class TestFilePreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void columnsAfterSearchOrDrop_data();
    void columnsAfterSearchOrDrop();
    void backgroundReadingFillsRowsAndBatchWaits();
    void failedRowsKeepTheirOwnReasons();
    void stopEndsBackgroundReading();
    void readingThreadsAgree_data();
    void readingThreadsAgree();
    void rowSourceChosenFromMenu_data();
    void rowSourceChosenFromMenu();
    void batchUsesRowSource_data();
    void batchUsesRowSource();
    void keyboardOpensMenu_data();
    void keyboardOpensMenu();
    void sortingByColumn_data();
    void sortingByColumn();
    void startButtonCounts_data();
    void startButtonCounts();
    void removeBomColumnsAndButton();

private:
    QString filePath(const QString &name) const { return m_dir->filePath(name); }
    // Writes one file per kind, named after it.
    QStringList makeFiles(const QStringList &kinds);
    // The text of the row listing `path`, in the column of `field`.
    QString cell(FileListTab &tab, const QString &path, FileListModel::Field field, int role = Qt::DisplayRole) const;
    int rowOf(FileListTab &tab, const QString &path) const;
    void search(RecodeFilesTab &tab, const QString &mask = QStringLiteral("*.txt"));

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFilePreview::initTestCase()
{
    testsupport::prepareApp();
}

void TestFilePreview::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    testsupport::prepareApp(m_dir->filePath(QStringLiteral("velquin.log")));
}

void TestFilePreview::cleanup()
{
    m_dir.reset();
}

QStringList TestFilePreview::makeFiles(const QStringList &kinds)
{
    QStringList paths;
    for (const QString &kind : kinds) {
        const QString path = filePath(kind + QStringLiteral(".txt"));
        if (!testsupport::writeBytes(path, contentOf(kind)))
            return {};
        paths.append(path);
    }
    return paths;
}

int TestFilePreview::rowOf(FileListTab &tab, const QString &path) const
{
    return tab.filesModel->stringList().indexOf(path);
}

QString TestFilePreview::cell(FileListTab &tab, const QString &path, FileListModel::Field field, int role) const
{
    FileListModel *model = tab.listModel();
    return model->index(rowOf(tab, path), model->columnOf(field)).data(role).toString();
}

void TestFilePreview::search(RecodeFilesTab &tab, const QString &mask)
{
    tab.ui->pathEdit->setText(m_dir->path());
    tab.ui->maskEdit->setText(mask);
    tab.ui->findButton->click();
}

void TestFilePreview::columnsAfterSearchOrDrop_data()
{
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detected");  // the charset column, or the start of it
    QTest::addColumn<QString>("action");  // the action column, or the start of it
    const QList<bool> ways{false, true};
    for (bool dropped : ways) {
        const char *way = dropped ? "drop" : "search";
        auto row = [&](const char *kind, const char *detected, const char *action) {
            QTest::addRow("%s: %s", way, kind)
                << dropped << QString::fromUtf8(kind) << QString::fromUtf8(detected) << QString::fromUtf8(action);
        };
        row("koi8-r", "koi8-r", "перекодируется из koi8-r");
        row("windows-1251", "windows-1251", "перекодируется из windows-1251");
        row("utf-8", "utf-8", "уже в utf-8 — не изменится");
        row("ascii", "ASCII", "");
        row("binary", "двоичный", "будет отказано: ");
        row("unsure", "неясно: ", "будет отказано: ");
    }
}

// Each row shows its name, its size, what its content is and what the batch with the charsets now
// chosen would do, whether it came from a search or a drop; nothing is written.
void TestFilePreview::columnsAfterSearchOrDrop()
{
    QFETCH(bool, dropped);
    QFETCH(QString, kind);
    QFETCH(QString, detected);
    QFETCH(QString, action);
    const QStringList paths = makeFiles({kind, QStringLiteral("ascii")});
    QVERIFY(!paths.isEmpty());
    const QString path = paths.first();
    const QByteArray before = testsupport::readBytes(path);

    RecodeFilesTab tab;
    tab.ui->fromCharsetCombo->setCurrentText(kAuto);
    tab.ui->saveCharsetCombo->setCurrentText(QStringLiteral("utf-8"));
    if (dropped)
        dropUrls(tab.ui->filesList, {QUrl::fromLocalFile(path)});
    else
        search(tab);
    QVERIFY(rowOf(tab, path) >= 0);

    QCOMPARE(cell(tab, path, FileListModel::NameField), path);
    QCOMPARE(cell(tab, path, FileListModel::SizeField), FileListModel::sizeText(before.size()));
    const QString shownCharset = cell(tab, path, FileListModel::CharsetField);
    QVERIFY2(detected.endsWith(QLatin1Char(' ')) ? shownCharset.startsWith(detected) : shownCharset == detected,
             qPrintable(shownCharset));
    const QString shownAction = cell(tab, path, FileListModel::ActionField);
    if (action.isEmpty())
        QVERIFY2(!shownAction.startsWith(QStringLiteral("перекодируется")) &&
                     !shownAction.startsWith(QStringLiteral("будет отказано")),
                 qPrintable(shownAction));
    else
        QVERIFY2(action.endsWith(QLatin1Char(' ')) ? shownAction.startsWith(action) : shownAction == action,
                 qPrintable(shownAction));
    // The tip of the action says the same, a refusal with its reason.
    QVERIFY(cell(tab, path, FileListModel::ActionField, Qt::ToolTipRole).startsWith(shownAction));
    QCOMPARE(cell(tab, path, FileListModel::OutcomeField), QString());
    QCOMPARE(testsupport::readBytes(path), before);

    // The plans follow the charsets chosen: with the detected one as the target nothing changes.
    if (kind == QLatin1String("koi8-r")) {
        tab.ui->saveCharsetCombo->setCurrentText(QStringLiteral("koi8-r"));
        QCOMPARE(cell(tab, path, FileListModel::ActionField), QStringLiteral("уже в koi8-r — не изменится"));
    }
}

// A long list is read on a thread of its own: the rows fill in, the progress bar counts them, and a
// batch started before the reading has ended waits for it, then works on every file.
void TestFilePreview::backgroundReadingFillsRowsAndBatchWaits()
{
    const int count = FileListTab::kInlinePreviewRows * 3;
    for (int i = 0; i < count; ++i)
        QVERIFY(testsupport::writeBytes(filePath(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'))),
                                        contentOf(i % 2 ? QStringLiteral("koi8-r") : QStringLiteral("binary"))));
    RecodeFilesTab tab;
    tab.ui->fromCharsetCombo->setCurrentText(kAuto);
    tab.ui->saveCharsetCombo->setCurrentText(QStringLiteral("utf-8"));
    QSignalSpy progress(&tab, &FileListTab::progressChanged);
    QSignalSpy ended(&tab, &FileListTab::progressEnded);
    search(tab);
    QCOMPARE(tab.filesModel->rowCount(), count);
    // Nothing has been handed back yet: the rows say they are being read, and Stop can end it.
    QVERIFY(tab.previewRunning());
    QVERIFY(tab.ui->stopButton->isEnabled());
    QVERIFY(tab.ui->recodeButton->isEnabled());
    QCOMPARE(tab.listModel()->counts().reading, count);
    QCOMPARE(cell(tab, tab.filesModel->stringList().first(), FileListModel::CharsetField),
             QStringLiteral("проверяется…"));

    testsupport::ScriptedDialogs dialogs;
    tab.ui->recodeButton->click();
    QVERIFY(!tab.previewRunning());
    // The binary half stays listed, each with its reason in the outcome column and its tip.
    QCOMPARE(tab.filesModel->rowCount(), count / 2);
    for (const QString &path : tab.filesModel->stringList()) {
        QVERIFY(!cell(tab, path, FileListModel::OutcomeField).isEmpty());
        QCOMPARE(cell(tab, path, FileListModel::OutcomeField, Qt::ToolTipRole),
                 cell(tab, path, FileListModel::OutcomeField));
    }
    QCOMPARE(dialogs.boxTexts().size(), 1);
    // The reading's progress reached its end before the batch's own.
    bool readAll = false;
    for (const QList<QVariant> &step : qAsConst(progress))
        readAll = readAll || (step.at(0).toInt() == count && step.at(1).toInt() == count);
    QVERIFY(readAll);
    QVERIFY(!ended.isEmpty());
    QVERIFY(!tab.ui->stopButton->isEnabled());
}

// Stop ends the background reading: the files not read stay unknown (not "being read"), the batch
// then starts at once, and the files are unchanged.
void TestFilePreview::failedRowsKeepTheirOwnReasons()
{
    // Rows that fail for different reasons among rows that are recoded and leave the list: each
    // failed row shows its own reason, and a second run shows that run's.
    for (int i = 0; i < 3; ++i)
        QVERIFY(testsupport::writeBytes(filePath(QStringLiteral("good%1.txt").arg(i)), contentOf(QStringLiteral("koi8-r"))));
    const QString binary = filePath(QStringLiteral("binary.txt"));
    const QString gone = filePath(QStringLiteral("gone.txt"));
    QVERIFY(testsupport::writeBytes(binary, contentOf(QStringLiteral("binary"))));
    QVERIFY(testsupport::writeBytes(gone, contentOf(QStringLiteral("koi8-r"))));
    RecodeFilesTab tab;
    tab.ui->fromCharsetCombo->setCurrentText(kAuto);
    tab.ui->saveCharsetCombo->setCurrentText(QStringLiteral("utf-8"));
    search(tab);
    QCOMPARE(tab.filesModel->rowCount(), 5);
    QVERIFY(QFile::remove(gone));

    testsupport::ScriptedDialogs dialogs;
    tab.ui->recodeButton->click();
    QStringList left = tab.filesModel->stringList();
    std::sort(left.begin(), left.end());
    QCOMPARE(left, (QStringList{binary, gone}));
    const QString binaryReason = cell(tab, binary, FileListModel::OutcomeField);
    const QString goneReason = cell(tab, gone, FileListModel::OutcomeField);
    QVERIFY2(binaryReason.contains(QStringLiteral("двоичный")), qPrintable(binaryReason));
    QVERIFY2(goneReason.contains(QStringLiteral("не удалось прочитать файл")), qPrintable(goneReason));

    // The missing file is back as a binary one, the binary one is now text.
    QVERIFY(testsupport::writeBytes(gone, contentOf(QStringLiteral("binary"))));
    QVERIFY(testsupport::writeBytes(binary, contentOf(QStringLiteral("koi8-r"))));
    tab.ui->recodeButton->click();
    QCOMPARE(tab.filesModel->stringList(), QStringList{gone});
    QCOMPARE(cell(tab, gone, FileListModel::OutcomeField), binaryReason);
    QCOMPARE(tab.listModel()->failure(binary), QString());
}

void TestFilePreview::stopEndsBackgroundReading()
{
    const int count = 2000;
    for (int i = 0; i < count; ++i)
        QVERIFY(testsupport::writeBytes(filePath(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'))),
                                        contentOf(QStringLiteral("koi8-r"))));
    RecodeFilesTab tab;
    QSignalSpy statuses(&tab, &FileListTab::statusUpdated);
    search(tab);
    QVERIFY(tab.previewRunning());
    tab.ui->stopButton->click();
    QVERIFY(!tab.previewRunning());
    QVERIFY(!tab.ui->stopButton->isEnabled());
    QVERIFY(statuses.last().at(0).toString().startsWith(QStringLiteral("Проверка файлов остановлена")));
    // Late results of the stopped reading change nothing.
    QTest::qWait(200);
    const FileListModel::Counts counts = tab.listModel()->counts();
    QCOMPARE(counts.reading, 0);
    QCOMPARE(counts.total, count);
    QCOMPARE(tab.listModel()->previewState(tab.filesModel->stringList().last()), FileListModel::NotRead);
    QCOMPARE(testsupport::readBytes(tab.filesModel->stringList().last()), contentOf(QStringLiteral("koi8-r")));
}

void TestFilePreview::readingThreadsAgree_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("planned");
    QTest::newRow("two threads, planned") << 2 << true;
    QTest::newRow("three threads, planned") << 3 << true;
    QTest::newRow("two threads, mark only") << 2 << false;
}

// However many threads read a long list, each file is handed back once and known alike: the same
// size, mark, plan or reason as one thread finds. A run started anew drops the one in hand, and a
// cancelled run hands nothing more back.
void TestFilePreview::readingThreadsAgree()
{
    QFETCH(int, threads);
    QFETCH(bool, planned);
    const QStringList kinds{QStringLiteral("koi8-r"), QStringLiteral("windows-1251"), QStringLiteral("utf-8"),
                            QStringLiteral("ascii"),  QStringLiteral("binary"),       QStringLiteral("unsure")};
    QStringList paths;
    QStringList sources;
    const int count = FilePreviewWorker::kParallelRows + 100;
    for (int i = 0; i < count; ++i) {
        const QString kind = kinds.at(i % kinds.size());
        // A few are in a folder that doesn't exist.
        if (i % 97 == 5) {
            paths.append(filePath(QStringLiteral("gone/f%1.txt").arg(i)));
            continue;
        }
        paths.append(filePath(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'))));
        // Every seventh is missing, a few are folders, some have a mark, and every ninth a source of its own.
        if (i % 7 == 3)
            continue;
        if (i % 50 == 11) {
            QVERIFY(QDir().mkpath(paths.last()));
            continue;
        }
        QByteArray bytes = contentOf(kind);
        if (i % 5 == 0)
            bytes.prepend(kMark);
        QVERIFY(testsupport::writeBytes(paths.last(), bytes));
    }
    for (int i = 0; i < count; ++i)
        sources.append(i % 9 == 0 ? QStringLiteral("windows-1251") : QString());
    RecodeOptions options;
    options.fromCharset = CharsetCatalogue::autoKey();
    const RecodeBatch batch(options);
    PreviewPlanner planner;
    if (planned)
        planner = [batch](const QByteArray &content, const QString &rowSource) {
            return batch.plan(content, rowSource);
        };

    // What is known of each file, as one string per path, and how often it came back.
    auto readAll = [&](int threadCount, QMap<QString, QString> &known, QMap<QString, int> &times) {
        FilePreviewWorker worker;
        worker.setThreadCount(threadCount);
        int finished = 0;
        int lastDone = 0;
        QObject::connect(&worker, &FilePreviewWorker::previewsReady,
                         [&](const QVector<FilePreview> &previews, int done, int total) {
                             QCOMPARE(total, count);
                             QVERIFY(done > lastDone);
                             lastDone = done;
                             for (const FilePreview &p : previews) {
                                 ++times[p.path];
                                 known[p.path] = QStringList{QString::number(p.readable),
                                                             p.readError,
                                                             QString::number(p.size),
                                                             QString::number(p.hasMark),
                                                             QString::number(p.planned),
                                                             QString::number(p.plan.action),
                                                             p.plan.detected,
                                                             p.plan.actionText,
                                                             p.plan.reason,
                                                             p.rowSource,
                                                             QString::number(p.planGeneration)}
                                                     .join(QLatin1Char('|'));
                             }
                         });
        QObject::connect(&worker, &FilePreviewWorker::finished, [&]() { ++finished; });
        // A first run, dropped at once by the second: none of its files may come back.
        worker.start(paths.mid(0, count / 2), sources.mid(0, count / 2), planner, 1);
        worker.start(paths, sources, planner, 2);
        QTRY_VERIFY_WITH_TIMEOUT(!worker.isRunning(), 60000);
        QCOMPARE(finished, 1);
        QCOMPARE(lastDone, count);
    };
    QMap<QString, QString> one;
    QMap<QString, int> oneTimes;
    readAll(1, one, oneTimes);
    QMap<QString, QString> many;
    QMap<QString, int> manyTimes;
    readAll(threads, many, manyTimes);
    QCOMPARE(oneTimes.size(), count);
    for (int times : qAsConst(manyTimes))
        QCOMPARE(times, 1);
    QCOMPARE(many, one);
    // A file read alone is known as in a run.
    for (int i = 0; i < count; i += 13) {
        const FilePreview alone = previewFile(paths.at(i), sources.at(i), planner);
        QVERIFY2(one.value(paths.at(i))
                     .startsWith(QString::number(alone.readable) + QLatin1Char('|') + alone.readError +
                                 QLatin1Char('|') + QString::number(alone.size) + QLatin1Char('|') +
                                 QString::number(alone.hasMark)),
                 qPrintable(paths.at(i)));
        QCOMPARE(alone.plan.actionText, one.value(paths.at(i)).section(QLatin1Char('|'), 7, 7));
    }
    // The table holds what the columns show: plans, refusals and unreadable files.
    QVERIFY(one.value(paths.at(3)).startsWith(QLatin1String("0|")));
    QVERIFY(one.value(paths.at(1)).startsWith(QLatin1String("1|")));

    // Cancelled midway: nothing more arrives, and the threads end.
    FilePreviewWorker worker;
    worker.setThreadCount(threads);
    int after = 0;
    bool cancelled = false;
    QObject::connect(&worker, &FilePreviewWorker::previewsReady, [&]() { after += cancelled ? 1 : 0; });
    QObject::connect(&worker, &FilePreviewWorker::finished, [&]() { after += cancelled ? 1 : 0; });
    worker.start(paths, sources, planner, 3);
    worker.cancel();
    cancelled = true;
    QVERIFY(!worker.isRunning());
    worker.waitForThreads();
    QCoreApplication::processEvents();
    QCOMPARE(after, 0);
}

void TestFilePreview::rowSourceChosenFromMenu_data()
{
    QTest::addColumn<QString>("pick");  // the menu entry: a charset, or "content"
    QTest::addColumn<bool>("fromCandidates");  // picked among the unsure file's readings
    QTest::addColumn<QString>("charsetShown");
    QTest::addColumn<QString>("actionShown");
    QTest::newRow("koi8-r among the readings") << "koi8-r" << true << "выбрана: koi8-r"
                                               << "перекодируется из koi8-r";
    QTest::newRow("koi8-r from the charsets") << "koi8-r" << false << "выбрана: koi8-r"
                                              << "перекодируется из koi8-r";
    QTest::newRow("cp866 from the charsets") << "cp866" << false << "выбрана: cp866"
                                             << "перекодируется из cp866";
    QTest::newRow("back to the content") << "" << false << "неясно: "
                                         << "будет отказано: ";
}

// An unsure file shows its first line read in each charset it may be in; picking one (or any charset
// of the list) sets the row's source, which the column shows as chosen, the plan uses and the batch
// gets. Choosing "by content" again undoes it.
void TestFilePreview::rowSourceChosenFromMenu()
{
    QFETCH(QString, pick);
    QFETCH(bool, fromCandidates);
    QFETCH(QString, charsetShown);
    QFETCH(QString, actionShown);
    const QStringList paths = makeFiles({QStringLiteral("unsure"), QStringLiteral("koi8-r")});
    QVERIFY(!paths.isEmpty());
    const QString unsure = paths.first();
    RecodeFilesTab tab;
    tab.ui->fromCharsetCombo->setCurrentText(kAuto);
    tab.ui->saveCharsetCombo->setCurrentText(QStringLiteral("utf-8"));
    search(tab);
    const int row = rowOf(tab, unsure);
    QVERIFY(row >= 0);
    // The tip of the charset shows the word as each candidate reads it; koi8-r reads it right.
    const QString tip = cell(tab, unsure, FileListModel::CharsetField, Qt::ToolTipRole);
    QVERIFY2(tip.contains(QStringLiteral("в кодировке koi8-r: Привет")), qPrintable(tip));

    if (pick.isEmpty())
        tab.setRowSource({row}, QStringLiteral("koi8-r"));  // chosen before, to be undone
    tab.ui->filesList->selectionModel()->select(tab.filesModel->index(row),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    std::unique_ptr<QMenu> menu(tab.sourceMenu(nullptr));
    QVERIFY(menu);
    QAction *chosen = nullptr;
    bool readingsListed = false;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const bool reading = action->text().startsWith(action->data().toString() + QStringLiteral(": "));
        readingsListed = readingsListed || (reading && !action->data().toString().isEmpty());
        if (action->data().toString() == pick && reading == fromCandidates && (!pick.isEmpty() || !reading))
            chosen = action;
    }
    // A file with a chosen source lists no readings; an unsure one does.
    QCOMPARE(readingsListed, !pick.isEmpty());
    QVERIFY(chosen);
    chosen->trigger();

    QCOMPARE(tab.rowSource(unsure), pick);
    QCOMPARE(tab.filesModel->index(row).data(FileListModel::RowSourceRole).toString(), pick);
    const QString shownCharset = cell(tab, unsure, FileListModel::CharsetField);
    QVERIFY2(charsetShown.endsWith(QLatin1Char(' ')) ? shownCharset.startsWith(charsetShown)
                                                     : shownCharset == charsetShown,
             qPrintable(shownCharset));
    const QString shownAction = cell(tab, unsure, FileListModel::ActionField);
    QVERIFY2(actionShown.endsWith(QLatin1Char(' ')) ? shownAction.startsWith(actionShown) : shownAction == actionShown,
             qPrintable(shownAction));
    // The other file keeps its own.
    QCOMPARE(tab.rowSource(paths.at(1)), QString());
    QCOMPARE(cell(tab, paths.at(1), FileListModel::CharsetField), QStringLiteral("koi8-r"));
}

void TestFilePreview::batchUsesRowSource_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("rowSource");
    QTest::addColumn<bool>("recoded");
    QTest::addColumn<QString>("reasonPart");  // of the reason a refused file stays listed with
    QTest::newRow("unsure, no source") << "unsure"
                                       << "" << false << "";
    QTest::newRow("unsure, koi8-r chosen") << "unsure"
                                           << "koi8-r" << true << "";
    QTest::newRow("koi8-r prose, koi8-r chosen") << "koi8-r"
                                                 << "koi8-r" << true << "";
    // Content that contradicts the choice is refused, as a contradicted fixed source is.
    QTest::newRow("koi8-r prose, cp866 chosen") << "koi8-r"
                                                << "cp866" << false << "koi8-r";
}

// The batch reads each file in the source chosen for its row: an unsure file becomes recodable, and
// a choice that the content contradicts is refused with the reason.
void TestFilePreview::batchUsesRowSource()
{
    QFETCH(QString, kind);
    QFETCH(QString, rowSource);
    QFETCH(bool, recoded);
    QFETCH(QString, reasonPart);
    const QStringList paths = makeFiles({kind});
    QVERIFY(!paths.isEmpty());
    const QString path = paths.first();
    const QByteArray before = testsupport::readBytes(path);
    RecodeFilesTab tab;
    tab.ui->fromCharsetCombo->setCurrentText(kAuto);
    tab.ui->saveCharsetCombo->setCurrentText(QStringLiteral("utf-8"));
    search(tab);
    if (!rowSource.isEmpty())
        tab.setRowSource({rowOf(tab, path)}, rowSource);
    const bool planned = cell(tab, path, FileListModel::ActionField).startsWith(QStringLiteral("перекодируется"));
    QCOMPARE(planned, recoded);

    testsupport::ScriptedDialogs dialogs;
    tab.ui->recodeButton->click();
    if (recoded) {
        QCOMPARE(tab.filesModel->rowCount(), 0);
        const QString text = kind == QLatin1String("unsure") ? QStringLiteral("Привет") : kProse;
        QCOMPARE(testsupport::readBytes(path), text.toUtf8());
        return;
    }
    QCOMPARE(tab.filesModel->stringList(), QStringList{path});
    QCOMPARE(testsupport::readBytes(path), before);
    const QString reason = cell(tab, path, FileListModel::OutcomeField);
    QVERIFY2(!reason.isEmpty() && reason.contains(reasonPart), qPrintable(reason));
    // The row keeps its source for the next run.
    QCOMPARE(tab.rowSource(path), rowSource);
}

void TestFilePreview::keyboardOpensMenu_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << true;
    QTest::newRow("F10 alone") << int(Qt::Key_F10) << int(Qt::NoModifier) << false;
    QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << false;
}

// The menu of the rows' sources is reached from the keyboard too, at the current row; the menu key
// arrives as a context-menu event from the keyboard.
void TestFilePreview::keyboardOpensMenu()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, opens);
    MyListView view;
    QStringListModel model({QStringLiteral("a"), QStringLiteral("b")});
    view.setModel(&model);
    view.resize(300, 200);
    view.setCurrentIndex(model.index(1));
    QSignalSpy requests(&view, &MyListView::menuRequested);
    QTest::keyClick(&view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(requests.size(), opens ? 1 : 0);
    if (opens)
        QCOMPARE(requests.first().at(0).toPoint(),
                 view.viewport()->mapToGlobal(view.visualRect(model.index(1)).bottomLeft()));
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0));
    QCoreApplication::sendEvent(view.viewport(), &menuKey);
    QCOMPARE(requests.size(), opens ? 2 : 1);
}

void TestFilePreview::sortingByColumn_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("order");  // the kinds, top to bottom
    // Sizes: ascii 17, unsure 6, binary 210, koi8-r and utf-8 much longer (utf-8 longest).
    QTest::newRow("name") << int(FileListModel::NameField) << false
                          << QStringList{"ascii", "binary", "koi8-r", "unsure", "utf-8"};
    QTest::newRow("name, descending") << int(FileListModel::NameField) << true
                                      << QStringList{"utf-8", "unsure", "koi8-r", "binary", "ascii"};
    QTest::newRow("size") << int(FileListModel::SizeField) << false
                          << QStringList{"unsure", "ascii", "koi8-r", "binary", "utf-8"};
    QTest::newRow("charset") << int(FileListModel::CharsetField) << false
                             << QStringList{"ascii", "koi8-r", "utf-8", "binary", "unsure"};
}

// A click on a column's header sorts the rows by it; the selected file stays selected.
void TestFilePreview::sortingByColumn()
{
    QFETCH(int, field);
    QFETCH(bool, descending);
    QFETCH(QStringList, order);
    const QStringList kinds{"koi8-r", "utf-8", "ascii", "binary", "unsure"};
    const QStringList paths = makeFiles(kinds);
    QVERIFY(!paths.isEmpty());
    RecodeFilesTab tab;
    tab.ui->fromCharsetCombo->setCurrentText(kAuto);
    search(tab);
    QCOMPARE(tab.filesModel->rowCount(), kinds.size());
    // The search's own order first, by path; then a column other than the one tested.
    tab.ui->filesList->sortByColumn(tab.listModel()->columnOf(FileListModel::ActionField), Qt::DescendingOrder);
    const QString selected = filePath(QStringLiteral("binary.txt"));
    tab.ui->filesList->selectionModel()->select(tab.filesModel->index(rowOf(tab, selected)),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    tab.ui->filesList->sortByColumn(tab.listModel()->columnOf(FileListModel::Field(field)),
                                    descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    QStringList shown;
    for (const QString &path : tab.filesModel->stringList())
        shown.append(QFileInfo(path).completeBaseName());
    QCOMPARE(shown, order);
    const QModelIndexList rows = tab.ui->filesList->selectionModel()->selectedRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().data().toString(), selected);
}

void TestFilePreview::startButtonCounts_data()
{
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("beside");
    QTest::newRow("one to change") << QStringList{"koi8-r"} << "utf-8"
                                   << "Перекодировать 1 файл"
                                   << "";
    QTest::newRow("two to change, one already there") << QStringList{"koi8-r", "windows-1251", "utf-8"} << "utf-8"
                                                      << "Перекодировать 2 файла"
                                                      << "Пропускается файлов: 1 (не изменятся: 1)";
    QTest::newRow("refused and unchanged") << QStringList{"koi8-r", "cp866", "utf-8", "binary"} << "koi8-r"
                                           << "Перекодировать 2 файла"
                                           << "Пропускается файлов: 2 (не изменятся: 1, будет отказано: 1)";
    QTest::newRow("nothing to change") << QStringList{"utf-8", "binary"} << "utf-8"
                                       << "Перекодировать 0 файлов"
                                       << "Пропускается файлов: 2 (не изменятся: 1, будет отказано: 1)";
    QTest::newRow("empty list") << QStringList{} << "utf-8"
                                << "Перекодировать"
                                << "";
}

// The start button says how many files the batch will change, and the label beside it what it
// leaves; both follow the target chosen and the Delete key.
void TestFilePreview::startButtonCounts()
{
    QFETCH(QStringList, kinds);
    QFETCH(QString, target);
    QFETCH(QString, button);
    QFETCH(QString, beside);
    QVERIFY(makeFiles(kinds).size() == kinds.size());
    RecodeFilesTab tab;
    tab.ui->fromCharsetCombo->setCurrentText(kAuto);
    tab.ui->saveCharsetCombo->setCurrentText(QStringLiteral("utf-8"));
    search(tab);
    tab.ui->saveCharsetCombo->setCurrentText(target);
    QTRY_COMPARE(buttonText(tab.ui->recodeButton), button);
    QCOMPARE(tab.ui->batchCountLabel->text(), beside);

    if (kinds.isEmpty())
        return;
    // Removing every row gives the button its plain text back.
    tab.ui->filesList->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(tab.ui->filesList, &del);
    QTRY_COMPARE(buttonText(tab.ui->recodeButton), QStringLiteral("Перекодировать"));
    QCOMPARE(tab.ui->batchCountLabel->text(), QString());
}

// The remove-BOM tab shows whether each file has the mark and counts those on its button; after a
// run, a file that stayed says why.
void TestFilePreview::removeBomColumnsAndButton()
{
    const QString marked = filePath(QStringLiteral("marked.txt"));
    const QString other = filePath(QStringLiteral("other.txt"));
    QVERIFY(testsupport::writeBytes(marked, kMark + "text\n"));
    QVERIFY(testsupport::writeBytes(other, kMark + "more\n"));
    RemoveBomTab tab;
    dropUrls(tab.ui->filesList, {QUrl::fromLocalFile(marked), QUrl::fromLocalFile(other)});
    QCOMPARE(tab.filesModel->rowCount(), 2);
    QCOMPARE(cell(tab, marked, FileListModel::MarkField), QStringLiteral("есть"));
    QCOMPARE(cell(tab, marked, FileListModel::SizeField), QStringLiteral("8 Б"));
    QTRY_COMPARE(buttonText(tab.ui->removeBomButton), QStringLiteral("Убрать BOM у 2 файлов"));

    // One file is gone before the run: it stays listed, with the reason in its outcome column.
    QVERIFY(QFile::remove(marked));
    testsupport::ScriptedDialogs dialogs;
    tab.ui->removeBomButton->click();
    QCOMPARE(tab.filesModel->stringList(), QStringList{marked});
    QVERIFY(!cell(tab, marked, FileListModel::OutcomeField).isEmpty());
    QCOMPARE(cell(tab, marked, FileListModel::OutcomeField), tab.listModel()->failure(marked));
}

QTEST_MAIN(TestFilePreview)
#include "tst_filepreview.moc"
