// The dialog layer with no answerer installed: the real boxes and file dialogs open, show what
// was asked, and hand back what the user chose. Every other test answers through a scripted
// answerer; this is the one place where the toolkit's own modal dialogs run.

#include "widgets/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Answers the real modal dialog of class `kind` once it is the active modal widget, through
// `handler`. It has to poll: the program's call blocks in the dialog's own event loop, which is
// what runs the timer. The wait is generous because a loaded machine can take seconds to build
// a file dialog. When the time is up, any modal widget still open is closed, so that a test that
// never sees its dialog fails instead of hanging.
class ModalAnswerer : public QObject
{
public:
    ModalAnswerer(const QMetaObject *kind, std::function<void(QWidget *)> handler, int timeoutMs = 60000)
        : m_kind(kind)
        , m_handler(std::move(handler))
        , m_timeoutMs(timeoutMs)
    {
        m_clock.start();
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        m_timer.start();
    }

    bool answered = false;
    bool timedOut = false;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!answered && modal && modal->isVisible() && modal->metaObject()->inherits(m_kind)) {
            answered = true;
            m_handler(modal);
            return;
        }
        if (modal && m_clock.elapsed() > m_timeoutMs) {
            timedOut = true;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->close();
        }
    }

    const QMetaObject *m_kind;
    std::function<void(QWidget *)> m_handler;
    int m_timeoutMs;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

// What a real message box showed.
struct BoxSeen
{
    QString title;
    QString text;
    QString details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QObject *parent = nullptr;
};

}  // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void boxes_data();
    void boxes();
    void saveFileName();
    void saveFileNameCancelled();
    void existingFolder();

private:
    QWidget m_window;
};

void TestDialogs::initTestCase()
{
    QVERIFY(!Dialogs::answerer());
    m_window.resize(400, 300);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
}

void TestDialogs::boxes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("details");
    QTest::addColumn<int>("press");  // the button the user presses
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("result");

    QTest::newRow("warning") << int(DialogRequest::Warning) << QString() << int(QMessageBox::Ok) << QMessageBox::Warning
                             << int(QMessageBox::Ok) << true;
    QTest::newRow("warning with details")
        << int(DialogRequest::Warning) << QStringLiteral("/tmp/a.txt\n/tmp/b.txt") << int(QMessageBox::Ok)
        << QMessageBox::Warning << int(QMessageBox::Ok) << true;
    QTest::newRow("critical") << int(DialogRequest::Critical) << QString() << int(QMessageBox::Ok)
                              << QMessageBox::Critical << int(QMessageBox::Ok) << true;
    QTest::newRow("question, yes") << int(DialogRequest::Question) << QString() << int(QMessageBox::Yes)
                                   << QMessageBox::Question << int(QMessageBox::Yes | QMessageBox::No) << true;
    QTest::newRow("question, no") << int(DialogRequest::Question) << QString() << int(QMessageBox::No)
                                  << QMessageBox::Question << int(QMessageBox::Yes | QMessageBox::No) << false;
}

void TestDialogs::boxes()
{
    QFETCH(int, kind);
    QFETCH(QString, details);
    QFETCH(int, press);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(int, buttons);
    QFETCH(bool, result);
    const QString text = QStringLiteral("Не удалось обработать файлы: 2");

    BoxSeen seen;
    ModalAnswerer answerer(&QMessageBox::staticMetaObject, [&seen, press](QWidget *modal) {
        auto *box = static_cast<QMessageBox *>(modal);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.details = box->detailedText();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
        seen.parent = box->parent();
        if (QAbstractButton *button = box->button(QMessageBox::StandardButton(press)))
            button->click();
        else
            box->done(QDialog::Rejected);
    });

    bool answer = false;
    switch (DialogRequest::Kind(kind)) {
    case DialogRequest::Warning:
        Dialogs::warning(&m_window, text, details);
        answer = true;
        break;
    case DialogRequest::Critical:
        Dialogs::critical(&m_window, text, details);
        answer = true;
        break;
    default: answer = Dialogs::question(&m_window, text); break;
    }

    QVERIFY(answerer.answered);
    QVERIFY(!answerer.timedOut);
    QCOMPARE(answer, result);
    QCOMPARE(seen.title, QStringLiteral("Velquin"));
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.details, details);
    QCOMPARE(seen.icon, icon);
    QCOMPARE(int(seen.buttons), buttons);
    if (kind == DialogRequest::Question)
        QCOMPARE(seen.defaultButton, QMessageBox::No);  // Enter must not say "Yes" by accident
    QCOMPARE(seen.parent, static_cast<QObject *>(&m_window));
    QVERIFY(!QApplication::activeModalWidget());
}

void TestDialogs::saveFileName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString proposed = dir.filePath(QStringLiteral("текст.txt"));

    // The user takes the proposed name. (Choosing another one races with the dialog, which
    // selects the proposal again once the folder's listing, read in the background, arrives.)
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString startFolder;
    QStringList selected;
    ModalAnswerer answerer(&QFileDialog::staticMetaObject, [&](QWidget *modal) {
        auto *dialog = static_cast<QFileDialog *>(modal);
        mode = dialog->acceptMode();
        startFolder = dialog->directory().absolutePath();
        selected = dialog->selectedFiles();
        static_cast<QDialog *>(dialog)->accept();  // QFileDialog::accept is protected there
    });
    const QString answer = Dialogs::saveFileName(&m_window, QString(), proposed);

    QVERIFY(answerer.answered);
    QVERIFY(!answerer.timedOut);
    QCOMPARE(mode, QFileDialog::AcceptSave);
    QCOMPARE(startFolder, QDir(dir.path()).absolutePath());
    QCOMPARE(selected, QStringList{proposed});
    QCOMPARE(answer, proposed);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestDialogs::saveFileNameCancelled()
{
    ModalAnswerer answerer(&QFileDialog::staticMetaObject,
                           [](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    QCOMPARE(Dialogs::saveFileName(&m_window, QString(), QDir::tempPath()), QString());
    QVERIFY(answerer.answered);
    QVERIFY(!answerer.timedOut);
}

void TestDialogs::existingFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("папка")));
    const QString chosen = dir.filePath(QStringLiteral("папка"));

    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    bool dirsOnly = false;
    QString startFolder;
    ModalAnswerer answerer(&QFileDialog::staticMetaObject, [&](QWidget *modal) {
        auto *dialog = static_cast<QFileDialog *>(modal);
        fileMode = dialog->fileMode();
        dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
        startFolder = dialog->directory().absolutePath();
        // Selecting an entry would wait for the folder's listing, which is read in the
        // background; a folder dialog accepted with nothing selected answers its current folder.
        dialog->setDirectory(chosen);
        static_cast<QDialog *>(dialog)->accept();
    });
    const QString answer = Dialogs::existingFolder(&m_window, QString(), dir.path());

    QVERIFY(answerer.answered);
    QVERIFY(!answerer.timedOut);
    // It picks folders (Qt 5 reports ShowDirsOnly through its older folder mode), not files.
    QVERIFY(fileMode != QFileDialog::AnyFile && fileMode != QFileDialog::ExistingFile &&
            fileMode != QFileDialog::ExistingFiles);
    QVERIFY(dirsOnly);
    QCOMPARE(startFolder, QDir(dir.path()).absolutePath());
    QCOMPARE(answer, chosen);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
