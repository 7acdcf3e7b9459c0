#pragma once

#include <QByteArray>
#include <QWidget>
#include <QString>
#include <functional>

namespace testsupport {

// Fills the charset catalogue and points the activity log into `logDir` (or next to the test).
void prepareApp(const QString &logPath = QString());

QByteArray readBytes(const QString &path);
bool writeBytes(const QString &path, const QByteArray &bytes);

// Runs `body` in a forked child and returns its exit code (or 128 + signal). The child may
// limit its file size first, so that a write fails after a good open (SIGXFSZ is ignored and the
// write reports EFBIG), and/or drop root to an unprivileged user so that permissions count.
struct ChildOptions
{
    long long fileSizeLimit = -1;  // bytes; -1 = no limit
    bool dropPrivileges = false;  // setuid(65534)
};
int runInChild(const ChildOptions &options, const std::function<int()> &body);

// Answers the next modal dialog or message box that opens: `handler` gets it once it is active.
// The wait is long because a loaded machine can take seconds to build a file dialog.
// With `kind`, only a modal widget of that class counts (a message box that follows a file
// dialog must not take the dialog for itself).
// Returns immediately; the handler runs from the event loop that the modal widget starts.
void whenModalOpens(const std::function<void(QWidget *)> &handler, int timeoutMs = 30000,
                    const QMetaObject *kind = nullptr);

// A widget of a tab's form by its object name; a form without it ends the test run.
template <class T> T *formWidget(QWidget &tab, const char *name)
{
    T *widget = tab.findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("The form has no widget %s", name);
    return widget;
}

// The text of a QMessageBox-like modal, and presses its default button.
QString acceptMessageBox(QWidget *modal);

}  // namespace testsupport
