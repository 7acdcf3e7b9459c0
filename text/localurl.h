#pragma once

#include <QString>

class QUrl;

// The local path of a dropped URL; empty for a URL that is not a local file. File managers put a
// name's bytes into the URL percent-encoded just as they are on disk. Where those bytes are not
// UTF-8, the toolkit's own reading gives U+FFFD for them, which names no file; the path is then
// read from the bytes themselves, through the locale's codec, as the folder walk reads names.
QString localPathOfUrl(const QUrl &url);
