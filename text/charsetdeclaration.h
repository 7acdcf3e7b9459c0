#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// A place where a file names its own charset, so that a browser, an XML parser or an editor reads
// it in that charset: recoding the file without it makes the declaration false.
struct CharsetDeclaration
{
    enum Kind {
        HtmlMeta,  // <meta charset="..."> or <meta http-equiv="Content-Type" content="...; charset=...">
        XmlDeclaration,  // <?xml version="1.0" encoding="..."?> at the start
        CssCharset,  // @charset "..."; at the start
        EditorCodingLine,  // -*- coding: ... -*-, # coding=... or vim: fileencoding=...
    };
    Kind kind = HtmlMeta;
    qsizetype offset = 0;  // where the declared name starts in the bytes
    qsizetype length = 0;  // its length in bytes
    QString name;  // the name as written
    qint64 line = 0;  // the line it is in, counted from 1
};

// Every charset declaration of the bytes, in the order of their offsets. The XML declaration and
// CSS @charset count only at the very start (after a UTF-8 mark), an editor's coding line only in
// the first two lines (vim's modelines in the first or last five), <meta> tags anywhere. Only
// ASCII is looked at, so the bytes may be in any charset of the catalogue.
QVector<CharsetDeclaration> findCharsetDeclarations(const QByteArray &bytes);

// The catalogue charset a declared name stands for ("cp1251", "x-cp1251" and "WINDOWS-1251" all
// give "windows-1251"); empty for a name outside the catalogue.
QString catalogueCharsetOfDeclaredName(const QString &name);

// Whether the declaration names `charset` (a catalogue name; "utf-8 (BOM)" is utf-8).
bool declarationNames(const CharsetDeclaration &declaration, const QString &charset);

// The declarations that would be false of the bytes once they are in `charset`.
QVector<CharsetDeclaration> falseDeclarations(const QVector<CharsetDeclaration> &declarations, const QString &charset);

// The bytes with the name of each given declaration replaced by the name of `charset` that its
// kind of declaration uses ("windows-1251" in markup, "cp1251" in an editor's coding line), in
// capitals where the old name was written in capitals. The names are ASCII, so the replacement
// is right in any charset of the catalogue.
QByteArray rewriteCharsetDeclarations(const QByteArray &bytes, const QVector<CharsetDeclaration> &declarations,
                                      const QString &charset);

// The declaration as a user text: «<meta charset="koi8-r"> в строке 4».
QString describeDeclaration(const CharsetDeclaration &declaration);
