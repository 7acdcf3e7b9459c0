#pragma once

#include "text/charsetdetector.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the recode filter is asked to do. Charsets are catalogue names (text/charsetnames.h).
struct FilterRecodeRequest
{
    QString fromCharset;  // empty: detect it from the content
    QString toCharset;
    bool useLookAlikes = false;
    bool forceSource = false;  // recode from `fromCharset` even when the content looks like another
    bool fixDeclaration = false;  // mend a charset declaration that the recode would make false
};

// What the filter writes, or why it writes nothing.
struct FilterRecodeResult
{
    bool ok = false;
    QByteArray bytes;  // the output: the recoded content, or the content itself when nothing changes
    QString refusal;  // why nothing is written, as a user text
    QStringList notes;  // what the user should know about an output (a forced source, look-alikes)
};

// Recodes a whole content by the recode batch's own rules (text/recodebatch.h), as the batch
// would recode a file holding it: the same exactness, the same refusals, and content already in
// the target passes as it is.
FilterRecodeResult recodeFilterInput(const QByteArray &content, const FilterRecodeRequest &request);

// Why a detection is not to be acted on, as a user text; empty when it is confident.
QString detectionDoubt(const CharsetDetection &detection);
