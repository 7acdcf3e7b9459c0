#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// One charset that the bytes might be in, and how well their reading in it scores as Cyrillic text
// (in nats; higher is better, only differences between candidates mean anything).
struct CharsetCandidate
{
    QString charset;
    double score = 0;
};

// What a text's bytes are most likely in.
struct CharsetDetection
{
    // The catalogue name: "windows-1251", "koi8-r", "cp866", "ISO 8859-5" or "utf-8". Empty when
    // the bytes are binary or plain ASCII, which read the same in every charset.
    QString charset;
    bool isAscii = false;  // no byte above 0x7F (and no NUL)
    bool isBinary = false;  // a NUL byte, or a UTF-16 or UTF-32 byte-order mark at the start
    // How sure the answer is, from 0 to 1: 1 for utf-8, ASCII and binary data; for a single-byte
    // charset the share of the likelihood that the best reading has among the four.
    double confidence = 0;
    // The answer can be acted on without asking: ASCII, binary and utf-8 always; a single-byte
    // charset only when its reading clearly beats the others and looks like real Cyrillic text.
    bool confident = false;
    // The single-byte candidates ranked best first (only "utf-8" when the bytes are UTF-8; empty
    // for ASCII and binary data).
    QVector<CharsetCandidate> candidates;
    // The text holds parts in two charsets (valid multi-byte UTF-8 next to bytes that aren't, or
    // a run of letters that reads clearly better in another single-byte charset than the rest);
    // `mixedCharsets` names them, the rest's charset first. Never confident.
    bool isMixed = false;
    QStringList mixedCharsets;
    // A charset the program doesn't recode (MacCyrillic, KOI8-U, windows-1252, ISO 8859-7, ...)
    // that reads the bytes as well as the best of the five or better; empty when none does. The
    // answer is then not confident.
    QString foreignCharset;
    // Too few letters to judge: a lone word or a short title. The answer is then not confident,
    // whatever else holds.
    bool tooLittleText = false;
    // Why the answer is not confident, as a user text («похоже на MacCyrillic — эту кодировку
    // программа не перекодирует», «слишком мало текста, чтобы судить»); empty when it is.
    QString reason;
};

// Whether the bytes are all of a text or only its beginning: a beginning may end inside a UTF-8
// sequence.
enum class CharsetInput { WholeText, Prefix };

// Valid UTF-8 that holds non-ASCII bytes is utf-8; otherwise each single-byte charset's reading
// is scored with Cyrillic letter-bigram frequencies. Reads every byte once or twice.
CharsetDetection detectCharset(const QByteArray &bytes, CharsetInput input = CharsetInput::WholeText);

// What a text's own charset declaration settles about its detection.
struct DeclaredCharset
{
    // The charset the bytes are taken as in on the declaration's word; empty when it settles nothing.
    QString charset;
    // The declaration it was taken from, as a user text («<meta charset="koi8-r"> в строке 1»).
    QString declaration;
    // Why the declarations of an unsure detection settle nothing, as a user text naming them, to
    // add to the detection's reason; empty when there are none or the detection is confident.
    QString refusal;
};

// A declaration is taken only where the text itself is too short to judge: the detection is
// unsure for too few letters alone (not mixed, no foreign charset reading as well, not binary),
// every declaration names the same single-byte charset of the catalogue, its reading is the best
// or within the confident margin of the best and looks like Cyrillic text, and it defines every
// byte. A confident detection is never overridden, and a longer text that reads about equally in
// two charsets is not settled by a name that a program or a template may have written blindly.
DeclaredCharset charsetFromDeclaration(const QByteArray &bytes, const CharsetDetection &detection);

// Whether detectCharset() would name the bytes utf-8, without scoring the single-byte readings
// of bytes that are no UTF-8 at all: those are given up at their first sequence that isn't.
// False for ASCII and binary data.
bool isUtf8Text(const QByteArray &bytes, CharsetInput input = CharsetInput::WholeText);

// How much of a file detectFileCharset() reads. The model is right on every 32-byte sample of
// Cyrillic text it was measured on, so 64 KiB holds far more than enough letters even in a file
// that is mostly markup or source code, and reading and scoring it costs well under a
// millisecond, which keeps detection cheap next to recoding the file.
constexpr int kCharsetDetectionPrefix = 64 * 1024;

struct FileCharsetDetection
{
    bool ok = false;  // the file could be read
    QString errorString;  // why not
    CharsetDetection detection;
};

// Detects the charset of a file from its first kCharsetDetectionPrefix bytes. A file that begins
// with plain ASCII is read on, piece by piece, until its first non-ASCII piece, which is examined
// instead: otherwise a long English header would hide the Cyrillic text behind it. FIFOs, devices
// and sockets are refused without being opened.
FileCharsetDetection detectFileCharset(const QString &path);
