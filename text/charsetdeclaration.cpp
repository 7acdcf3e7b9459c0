/*
 * Finds where a file's bytes declare their charset: HTML <meta> tags anywhere, an XML declaration
 * or CSS @charset at the very start, and editor coding lines (Emacs, Python, vim) near the start
 * or end. Each declaration holds its kind, the byte offset and length of the name, the name read
 * as Latin-1 and its 1-based line. findCharsetDeclarations runs the three searches, sorts by
 * offset and keeps one declaration per offset. falseDeclarations keeps those whose name doesn't
 * map to a given charset through the alias table. rewriteCharsetDeclarations then replaces just
 * the names, working from the end so earlier offsets stay valid.
 */
#include "text/charsetdeclaration.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace {

// Free functions have no tr() of their own, so the texts are looked up under the
// "CharsetDeclaration" context.
QString tr(const char *text)
{
    return QCoreApplication::translate("CharsetDeclaration", text);
}

// A <meta> tag or an XML declaration longer than this is taken for none: real ones are short, and
// a stray "<meta" in a big binary-like file is not followed far.
constexpr qsizetype kMaxTagBytes = 4096;
// How much of a line may hold an editor's coding line; a minified file's one line is not searched whole.
constexpr qsizetype kMaxLineBytes = 4096;
// Python and Emacs read the coding line in the first two lines, vim its modelines in the first
// and last five.
constexpr int kCodingLines = 2;
constexpr int kModelines = 5;

// Searches that anchor at the start of the file or of its first line skip these three bytes, so a
// file with a UTF-8 mark still has its declaration "at the start".
const QByteArray kUtf8Mark("\xEF\xBB\xBF");

bool isSpace(char c)
{
    // ASCII whitespace only; a vertical tab or any byte above 0x7F is never space.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char toLowerAscii(char c)
{
    // ASCII-only lowering: unlike a locale-aware one, it leaves the bytes of the Cyrillic charsets
    // above 0x7F unchanged.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether `word` (lower case) is at `at`, in any letter case.
bool isAtNoCase(const char *data, qsizetype size, qsizetype at, const char *word)
{
    const auto length = qsizetype(std::strlen(word));
    // A word that would run past `size` is no match rather than a read beyond it: with size 10,
    // "meta" at 8 needs bytes up to 12.
    if (at < 0 || at + length > size)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        if (toLowerAscii(data[at + i]) != word[i])
            return false;
    }
    return true;
}

bool isAt(const char *data, qsizetype size, qsizetype at, const char *word)
{
    const auto length = qsizetype(std::strlen(word));
    // Case-sensitive, for the parts XML and CSS spell exactly: "<?xml", "encoding", "@charset".
    return at >= 0 && at + length <= size && std::memcmp(data + at, word, size_t(length)) == 0;
}

// The characters of a charset name ("iso_8859-5:1988" included).
bool isNameChar(char c)
{
    // Dot and colon count, so "iso_8859-5:1988" is one run; quotes, ';', '/' and spaces end a
    // name.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == ':';
}

qint64 lineOf(const QByteArray &bytes, qsizetype offset)
{
    return 1 + std::count(bytes.constBegin(), bytes.constBegin() + offset, '\n');
}

CharsetDeclaration makeDeclaration(CharsetDeclaration::Kind kind, const QByteArray &bytes, qsizetype offset,
                                   qsizetype length)
{
    CharsetDeclaration declaration;
    declaration.kind = kind;
    declaration.offset = offset;
    declaration.length = length;
    // Latin-1 gives one character per byte, so the name's length equals the byte length that a
    // rewrite replaces.
    declaration.name = QString::fromLatin1(bytes.constData() + offset, int(length));
    declaration.line = lineOf(bytes, offset);
    return declaration;
}

// The run of name characters from `at` within `end`, after any spaces; false when there is none.
bool nameAt(const char *data, qsizetype end, qsizetype at, qsizetype *nameStart, qsizetype *nameLength)
{
    // Leading spaces are skipped, so the name may start after `at`; callers that need the name
    // right after a quote check that nameStart equals it.
    while (at < end && isSpace(data[at]))
        ++at;
    qsizetype stop = at;
    while (stop < end && isNameChar(data[stop]))
        ++stop;
    *nameStart = at;
    *nameLength = stop - at;
    return stop > at;
}

struct TagAttribute
{
    QByteArray name;  // lower case
    qsizetype valueAt = -1;  // -1: an attribute without a value
    qsizetype valueLength = 0;
};

// Reads the attributes of a tag from `at` up to its '>'; false when the tag doesn't end within `limit`.
bool readAttributes(const char *data, qsizetype limit, qsizetype at, QVector<TagAttribute> *attributes,
                    qsizetype *tagEnd)
{
    // Slashes are skipped like spaces. An unquoted value stops only at a space or '>', so
    // `charset=utf-8/>` gives "utf-8/", and nameAt later stops that at the slash.
    qsizetype i = at;
    for (;;) {
        while (i < limit && (isSpace(data[i]) || data[i] == '/'))
            ++i;
        if (i >= limit)
            return false;
        if (data[i] == '>') {
            *tagEnd = i;
            return true;
        }
        const qsizetype nameStart = i;
        while (i < limit && !isSpace(data[i]) && data[i] != '/' && data[i] != '>' && data[i] != '=')
            ++i;
        TagAttribute attribute;
        // Names are lowered so that CHARSET and Charset match the lower-case lookups.
        attribute.name = QByteArray(data + nameStart, int(i - nameStart)).toLower();
        while (i < limit && isSpace(data[i]))
            ++i;
        // An attribute without '=' keeps valueAt at -1, and findAttribute passes over it.
        if (i < limit && data[i] == '=') {
            ++i;
            while (i < limit && isSpace(data[i]))
                ++i;
            if (i < limit && (data[i] == '"' || data[i] == '\'')) {
                const char quote = data[i++];
                attribute.valueAt = i;
                while (i < limit && data[i] != quote)
                    ++i;
                // A quote that isn't closed within the limit makes the whole tag count as
                // unfinished.
                if (i >= limit)
                    return false;
                attribute.valueLength = i - attribute.valueAt;
                ++i;
            } else {
                attribute.valueAt = i;
                while (i < limit && !isSpace(data[i]) && data[i] != '>')
                    ++i;
                attribute.valueLength = i - attribute.valueAt;
            }
        }
        attributes->append(attribute);
    }
}

const TagAttribute *findAttribute(const QVector<TagAttribute> &attributes, const char *name)
{
    for (const TagAttribute &attribute : attributes) {
        // With a repeated attribute, the first one that has a value wins.
        if (attribute.name == name && attribute.valueAt >= 0)
            return &attribute;
    }
    return nullptr;
}

// <meta charset="..."> and <meta http-equiv="Content-Type" content="text/html; charset=...">.
void findMetaTags(const QByteArray &bytes, QVector<CharsetDeclaration> &found)
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    while (at < size) {
        const void *open = std::memchr(data + at, '<', size_t(size - at));
        if (!open)
            return;
        const qsizetype tag = static_cast<const char *>(open) - data;
        // A rejected '<' moves the search on by just one byte, so a real tag right after it is
        // still seen.
        at = tag + 1;
        // "<meta" must be followed by a space or '/', which excludes tags such as "<metadata"; the
        // size check comes before data[tag + 5] is read.
        if (!isAtNoCase(data, size, tag + 1, "meta") || tag + 5 >= size ||
            !(isSpace(data[tag + 5]) || data[tag + 5] == '/'))
            continue;
        QVector<TagAttribute> attributes;
        qsizetype tagEnd = 0;
        // The tag must close within 4096 bytes of its '<'; otherwise this '<' is dropped and the
        // search goes on.
        if (!readAttributes(data, std::min(size, tag + kMaxTagBytes), tag + 5, &attributes, &tagEnd))
            continue;
        at = tagEnd + 1;
        qsizetype nameStart = 0;
        qsizetype nameLength = 0;
        // A charset attribute settles the tag even when its value holds no name: http-equiv is
        // then not tried.
        if (const TagAttribute *charset = findAttribute(attributes, "charset")) {
            if (nameAt(data, charset->valueAt + charset->valueLength, charset->valueAt, &nameStart, &nameLength))
                found.append(makeDeclaration(CharsetDeclaration::HtmlMeta, bytes, nameStart, nameLength));
            continue;
        }
        const TagAttribute *equiv = findAttribute(attributes, "http-equiv");
        const TagAttribute *content = findAttribute(attributes, "content");
        // The http-equiv value is compared trimmed and in any case, so " Content-Type " also
        // counts.
        if (!equiv || !content ||
            QByteArray(data + equiv->valueAt, int(equiv->valueLength)).trimmed().toLower() != "content-type")
            continue;
        const qsizetype contentEnd = content->valueAt + content->valueLength;
        // Looks for "charset", then '=' and an optional quote, as in content="text/html;
        // charset='koi8-r'"; a "charset" without '=' lets the scan go on.
        for (qsizetype i = content->valueAt; i < contentEnd; ++i) {
            if (!isAtNoCase(data, contentEnd, i, "charset"))
                continue;
            qsizetype j = i + 7;
            while (j < contentEnd && isSpace(data[j]))
                ++j;
            if (j >= contentEnd || data[j] != '=')
                continue;
            ++j;
            while (j < contentEnd && isSpace(data[j]))
                ++j;
            if (j < contentEnd && (data[j] == '"' || data[j] == '\''))
                ++j;
            if (nameAt(data, contentEnd, j, &nameStart, &nameLength))
                found.append(makeDeclaration(CharsetDeclaration::HtmlMeta, bytes, nameStart, nameLength));
            // Only the first "charset=" in the content is taken, even when no name follows it.
            break;
        }
    }
}

// <?xml version="1.0" encoding="..."?> and @charset "..."; count only at the very start.
void findStartDeclarations(const QByteArray &bytes, QVector<CharsetDeclaration> &found)
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    const qsizetype start = bytes.startsWith(kUtf8Mark) ? kUtf8Mark.size() : 0;
    qsizetype nameStart = 0;
    qsizetype nameLength = 0;
    // The XML declaration counts only at offset 0 (or right after the mark) and needs whitespace
    // after "<?xml".
    if (isAt(data, size, start, "<?xml") && start + 5 < size && isSpace(data[start + 5])) {
        const qsizetype limit = std::min(size, start + kMaxTagBytes);
        qsizetype end = start + 5;
        // The declaration must close with "?>" within 4096 bytes; otherwise nothing is found and
        // the CSS check is skipped too.
        while (end + 1 < limit && !(data[end] == '?' && data[end + 1] == '>'))
            ++end;
        if (end + 1 >= limit)
            return;
        for (qsizetype i = start + 5; i < end; ++i) {
            // "encoding" must follow whitespace, so a word that merely ends in "encoding" is
            // passed over.
            if (!isSpace(data[i - 1]) || !isAt(data, end, i, "encoding"))
                continue;
            qsizetype j = i + 8;
            while (j < end && isSpace(data[j]))
                ++j;
            if (j >= end || data[j] != '=')
                continue;
            ++j;
            while (j < end && isSpace(data[j]))
                ++j;
            if (j >= end || (data[j] != '"' && data[j] != '\''))
                continue;
            const char quote = data[j];
            // The name must fill the quotes exactly: encoding="koi8-r " or encoding=" koi8-r"
            // gives nothing.
            if (nameAt(data, end, j + 1, &nameStart, &nameLength) && nameStart == j + 1 &&
                nameStart + nameLength < end && data[nameStart + nameLength] == quote)
                found.append(makeDeclaration(CharsetDeclaration::XmlDeclaration, bytes, nameStart, nameLength));
            break;
        }
        return;
    }
    // CSS form: exactly one space after "@charset", a name of at most 64 bytes, then the same
    // quote and ';' right away.
    for (const char *opening : {"@charset \"", "@charset '"}) {
        if (!isAt(data, size, start, opening))
            continue;
        const qsizetype at = start + qsizetype(std::strlen(opening));
        const char quote = data[at - 1];
        if (nameAt(data, std::min(size, at + 64), at, &nameStart, &nameLength) && nameStart == at &&
            isAt(data, size, at + nameLength, quote == '"' ? "\";" : "';"))
            found.append(makeDeclaration(CharsetDeclaration::CssCharset, bytes, nameStart, nameLength));
    }
}

// A line of the bytes: where it starts and how long it is, without its line end.
struct LineSpan
{
    qsizetype start = 0;
    qsizetype length = 0;
};

// Lines split at '\n' only, so a "\r\n" line keeps its '\r' in the length; lineText removes it. A
// trailing '\n' adds no empty last line.
QVector<LineSpan> firstLines(const QByteArray &bytes, int count)
{
    QVector<LineSpan> lines;
    qsizetype at = bytes.startsWith(kUtf8Mark) ? kUtf8Mark.size() : 0;
    while (lines.size() < count && at < bytes.size()) {
        const void *end = std::memchr(bytes.constData() + at, '\n', size_t(bytes.size() - at));
        const qsizetype stop = end ? static_cast<const char *>(end) - bytes.constData() : bytes.size();
        lines.append({at, stop - at});
        at = stop + 1;
    }
    return lines;
}

// The final '\n' is dropped first so that the last line isn't empty. For "a\nb\n": end 3, line
// {2,1}; end 1, line {0,1}; end -1, which stops the loop.
QVector<LineSpan> lastLines(const QByteArray &bytes, int count)
{
    QVector<LineSpan> lines;
    qsizetype end = bytes.size();
    if (end > 0 && bytes.at(end - 1) == '\n')
        --end;
    while (lines.size() < count && end > 0) {
        qsizetype start = end;
        while (start > 0 && bytes.at(start - 1) != '\n')
            --start;
        lines.prepend({start, end - start});
        end = start - 1;
    }
    return lines;
}

// Whether the line (as far as it is searched) holds `word` (lower case) in any letter case.
bool lineContains(const QByteArray &bytes, const LineSpan &line, const char *word)
{
    // Only the first 4096 bytes of the line are searched, matching what lineText hands the
    // expressions.
    const qsizetype end = line.start + std::min(line.length, kMaxLineBytes);
    const auto length = qsizetype(std::strlen(word));
    for (qsizetype at = line.start; at + length <= end; ++at) {
        if (isAtNoCase(bytes.constData(), end, at, word))
            return true;
    }
    return false;
}

// The line as Latin-1 text: one character per byte, so that offsets in it are offsets in the bytes.
QString lineText(const QByteArray &bytes, const LineSpan &line)
{
    qsizetype length = std::min(line.length, kMaxLineBytes);
    // Drops the '\r' of a "\r\n" line, but only when it falls within the cut; a longer line's '\r'
    // was already cut off.
    if (length > 0 && bytes.at(line.start + length - 1) == '\r')
        --length;
    return QString::fromLatin1(bytes.constData() + line.start, int(length));
}

void appendMatch(const QByteArray &bytes, const LineSpan &line, const QRegularExpressionMatch &match, int group,
                 QVector<CharsetDeclaration> &found)
{
    // Because lineText maps one byte to one character, the captured position plus the line's start
    // is a byte offset in the file.
    if (match.hasMatch())
        found.append(makeDeclaration(CharsetDeclaration::EditorCodingLine, bytes,
                                     line.start + match.capturedStart(group), match.capturedLength(group)));
}

// Emacs' -*- coding: x -*-, Python's # coding=x (which also covers "# vim: set fileencoding=x :")
// in the first two lines; vim's modelines with fileencoding= or fenc= in the first and last five.
void findEditorCodingLines(const QByteArray &bytes, QVector<CharsetDeclaration> &found)
{
    static const QRegularExpression emacs(QStringLiteral("-\\*-(?:.*[\\s;])?coding:\\s*([A-Za-z0-9._-]+).*-\\*-"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Python's form: a '#' comment holding "coding:" or "coding=", matched only in exact case.
    static const QRegularExpression python(QStringLiteral("^[ \\t\\f]*#.*?coding[:=][ \\t]*([-_.a-zA-Z0-9]+)"));
    static const QRegularExpression vim(QStringLiteral(
        "(?:^|\\s)(?:vi|vim|Vim|ex)(?:[<=>]?\\d+)?:(?:.*?[\\s:])?(?:fileencoding|fenc)=([A-Za-z0-9._-]+)"));
    // Most lines hold neither word; only those that do are matched.
    for (const LineSpan &line : firstLines(bytes, kCodingLines)) {
        // A cheap case-insensitive pre-check; lines without "coding" never reach the expressions.
        if (!lineContains(bytes, line, "coding"))
            continue;
        const QString text = lineText(bytes, line);
        const QRegularExpressionMatch byEmacs = emacs.match(text);
        // The Emacs form is preferred; a line yields at most one coding-line declaration here.
        appendMatch(bytes, line, byEmacs.hasMatch() ? byEmacs : python.match(text), 1, found);
    }
    // In a file of five lines or fewer, the first and last lines overlap. The same match then
    // appears twice and is reduced to one when sorted by offset.
    for (const QVector<LineSpan> &lines : {firstLines(bytes, kModelines), lastLines(bytes, kModelines)}) {
        for (const LineSpan &line : lines) {
            // "enc" covers both "fileencoding" and "fenc".
            if (lineContains(bytes, line, "enc"))
                appendMatch(bytes, line, vim.match(lineText(bytes, line)), 1, found);
        }
    }
}

// The editors' end-of-line suffixes of a coding name: Emacs' utf-8-unix, cp1251-dos.
QString endOfLineSuffix(const QString &lowerName)
{
    for (const char *suffix : {"-unix", "-dos", "-mac"}) {
        // The name must be longer than the suffix, so a bare "-dos" is not cut down to nothing.
        if (lowerName.endsWith(QLatin1String(suffix)) && lowerName.size() > int(std::strlen(suffix)))
            return QString::fromLatin1(suffix);
    }
    return QString();
}

QString catalogueCharsetOf(const CharsetDeclaration &declaration)
{
    const QString found = catalogueCharsetOfDeclaredName(declaration.name);
    // Only coding lines get the suffix treatment; a markup name that isn't known stays unknown.
    if (!found.isEmpty() || declaration.kind != CharsetDeclaration::EditorCodingLine)
        return found;
    const QString lower = declaration.name.toLower();
    const QString suffix = endOfLineSuffix(lower);
    // "cp1251-dos" gives "cp1251", which maps to windows-1251.
    return suffix.isEmpty() ? QString() : catalogueCharsetOfDeclaredName(lower.chopped(suffix.size()));
}

QString plainCharset(const QString &charset)
{
    // Turns the target "utf-8 (BOM)" into "utf-8", the name a declaration gives it.
    return charset.startsWith(QLatin1String("utf-8")) ? QStringLiteral("utf-8") : charset;
}

// The name a declaration of `kind` gives the catalogue charset: the names browsers and XML parsers
// know in markup, the names editors and Python know in a coding line.
QString declaredNameFor(CharsetDeclaration::Kind kind, const QString &charset)
{
    const bool markup = kind != CharsetDeclaration::EditorCodingLine;
    const QString plain = plainCharset(charset);
    if (plain == QLatin1String("windows-1251"))
        return markup ? QStringLiteral("windows-1251") : QStringLiteral("cp1251");
    if (plain == QLatin1String("cp866"))
        return markup ? QStringLiteral("ibm866") : QStringLiteral("cp866");
    // Both markup and coding lines know this one name.
    if (plain == QLatin1String("ISO 8859-5"))
        return QStringLiteral("iso-8859-5");
    return plain;  // koi8-r, utf-8
}

bool isWrittenInCapitals(const QString &name)
{
    // True only with no lower-case letter and at least one capital: "UTF-8" yes, "utf-8" no,
    // "1251" no.
    bool capital = false;
    for (const QChar c : name) {
        if (c.isLower())
            return false;
        capital = capital || c.isUpper();
    }
    return capital;
}

}  // namespace

QVector<CharsetDeclaration> findCharsetDeclarations(const QByteArray &bytes)
{
    QVector<CharsetDeclaration> found;
    // Each search appends in its own order; the sort by offset afterwards puts them in file order.
    findStartDeclarations(bytes, found);
    findEditorCodingLines(bytes, found);
    findMetaTags(bytes, found);
    std::sort(found.begin(), found.end(),
              [](const CharsetDeclaration &a, const CharsetDeclaration &b) { return a.offset < b.offset; });
    // One name found by two rules (a vim modeline is a Python coding line too) is one declaration.
    found.erase(
        std::unique(found.begin(), found.end(),
                    [](const CharsetDeclaration &a, const CharsetDeclaration &b) { return a.offset == b.offset; }),
        found.end());
    return found;
}

QString catalogueCharsetOfDeclaredName(const QString &name)
{
    // The names and aliases of the WHATWG Encoding Standard, the IANA registry, Python and Emacs.
    static const QHash<QString, QString> charsets = [] {
        QHash<QString, QString> table;
        const auto add = [&table](const char *charset, std::initializer_list<const char *> names) {
            for (const char *alias : names)
                table.insert(QString::fromLatin1(alias), QString::fromLatin1(charset));
        };
        add("windows-1251",
            {"windows-1251", "cp1251", "x-cp1251", "win-1251", "win1251", "windows1251", "1251", "cp-1251", "ms-cyrl",
             "cyrillic-cp1251"});
        add("koi8-r", {"koi8-r", "koi8r", "koi8", "koi", "cskoi8r", "cp878", "cyrillic-koi8"});
        add("cp866", {"cp866", "ibm866", "866", "csibm866", "ibm-866", "cp-866"});
        add("ISO 8859-5",
            {"iso-8859-5", "iso8859-5", "iso88595", "iso-8859-5:1988", "iso-ir-144", "cyrillic", "csisolatincyrillic",
             "cyrillic-iso-8bit"});
        add("utf-8",
            {"utf-8", "utf8", "u8", "utf", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8",
             "cp65001", "utf-8-sig", "utf-8-with-signature", "mule-utf-8"});
        return table;
    }();
    // Trimmed, lowered and with '_' read as '-': "ISO_8859-5" becomes "iso-8859-5", which maps to
    // "ISO 8859-5". An unknown name gives an empty string.
    QString key = name.trimmed().toLower();
    key.replace(QLatin1Char('_'), QLatin1Char('-'));
    return charsets.value(key);
}

bool declarationNames(const CharsetDeclaration &declaration, const QString &charset)
{
    const QString named = catalogueCharsetOf(declaration);
    // A name the table doesn't know never names any charset, so it always counts as a false
    // declaration.
    return !named.isEmpty() && named == plainCharset(charset);
}

QVector<CharsetDeclaration> falseDeclarations(const QVector<CharsetDeclaration> &declarations, const QString &charset)
{
    QVector<CharsetDeclaration> wrong;
    for (const CharsetDeclaration &declaration : declarations) {
        if (!declarationNames(declaration, charset))
            wrong.append(declaration);
    }
    return wrong;
}

QByteArray rewriteCharsetDeclarations(const QByteArray &bytes, const QVector<CharsetDeclaration> &declarations,
                                      const QString &charset)
{
    QVector<CharsetDeclaration> byOffset = declarations;
    // From the end, so that the offsets still to be replaced stay where they are.
    std::sort(byOffset.begin(), byOffset.end(),
              [](const CharsetDeclaration &a, const CharsetDeclaration &b) { return a.offset > b.offset; });
    QByteArray rewritten = bytes;
    for (const CharsetDeclaration &declaration : qAsConst(byOffset)) {
        // A coding line keeps its line-end suffix and all-capitals spelling: "CP1251-DOS"
        // rewritten for koi8-r becomes "KOI8-R-DOS".
        QString name = declaredNameFor(declaration.kind, charset);
        if (declaration.kind == CharsetDeclaration::EditorCodingLine)
            name += endOfLineSuffix(declaration.name.toLower());
        if (isWrittenInCapitals(declaration.name))
            name = name.toUpper();
        // The new name may differ in length and shift the bytes after it; the descending order
        // keeps every offset still to come before the change.
        rewritten.replace(int(declaration.offset), int(declaration.length), name.toLatin1());
    }
    return rewritten;
}

QString describeDeclaration(const CharsetDeclaration &declaration)
{
    switch (declaration.kind) {
    case CharsetDeclaration::HtmlMeta:
        return tr("<meta … charset=%1> в строке %2").arg(declaration.name).arg(declaration.line);
    case CharsetDeclaration::XmlDeclaration:
        return tr("<?xml … encoding=\"%1\"?> в строке %2").arg(declaration.name).arg(declaration.line);
    case CharsetDeclaration::CssCharset:
        return tr("@charset \"%1\" в строке %2").arg(declaration.name).arg(declaration.line);
    case CharsetDeclaration::EditorCodingLine:
        return tr("coding: %1 для редактора в строке %2").arg(declaration.name).arg(declaration.line);
    }
    // Reached only for a kind outside the four cases, which then shows just the name.
    return declaration.name;
}
