#pragma once

#include <QList>
#include <QString>

class QMessageBox;
class QWidget;

// One question the program puts to the user: a message box, or a file or folder to pick.
struct DialogRequest
{
    enum Kind { Warning, Critical, Question, SaveFileName, ExistingFolder, OpenFileName };
    Kind kind = Warning;
    QString text;  // the box's text, or the file dialog's caption
    QString details;  // a box's detailed text (the failed files of a batch, say)
    QString directory;  // where a file dialog starts
    QWidget *parent = nullptr;  // the window the dialog belongs to
};

// What the user answered: a button for a box, a path for a file or folder dialog (empty when
// cancelled).
struct DialogAnswer
{
    bool accepted = false;  // "Yes" of a question; for the other boxes only that it was closed
    QString path;
};

// Answers requests in place of the user; installed by tests so that no real dialog opens.
class DialogAnswerer
{
public:
    virtual ~DialogAnswerer() = default;
    virtual DialogAnswer answer(const DialogRequest &request) = 0;
};

// The one way the program shows boxes and asks for file names: every call goes to the installed
// answerer when there is one, and to the toolkit's modal dialogs otherwise. Boxes are titled
// with the program's name.
class Dialogs
{
public:
    static void warning(QWidget *parent, const QString &text, const QString &details = QString());
    static void critical(QWidget *parent, const QString &text, const QString &details = QString());
    // True for "Yes"; "No" is the default button.
    static bool question(QWidget *parent, const QString &text);
    static QString saveFileName(QWidget *parent, const QString &caption, const QString &directory);
    static QString existingFolder(QWidget *parent, const QString &caption, const QString &directory);
    static QString openFileName(QWidget *parent, const QString &caption, const QString &directory);

    // The box that shows a text with details (the failed files of a batch): resizable, its
    // details shown from the start and growing with it. The caller owns it. Used by warning()
    // and critical() with details.
    static QMessageBox *createDetailsBox(QWidget *parent, DialogRequest::Kind kind, const QString &text,
                                         const QString &details);

    // Not owned; nullptr brings the real dialogs back.
    static void setAnswerer(DialogAnswerer *answerer);
    static DialogAnswerer *answerer();

private:
    static DialogAnswer ask(QWidget *parent, const DialogRequest &request);
};
