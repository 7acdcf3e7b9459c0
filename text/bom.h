#pragma once

#include <QString>

class BatchRecorder;

// What became of a file's UTF-8 byte-order mark.
struct BomRemovalResult
{
    bool ok = false;  // the file now begins without the mark: it was removed or never there
    bool removed = false;  // the mark was there and is gone
    QString message;  // the outcome as a user text, for the activity log
};

// True exactly when the file can be opened for reading and its first three bytes are EF BB BF.
// Reads no more than those three bytes.
bool hasUtf8Bom(const QString &path);

// Removes a leading EF BB BF from the file in place: the file keeps its path, identity and
// permissions and becomes 3 bytes shorter. A file without the mark is not touched at all. If the
// rewrite fails, the file still holds exactly its original bytes. It decides from the first three
// bytes and moves the rest in pieces of at most 1 MiB, so a file of any size costs no more memory.
// With a `recorder`, a file that has the mark is recorded before its first byte is written
// (BatchRecorder::recordMarkRemoval: its size, its times and the hash of everything after the
// mark, which a file bigger than a piece costs a first reading pass).
// `identity` is the file's (BatchJournal::fileIdentity) when the caller knows it already.
BomRemovalResult removeUtf8Bom(const QString &path, BatchRecorder *recorder = nullptr,
                               const QByteArray &identity = QByteArray());
