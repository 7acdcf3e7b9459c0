/*
 * Recodes filter input by asking the recode batch for a plan over the whole content and acting on
 * it. A refusal hands on the plan's reason, sometimes with a hint to name the source. Unchanged
 * content passes through as it is. A recode runs the conversion again for its bytes, can rewrite
 * charset declarations, and collects notes. detectionDoubt turns an unconfident detection into a
 * user text.
 */
#include "cli/filterrecode.h"

#include "cli/clitexts.h"
#include "text/charsetdeclaration.h"
#include "text/conversion.h"
#include "text/recodebatch.h"

namespace {

const QString kUtf8 = QStringLiteral("utf-8");

// A refusal of a detected source that more text could not mend either can be mended by naming
// the source; the reason says how.
bool namingTheSourceHelps(const QByteArray &content)
{
    const CharsetDetection detection = detectCharset(content);
    // True only for an unconfident detection that is not binary, mixed or ASCII.
    return !detection.confident && !detection.isBinary && !detection.isMixed && !detection.isAscii;
}

}  // namespace

// Checks run in order: the detection's own reason, then mixed parts, then a foreign charset, then
// the closest candidates.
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
    // At most the first two candidates are named, e.g. windows-1251, koi8-r and iso-8859-5 give
    // "windows-1251 и koi8-r"; with no candidates the list is empty.
    for (const CharsetCandidate &candidate : detection.candidates.mid(0, 2))
        close.append(candidate.charset);
    return cliText("кодировку не удалось определить уверенно (ближе всего %1)").arg(close.join(cliText(" и ")));
}

FilterRecodeResult recodeFilterInput(const QByteArray &content, const FilterRecodeRequest &request)
{
    RecodeOptions options;
    // An empty source asks the batch to detect it.
    options.fromCharset = request.fromCharset.isEmpty() ? CharsetCatalogue::autoKey() : request.fromCharset;
    options.toCharset = request.toCharset;
    options.useLookAlikes = request.useLookAlikes;
    options.forceSource = request.forceSource;
    options.fixDeclaration = request.fixDeclaration;
    const RecodePlan plan = RecodeBatch(options).plan(content);

    FilterRecodeResult result;
    switch (plan.action) {
    case RecodePlan::Refuse:
        result.refusal = plan.reason;
        // The hint is added only when the plan chose no source itself and naming one could help.
        // It is also skipped when the reason already mentions --from, so the advice never appears
        // twice.
        if (!plan.sourceChosen && namingTheSourceHelps(content) && !result.refusal.contains(QLatin1String("--from")))
            result.refusal = cliText("%1; укажите исходную кодировку сами: --from КОДИРОВКА").arg(result.refusal);
        return result;
    case RecodePlan::Unchanged:
        result.ok = true;
        result.bytes = content;
        return result;
    case RecodePlan::Recode: break;
    }

    // The plan found the conversion exact; this is the same conversion, for its bytes. Text of
    // ASCII alone is read as UTF-8, which it is too.
    const QString source = plan.source == QLatin1String("ASCII") ? kUtf8 : plan.source;
    // This conversion can still refuse, and then its own reason is passed on with no output.
    const ContentRecodeResult recoded = recodeContent(content, source, request.toCharset, request.useLookAlikes);
    if (recoded.outcome == ContentRecodeResult::Refused) {
        result.refusal = recoded.reason;
        return result;
    }
    result.bytes = recoded.outcome == ContentRecodeResult::Changed ? recoded.bytes : content;
    if (request.fixDeclaration) {
        // Declarations are looked for in the output bytes, so the check sees the content already
        // in the target charset.
        const QVector<CharsetDeclaration> wrong =
            falseDeclarations(findCharsetDeclarations(result.bytes), request.toCharset);
        if (!wrong.isEmpty()) {
            result.bytes = rewriteCharsetDeclarations(result.bytes, wrong, request.toCharset);
            result.notes.append(cliText("объявление кодировки исправлено на %1").arg(request.toCharset));
        }
    }
    // A non-empty forcedOver names the charset the text looked like when --force-source overrode
    // it.
    if (!plan.forcedOver.isEmpty())
        result.notes.append(
            cliText("перекодировано с %1 принудительно (--force-source), хотя текст %2").arg(source, plan.forcedOver));
    if (recoded.lookAlikes > 0)
        result.notes.append(cliText("заменено похожими символами: %1").arg(recoded.lookAlikes));
    result.ok = true;
    return result;
}
