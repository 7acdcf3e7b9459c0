#include "widgets/dialogs.h"

#include "text/readablenames.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QTextEdit>

#include <memory>

namespace {

DialogAnswerer *g_answerer = nullptr;

QString boxTitle()
{
    return QStringLiteral("Velquin");
}

// A message box that the user can resize, its details growing with it. QMessageBox fixes its own
// size whenever it lays itself out, and its details field keeps a small fixed height; both are
// let go again after every such pass.
class ResizableMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent *event) override
    {
        // A layout pass of a box on screen keeps the size the user gave it.
        const bool keepSize = event->type() == QEvent::LayoutRequest && isVisible();
        const QSize kept = size();
        const bool handled = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
            releaseSize(this);
            // The details field and the frame QMessageBox keeps it in.
            if (auto *details = findChild<QTextEdit *>()) {
                releaseSize(details);
                releaseSize(details->parentWidget());
            }
            if (keepSize && size() != kept)
                resize(kept.expandedTo(minimumSizeHint()));
        }
        return handled;
    }

private:
    // Each setter only when it changes something: a change asks for another layout pass.
    static void releaseSize(QWidget *widget)
    {
        const QSize none(0, 0);
        const QSize any(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        const QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Expanding);
        if (widget->minimumSize() != none)
            widget->setMinimumSize(none);
        if (widget->maximumSize() != any)
            widget->setMaximumSize(any);
        if (widget->sizePolicy() != expanding)
            widget->setSizePolicy(expanding);
    }
};

DialogAnswer showBox(QWidget *parent, const DialogRequest &request)
{
    if (!request.details.isEmpty() && request.kind != DialogRequest::Question) {
        std::unique_ptr<QMessageBox> box(
            Dialogs::createDetailsBox(parent, request.kind, request.text, request.details));
        box->exec();
        return {true, QString()};
    }
    QMessageBox box(parent);
    box.setWindowTitle(boxTitle());
    box.setText(request.text);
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

QMessageBox *Dialogs::createDetailsBox(QWidget *parent, DialogRequest::Kind kind, const QString &text,
                                       const QString &details)
{
    auto *box = new ResizableMessageBox(parent);
    box->setWindowTitle(boxTitle());
    box->setIcon(kind == DialogRequest::Critical ? QMessageBox::Critical : QMessageBox::Warning);
    box->setText(text);
    box->setDetailedText(details);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    // The details are what the box is about (the failed files and why): shown from the start.
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::ActionRole)
            button->click();
    }
    return box;
}

QString Dialogs::openFileName(QWidget *parent, const QString &caption, const QString &directory)
{
    return ask(parent, {DialogRequest::OpenFileName, caption, QString(), directory, parent}).path;
}
