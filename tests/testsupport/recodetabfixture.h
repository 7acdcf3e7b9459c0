#pragma once

#include "testsupport/scripteddialogs.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class RecodeFilesTab;

namespace testsupport {

// A recode-files tab over a fresh folder: its files under "files/", its log beside them, its
// boxes answered by a script and every status text it shows kept in order.
class RecodeTabFixture
{
protected:
    // Call from the test's init() and cleanup().
    void setUpRecodeTab();
    void tearDownRecodeTab();

    QString filePath(const QString &name) const;
    QString logPath() const;
    QStringList logMessages() const;
    // Selects both charsets and checks that the combos hold them.
    void setCharsets(const QString &from, const QString &to);
    QStringList rows() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecodeFilesTab> m_tab;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    QStringList m_statuses;
};

}  // namespace testsupport
