#pragma once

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

private:
    QRegularExpression m_pattern;
};
