#include "widgets/dialogs.h"

#include "text/readablenames.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <memory>

namespace {

DialogAnswerer *g_answerer = nullptr;

QString boxTitle()
{
    return QStringLiteral("Velquin");
}

DialogAnswer showBox(QWidget *parent, const DialogRequest &request)
{
    if (!request.details.isEmpty() && request.kind != DialogRequest::Question) {
        std::unique_ptr<QDialog> box(Dialogs::createDetailsBox(parent, request.kind, request.text, request.details));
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

QDialog *Dialogs::createDetailsBox(QWidget *parent, DialogRequest::Kind kind, const QString &text,
                                   const QString &details)
{
    // QMessageBox fixes its own size, so a long list of details could only be scrolled in a
    // small field; this box is resizable and the details take every pixel it gains.
    auto *box = new QDialog(parent);
    box->setWindowTitle(boxTitle());
    box->setSizeGripEnabled(true);
    auto *layout = new QGridLayout(box);

    auto *icon = new QLabel(box);
    const QStyle::StandardPixmap pixmap =
        kind == DialogRequest::Critical ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning;
    const int iconSize = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
    icon->setPixmap(box->style()->standardIcon(pixmap, nullptr, box).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon, 0, 0);

    auto *message = new QLabel(text, box);
    message->setObjectName(QStringLiteral("boxText"));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(message, 0, 1);

    auto *detailsEdit = new QPlainTextEdit(details, box);
    detailsEdit->setObjectName(QStringLiteral("boxDetails"));
    detailsEdit->setReadOnly(true);
    layout->addWidget(detailsEdit, 1, 0, 1, 2);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(1, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    layout->addWidget(buttons, 2, 0, 1, 2);
    buttons->button(QDialogButtonBox::Ok)->setFocus();

    // Room for a few dozen lines of paths at first; the user can make it larger or smaller.
    const QFontMetrics metrics = detailsEdit->fontMetrics();
    box->resize(std::max(box->sizeHint().width(), 60 * metrics.averageCharWidth()),
                std::max(box->sizeHint().height(), 16 * metrics.lineSpacing()));
    return box;
}
