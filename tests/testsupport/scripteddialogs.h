#pragma once

#include "widgets/dialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>

namespace testsupport {

// Stands in for the user at every box and file dialog while it lives: answers come from what
// the test queued, in order, and every request is kept. With nothing queued a box is closed
// (a question answered "No") and a file or folder dialog is cancelled.
class ScriptedDialogs : public DialogAnswerer
{
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    void answerPath(const QString &path);
    void answerQuestion(bool yes);

    DialogAnswer answer(const DialogRequest &request) override;

    QList<DialogRequest> requests;
    // The requests of one kind, in order.
    QList<DialogRequest> requestsOf(DialogRequest::Kind kind) const;
    // The texts of the message boxes (warnings, errors, questions), in order.
    QStringList boxTexts() const;

private:
    QQueue<QString> m_paths;
    QQueue<bool> m_questions;
    DialogAnswerer *m_previous = nullptr;
};

}  // namespace testsupport
