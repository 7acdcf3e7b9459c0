#pragma once

#include <QString>

// `text` (a path, a status text or a log line) as a person can read it: every run of non-ASCII
// characters that holds bytes which were not valid UTF-8 (see filenamecodec.h) is decoded again,
// from its bytes, in the charset those bytes most likely are in, and a mark naming that charset
// follows the name it belongs to: "/архив/Документ.txt [имя в cp866]: причина". Each name gets
// its own guess. Text without such bytes is returned unchanged.
// The result names no file: it is for showing and logging only, never for opening.
QString readableFileNames(const QString &text);
