#pragma once

#include <QRegularExpression>
#include <QString>

#include <vector>

// The search's file-name mask: the whole text is one wildcard pattern, matched against the whole
// file name without regard to letter case, exactly as the toolkit's folder walk matches a name
// filter. It matches names with escaped bytes too (see filenamecodec.h): the toolkit's regular
// expressions refuse strings with lone surrogates and would match such names to nothing, so
// here each escaped byte stands in as one character that no letter of the mask equals, while
// '*', '?' and a negated set ("[!a]") match it.
class FileNameMask
{
public:
    explicit FileNameMask(const QString &mask);
    bool matches(const QString &fileName) const;

    // Whether the mask can be matched on a name's bytes (see matchesBytes): every character of
    // it, outside and inside "[...]", is ASCII, and the pattern is a valid one.
    bool matchesOnBytes() const { return m_onBytes; }
    // Matches a file name as the system stores it: UTF-8, where a byte that is not valid UTF-8
    // is one character of its own. Gives what matches() gives for the name decoded by the file
    // name codec, without decoding it; only when matchesOnBytes().
    bool matchesBytes(const char *name, int size) const;

private:
    // The characters that one place of the mask lets through, for the byte match. Beyond ASCII
    // a case-blind match knows only two characters that equal an ASCII letter, the Kelvin sign
    // K (U+212A, a "k") and the long s (U+017F); every other character is let through by a set
    // that lets through no ASCII letter's partner, as "?" and "[!a]" do.
    struct CharacterSet
    {
        bool ascii[128];
        bool kelvinSign;
        bool longS;
        bool otherCharacters;  // beyond ASCII, escaped bytes included
    };
    static constexpr int kAnyRun = -1;  // a step that is '*'

    bool compileForBytes(const QString &mask);
    bool lets(const CharacterSet &set, const uchar *character, int length) const;

    QRegularExpression m_pattern;
    // The mask as steps: an index into m_sets, or kAnyRun.
    std::vector<int> m_steps;
    std::vector<CharacterSet> m_sets;
    bool m_onBytes = false;
};
