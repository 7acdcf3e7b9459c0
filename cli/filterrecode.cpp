#include "cli/filterrecode.h"

#include "cli/clitexts.h"
#include "text/conversion.h"

namespace {

const QString kUtf8 = QStringLiteral("utf-8");
const QString kUtf8WithBom = QStringLiteral("utf-8 (BOM)");
const QByteArray kUtf8Mark("\xEF\xBB\xBF", 3);

// Why the content speaks against reading it as `charset`; empty when nothing does.
QString contradiction(const QByteArray &content, const QString &charset)
{
    // Bytes that aren't UTF-8 refuse a utf-8 source anyway, forced or not, with the first of them
    // named: advice to force it would lead nowhere.
    if (charset == kUtf8)
        return QString();
    // UTF-8 read as a single-byte charset gives two or three characters per letter, and running a
    // recode a second time over its own output would do exactly that.
    if (charset != kUtf8 && isUtf8Text(content))
        return cliText("текст уже в кодировке utf-8, а перекодировка с %1 закодировала бы его второй раз").arg(charset);
    const CharsetDetection detection = detectCharset(content);
    if (detection.isMixed)
        return detectionDoubt(detection);
    if (detection.confident && !detection.isAscii && !detection.isBinary && !detection.charset.isEmpty() &&
        detection.charset != charset)
        return cliText("текст похож на %1, а не на %2").arg(detection.charset, charset);
    return QString();
}

}  // namespace

QString detectionDoubt(const CharsetDetection &detection)
{
    if (detection.confident)
        return QString();
    if (!detection.reason.isEmpty())
        return detection.reason;
    if (detection.isMixed)
        return cliText("в тексте части в разных кодировках: %1").arg(detection.mixedCharsets.join(cliText(" и ")));
    if (!detection.foreignCharset.isEmpty())
        return cliText("похоже на %1 — эту кодировку программа не перекодирует").arg(detection.foreignCharset);
    QStringList close;
    for (const CharsetCandidate &candidate : detection.candidates.mid(0, 2))
        close.append(candidate.charset);
    return cliText("кодировку не удалось определить уверенно (ближе всего %1)").arg(close.join(cliText(" и ")));
}

FilterRecodeResult recodeFilterInput(const QByteArray &content, const FilterRecodeRequest &request)
{
    FilterRecodeResult result;
    // No source, named or forced, makes text of binary data.
    result.refusal = binaryContentReason(content);
    if (!result.refusal.isEmpty())
        return result;

    QString source = request.fromCharset;
    if (source.isEmpty()) {
        const CharsetDetection detection = detectCharset(content);
        if (detection.isAscii) {
            // Reads the same in every charset; only a byte-order mark for the target changes it.
            source = kUtf8;
        } else if (!detection.confident || detection.charset.isEmpty()) {
            result.refusal =
                cliText("%1; укажите исходную кодировку сами: --from КОДИРОВКА").arg(detectionDoubt(detection));
            return result;
        } else {
            source = detection.charset;
        }
        // Content already in the target passes as it is, as the batch leaves such a file alone
        // (UTF-8 keeps a mark it has, unless the target asks for one and it lacks it).
        const bool alreadyInTarget = request.toCharset == kUtf8WithBom
            ? source == kUtf8 && !detection.isAscii && content.startsWith(kUtf8Mark)
            : detection.isAscii || source == request.toCharset;
        if (alreadyInTarget) {
            result.ok = true;
            result.bytes = content;
            return result;
        }
    } else {
        const QString against = contradiction(content, source);
        if (!against.isEmpty()) {
            if (!request.forceSource) {
                result.refusal =
                    cliText("%1; если исходная кодировка всё же %2, добавьте --force-source").arg(against, source);
                return result;
            }
            result.notes.append(
                cliText("перекодировано с %1 принудительно (--force-source), хотя %2").arg(source, against));
        }
    }

    const ContentRecodeResult recoded = recodeContent(content, source, request.toCharset, request.useLookAlikes);
    switch (recoded.outcome) {
    case ContentRecodeResult::Refused:
        result.refusal = recoded.reason;
        result.notes.clear();
        return result;
    case ContentRecodeResult::Unchanged: result.bytes = content; break;
    case ContentRecodeResult::Changed: result.bytes = recoded.bytes; break;
    }
    if (recoded.lookAlikes > 0)
        result.notes.append(cliText("заменено похожими символами: %1").arg(recoded.lookAlikes));
    result.ok = true;
    return result;
}
