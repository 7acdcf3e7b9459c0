#include "testsupport/testsupport.h"

#include "text/appglobals.h"
#include "app/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

void prepareApp(const QString &logPath)
{
    prepareAppGlobals();
    if (!logPath.isEmpty())
        AppGlobals::instance()->logFilePath = logPath;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int runInChild(const ChildOptions &options, const std::function<int()> &body)
{
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (options.fileSizeLimit >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = rlim_t(options.fileSizeLimit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(120);
        }
        if (options.dropPrivileges && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(121);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void whenModalOpens(const std::function<void(QWidget *)> &handler, int timeoutMs, const QMetaObject *kind)
{
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, handler, timeoutMs, kind]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && kind && !modal->metaObject()->inherits(kind))
            modal = nullptr;
        if (!modal && clock->elapsed() < timeoutMs)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (modal)
            handler(modal);
    });
    timer->start();
}

QString acceptMessageBox(QWidget *modal)
{
    auto *box = qobject_cast<QMessageBox *>(modal);
    if (!box) {
        modal->close();
        return QString();
    }
    const QString text = box->text();
    box->accept();
    return text;
}

}  // namespace testsupport
