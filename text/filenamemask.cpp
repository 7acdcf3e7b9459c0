#include "text/filenamemask.h"

#include "text/filenamecodec.h"

FileNameMask::FileNameMask(const QString &mask)
    : m_pattern(QRegularExpression::wildcardToRegularExpression(mask), QRegularExpression::CaseInsensitiveOption)
{
}

bool FileNameMask::matches(const QString &fileName) const
{
    if (!hasEscapedBytes(fileName))
        return m_pattern.match(fileName).hasMatch();
    QString standIn = fileName;
    for (int i = 0; i < standIn.size(); ++i) {
        if (isEscapedByteAt(fileName, i))
            standIn[i] = QChar::ReplacementCharacter;
    }
    return m_pattern.match(standIn).hasMatch();
}
