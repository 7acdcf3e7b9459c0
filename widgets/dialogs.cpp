#include "widgets/dialogs.h"

#include "text/readablenames.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

DialogAnswerer *g_answerer = nullptr;

QString boxTitle()
{
    return QStringLiteral("Velquin");
}

DialogAnswer showBox(QWidget *parent, const DialogRequest &request)
{
    QMessageBox box(parent);
    box.setWindowTitle(boxTitle());
    box.setText(request.text);
    if (!request.details.isEmpty())
        box.setDetailedText(request.details);
    switch (request.kind) {
    case DialogRequest::Critical: box.setIcon(QMessageBox::Critical); break;
    case DialogRequest::Question:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        break;
    default: box.setIcon(QMessageBox::Warning); break;
    }
    DialogAnswer answer;
    answer.accepted = box.exec() == QMessageBox::Yes || request.kind != DialogRequest::Question;
    return answer;
}

}  // namespace

void Dialogs::setAnswerer(DialogAnswerer *answerer)
{
    g_answerer = answerer;
}

DialogAnswerer *Dialogs::answerer()
{
    return g_answerer;
}

DialogAnswer Dialogs::ask(QWidget *parent, const DialogRequest &given)
{
    DialogRequest request = given;
    // A box names files readably; a file dialog's start folder stays the real path.
    request.text = readableFileNames(request.text);
    request.details = readableFileNames(request.details);
    if (g_answerer)
        return g_answerer->answer(request);
    DialogAnswer answer;
    switch (request.kind) {
    case DialogRequest::SaveFileName:
        answer.path = QFileDialog::getSaveFileName(parent, request.text, request.directory);
        break;
    case DialogRequest::OpenFileName:
        answer.path = QFileDialog::getOpenFileName(parent, request.text, request.directory);
        break;
    case DialogRequest::ExistingFolder:
        answer.path =
            QFileDialog::getExistingDirectory(parent, request.text, request.directory, QFileDialog::ShowDirsOnly);
        break;
    default: return showBox(parent, request);
    }
    answer.accepted = !answer.path.isEmpty();
    return answer;
}

void Dialogs::warning(QWidget *parent, const QString &text, const QString &details)
{
    ask(parent, {DialogRequest::Warning, text, details, QString(), parent});
}

void Dialogs::critical(QWidget *parent, const QString &text, const QString &details)
{
    ask(parent, {DialogRequest::Critical, text, details, QString(), parent});
}

bool Dialogs::question(QWidget *parent, const QString &text)
{
    return ask(parent, {DialogRequest::Question, text, QString(), QString(), parent}).accepted;
}

QString Dialogs::saveFileName(QWidget *parent, const QString &caption, const QString &directory)
{
    return ask(parent, {DialogRequest::SaveFileName, caption, QString(), directory, parent}).path;
}

QString Dialogs::existingFolder(QWidget *parent, const QString &caption, const QString &directory)
{
    return ask(parent, {DialogRequest::ExistingFolder, caption, QString(), directory, parent}).path;
}

QString Dialogs::openFileName(QWidget *parent, const QString &caption, const QString &directory)
{
    return ask(parent, {DialogRequest::OpenFileName, caption, QString(), directory, parent}).path;
}
