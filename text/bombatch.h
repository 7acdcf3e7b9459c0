#pragma once

#include "text/batchoutcome.h"

#include <QByteArray>
#include <QHash>
#include <QString>

class BatchRecorder;

// One batch of removing the UTF-8 byte-order mark from files: a file reached under a second name
// (a hard link, a symbolic link) loses one mark, not two. Shows nothing and asks nothing.
class BomBatch
{
public:
    void setRecorder(BatchRecorder *recorder) { m_recorder = recorder; }

    FileOutcome removeMark(const QString &path);

private:
    struct Seen
    {
        QString path;
        bool done = false;
    };
    BatchRecorder *m_recorder = nullptr;
    QHash<QByteArray, Seen> m_seen;
};
