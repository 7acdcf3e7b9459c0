#pragma once

#include "text/conversion.h"

#include <QString>

// What became of a file recoded in place, piece by piece.
struct FileRecodeResult
{
    enum Outcome { Changed, Unchanged, Refused, Failed };
    Outcome outcome = Failed;
    // Why it was refused (as recodeContent says it) or why it failed (the system's reason);
    // the file then holds its original bytes.
    QString reason;
    ConversionFault invalid;  // bytes the source charset can't decode
    ConversionFault unmappable;  // characters the target charset lacks
    qint64 lookAlikes = 0;
};

// Recodes a file of any size in place, exactly or not at all, in bounded memory: a few pieces
// of kFileRecodePieceBytes at a time, whatever the file's size.
//
// A first pass reads the file and checks it (not text, bytes the source can't decode,
// characters the target lacks), so a refused or unchanged file costs one read and is never
// opened for writing. Only then is the file rewritten: its original is kept (in memory up to one
// piece, otherwise in a hidden copy next to it, made by the system without passing through this
// process), the new content is recoded from that copy over the file itself, which keeps its
// inode, owner, permissions and links, and the file gets its times back. A failed write (a full
// disk, a size limit) puts the original bytes back; after a crash they are in the hidden copy.
// With `checkedSize` >= 0 the caller has just read the whole file, `checkedSize` bytes, and found
// it text that recodes exactly and changes: the first pass is left out. A file that changed since
// is still caught by the rewrite's own check and gets its original back.
FileRecodeResult recodeFileInPlace(const QString &path, const QString &fromCharset, const QString &toCharset,
                                   bool useLookAlikes, qint64 checkedSize = -1);

constexpr qint64 kFileRecodePieceBytes = 1024 * 1024;
