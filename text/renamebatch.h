#pragma once

#include "text/batchoutcome.h"

#include <QString>

class BatchRecorder;

// A file whose name is not UTF-8 (bytes of an old Windows or DOS disk), and the UTF-8 name it
// would get: its readable name, decoded in the charset its bytes most likely are in.
struct NameFix
{
    QString path;
    QString newPath;  // empty when the name can't or needn't be fixed
    QString charset;  // what the old name was read in
    QString refusal;  // why not, as a user text
};

// What renaming `path` to its UTF-8 name would do; touches nothing.
NameFix planNameFix(const QString &path);

// A batch of renames to UTF-8 names. A name already taken is refused, never replaced; the file's
// content is never touched.
class RenameBatch
{
public:
    void setRecorder(BatchRecorder *recorder) { m_recorder = recorder; }

    FileOutcome rename(const QString &path);

private:
    BatchRecorder *m_recorder = nullptr;
};
