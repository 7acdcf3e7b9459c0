#include "app/startup.h"

#include "text/apppaths.h"
#include "text/appglobals.h"
#include "text/charsetcatalogue.h"
#include "text/filenamecodec.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <clocale>

bool prepareLocale()
{
    std::setlocale(LC_ALL, "");
    return installFileNameCodec();
}

bool displayAvailable(const QStringList &arguments)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform") ||
            argument == QLatin1String("-display") || argument == QLatin1String("--display"))
            return true;
    }
    return false;
#else
    Q_UNUSED(arguments);
    return true;
#endif
}

void prepareAppGlobals()
{
    // Before any file name is used; main() has done it already (prepareLocale), tests do it
    // here, after their application object has set the locale.
    installFileNameCodec();
    AppGlobals *globals = AppGlobals::instance();
    globals->logFilePath = logFilePathForApp();
    if (!globals->fromCharsets.isEmpty())
        return;
    for (const QString &charset : CharsetCatalogue::charsets())
        globals->addCharset(charset);
}

bool installQtTranslation()
{
    // Owned by the application object, so it goes with it.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

// The icons live in a static library, whose resources are registered only when asked for.
// Q_INIT_RESOURCE has to be used outside any namespace.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

QIcon velquinIcon()
{
    initIconResources();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/velquin-%1.png").arg(size), QSize(size, size));
    return icon;
}

void setUpApplication()
{
    installQtTranslation();
    // Loaded here and not by each window: reading the icons converts images on Qt's thread
    // pool, which a process that forks later must not have running.
    QApplication::setWindowIcon(velquinIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("velquin"));
}
