/*
 * Answers dialog requests from queues the test fills. It installs itself as the dialogs' answerer
 * for its lifetime and records every request, so tests can list the requests by kind or collect
 * the message-box texts.
 */
#include "testsupport/scripteddialogs.h"

namespace testsupport {

// The previous answerer is kept and restored on destruction, so instances must be destroyed in the
// reverse order of their creation.
ScriptedDialogs::ScriptedDialogs()
    : m_previous(Dialogs::answerer())
{
    Dialogs::setAnswerer(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    Dialogs::setAnswerer(m_previous);
}

void ScriptedDialogs::answerPath(const QString &path)
{
    m_paths.enqueue(path);
}

void ScriptedDialogs::answerQuestion(bool yes)
{
    m_questions.enqueue(yes);
}

DialogAnswer ScriptedDialogs::answer(const DialogRequest &request)
{
    requests.append(request);
    DialogAnswer answer;
    switch (request.kind) {
    case DialogRequest::SaveFileName:
    case DialogRequest::OpenFileName:
    case DialogRequest::ExistingFolder:
        // An empty queue and a queued empty path both come out as a cancelled dialog.
        answer.path = m_paths.isEmpty() ? QString() : m_paths.dequeue();
        answer.accepted = !answer.path.isEmpty();
        break;
    // An empty queue answers No; otherwise the next queued answer decides.
    case DialogRequest::Question: answer.accepted = !m_questions.isEmpty() && m_questions.dequeue(); break;
    default: answer.accepted = true; break;
    }
    return answer;
}

QList<DialogRequest> ScriptedDialogs::requestsOf(DialogRequest::Kind kind) const
{
    QList<DialogRequest> found;
    for (const DialogRequest &request : requests) {
        if (request.kind == kind)
            found.append(request);
    }
    return found;
}

QStringList ScriptedDialogs::boxTexts() const
{
    QStringList texts;
    for (const DialogRequest &request : requests) {
        if (request.kind != DialogRequest::SaveFileName && request.kind != DialogRequest::OpenFileName &&
            request.kind != DialogRequest::ExistingFolder)
            texts << request.text;
    }
    return texts;
}

}  // namespace testsupport
