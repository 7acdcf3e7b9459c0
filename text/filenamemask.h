#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

// The search's file-name mask: the whole text is one wildcard pattern, matched against the whole
// file name without regard to letter case, exactly as the toolkit's folder walk matches a name
// filter. It matches names with escaped bytes too (see filenamecodec.h): the toolkit's regular
// expressions refuse strings with lone surrogates and would match such names to nothing, so
// here each escaped byte stands in as one character that no letter of the mask equals, while
// '*' and '?' match it.
class FileNameMask
{
public:
    explicit FileNameMask(const QString &mask);
    bool matches(const QString &fileName) const;

    // Whether the mask can be matched on a name's bytes (see matchesBytes): it is plain ASCII
    // with no character classes.
    bool matchesOnBytes() const { return m_bytesOnly; }
    // Matches a file name as the system stores it: UTF-8, where a byte that is not valid UTF-8
    // is one character of its own. Gives what matches() gives for the decoded name, without
    // decoding it; only when matchesOnBytes().
    bool matchesBytes(const char *name, int size) const;

private:
    QRegularExpression m_pattern;
    QByteArray m_bytes;  // the mask, when it can be matched on bytes
    bool m_bytesOnly = false;
};
