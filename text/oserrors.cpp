#include "text/oserrors.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QStringList>

#include <cerrno>

namespace {

struct SystemErrorText
{
    int number;
    const char *text;
};

// The errors a file can meet when it is opened, read, written, copied or renamed. Some numbers
// are missing on some systems, hence the checks.
const SystemErrorText kSystemErrors[] = {
    {EPERM, QT_TRANSLATE_NOOP("SystemError", "Операция не позволена")},
    {ENOENT, QT_TRANSLATE_NOOP("SystemError", "Нет такого файла или каталога")},
    {EINTR, QT_TRANSLATE_NOOP("SystemError", "Системный вызов прерван")},
    {EIO, QT_TRANSLATE_NOOP("SystemError", "Ошибка ввода-вывода")},
    {ENXIO, QT_TRANSLATE_NOOP("SystemError", "Нет такого устройства или адреса")},
    {EBADF, QT_TRANSLATE_NOOP("SystemError", "Неверный дескриптор файла")},
    {EAGAIN, QT_TRANSLATE_NOOP("SystemError", "Ресурс временно недоступен")},
    {ENOMEM, QT_TRANSLATE_NOOP("SystemError", "Недостаточно памяти")},
    {EACCES, QT_TRANSLATE_NOOP("SystemError", "Отказано в доступе")},
    {EBUSY, QT_TRANSLATE_NOOP("SystemError", "Устройство или ресурс занято")},
    {EEXIST, QT_TRANSLATE_NOOP("SystemError", "Файл уже существует")},
    {EXDEV, QT_TRANSLATE_NOOP("SystemError", "Ссылка между разными устройствами невозможна")},
    {ENODEV, QT_TRANSLATE_NOOP("SystemError", "Нет такого устройства")},
    {ENOTDIR, QT_TRANSLATE_NOOP("SystemError", "Это не каталог")},
    {EISDIR, QT_TRANSLATE_NOOP("SystemError", "Это каталог")},
    {EINVAL, QT_TRANSLATE_NOOP("SystemError", "Недопустимый аргумент")},
    {ENFILE, QT_TRANSLATE_NOOP("SystemError", "Слишком много открытых файлов в системе")},
    {EMFILE, QT_TRANSLATE_NOOP("SystemError", "Слишком много открытых файлов")},
#ifdef ETXTBSY
    {ETXTBSY, QT_TRANSLATE_NOOP("SystemError", "Текстовый файл занят")},
#endif
    {EFBIG, QT_TRANSLATE_NOOP("SystemError", "Файл слишком велик")},
    {ENOSPC, QT_TRANSLATE_NOOP("SystemError", "Нет места на устройстве")},
    {ESPIPE, QT_TRANSLATE_NOOP("SystemError", "Недопустимое смещение")},
    {EROFS, QT_TRANSLATE_NOOP("SystemError", "Файловая система доступна только для чтения")},
    {EMLINK, QT_TRANSLATE_NOOP("SystemError", "Слишком много ссылок")},
    {ENAMETOOLONG, QT_TRANSLATE_NOOP("SystemError", "Слишком длинное имя файла")},
    {ENOTEMPTY, QT_TRANSLATE_NOOP("SystemError", "Каталог не пуст")},
#ifdef ELOOP
    {ELOOP, QT_TRANSLATE_NOOP("SystemError", "Слишком много уровней символьных ссылок")},
#endif
#ifdef EOVERFLOW
    {EOVERFLOW, QT_TRANSLATE_NOOP("SystemError", "Значение слишком велико для типа данных")},
#endif
#ifdef ENOTSUP
    {ENOTSUP, QT_TRANSLATE_NOOP("SystemError", "Операция не поддерживается")},
#endif
#ifdef EDQUOT
    {EDQUOT, QT_TRANSLATE_NOOP("SystemError", "Превышена дисковая квота")},
#endif
#ifdef ESTALE
    {ESTALE, QT_TRANSLATE_NOOP("SystemError", "Устаревший дескриптор файла")},
#endif
};

}  // namespace

QString russianSystemError(int errorNumber)
{
    for (const SystemErrorText &error : kSystemErrors) {
        if (error.number == errorNumber)
            return QCoreApplication::translate("SystemError", error.text);
    }
    return QString();
}

QString systemErrorText(int errorNumber)
{
    const QString text = russianSystemError(errorNumber);
    return text.isEmpty() ? russianFileError(qt_error_string(errorNumber)) : text;
}

int systemErrorNumberOf(const char *text)
{
    for (const SystemErrorText &error : kSystemErrors) {
        if (qstrcmp(error.text, text) == 0)
            return error.number;
    }
    return 0;
}

QString russianFileError(const QString &qtText)
{
    // Qt puts the system's message into a file's error text as qt_error_string() gives it for the
    // number, in the locale of this moment; the longest message found wins, as one can end
    // another ("Too many open files" and "... in system").
    // The system's messages are looked up once: asking for each costs a look into its catalogue,
    // and a batch of failing files asks for them all per file.
    static const QStringList natives = [] {
        QStringList texts;
        for (const SystemErrorText &error : kSystemErrors)
            texts.append(qt_error_string(error.number));
        return texts;
    }();
    const SystemErrorText *found = nullptr;
    QString foundNative;
    for (int i = 0; i < natives.size(); ++i) {
        const QString &native = natives.at(i);
        if (native.isEmpty() || native.size() <= foundNative.size() || !qtText.endsWith(native))
            continue;
        found = &kSystemErrors[i];
        foundNative = native;
    }
    if (!found)
        return qtText;
    return qtText.left(qtText.size() - foundNative.size()) + QCoreApplication::translate("SystemError", found->text);
}

QString fileErrorText(const QFileDevice &file)
{
    return russianFileError(file.errorString());
}
