/*
 * Builds a recode-files tab over a fresh temporary folder with a "files" subfolder, points the app
 * log into that folder, installs scripted dialog answers and collects every status text the tab
 * emits. The other helpers build paths under the folder and read the tab's combos and list.
 */
#include "testsupport/recodetabfixture.h"

#include "testsupport/testsupport.h"

#include "tabs/recodefilestab.h"
#include "ui_recodefilestab.h"

#include <QComboBox>
#include <QDir>
#include <QStringListModel>
#include <QTest>

namespace testsupport {

void RecodeTabFixture::setUpRecodeTab()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/files")));
    // The log path and the scripted dialogs are both in place before the tab is constructed.
    prepareApp(logPath());
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_tab = std::make_unique<RecodeFilesTab>();
    m_statuses.clear();
    QObject::connect(m_tab.get(), &FileListTab::statusUpdated, m_tab.get(),
                     [this](const QString &status) { m_statuses.append(status); });
}

void RecodeTabFixture::tearDownRecodeTab()
{
    // The tab goes first, then the dialogs, which put the earlier answerer back, and the folder
    // goes last.
    m_tab.reset();
    m_dialogs.reset();
    m_dir.reset();
}

QString RecodeTabFixture::filePath(const QString &name) const
{
    return m_dir->path() + QStringLiteral("/files/") + name;
}

QString RecodeTabFixture::logPath() const
{
    return m_dir->path() + QStringLiteral("/velquin.log");
}

QStringList RecodeTabFixture::logMessages() const
{
    return testsupport::logMessages(logPath());
}

void RecodeTabFixture::setCharsets(const QString &from, const QString &to)
{
    m_tab->ui->fromCharsetCombo->setCurrentText(from);
    m_tab->ui->saveCharsetCombo->setCurrentText(to);
    // setCurrentText can leave a combo unchanged, so these comparisons fail the test when a combo
    // did not take the given name.
    QCOMPARE(m_tab->ui->fromCharsetCombo->currentText(), from);
    QCOMPARE(m_tab->ui->saveCharsetCombo->currentText(), to);
}

QStringList RecodeTabFixture::rows() const
{
    return m_tab->filesModel->stringList();
}

}  // namespace testsupport
