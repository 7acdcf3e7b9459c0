#pragma once

#include <QString>

class QTextCodec;

// The codec for a charset name as the user interface shows it, or nullptr when the
// name names no codec. The names of the catalogue give the standard mapping tables.
QTextCodec *codecForCharset(const QString &name);
