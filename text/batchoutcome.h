#pragma once

#include <QString>

// What became of one file in a batch, as the engine reports it to a tab or the command line.
struct FileOutcome
{
    enum Kind {
        Done,  // the file was changed as asked
        Unchanged,  // nothing had to change (already in the target, ASCII only, the same bytes)
        Refused,  // the file was left as it was; `reason` says why
    };
    Kind kind = Refused;
    QString path;
    QString reason;  // a refusal's reason as a user text; empty otherwise
    QString logLine;  // the activity log's line for the file (without the time stamp)
    // What the command line prints for a changed file: "koi8-r → utf-8", "BOM удалён".
    QString change;

    // Done and unchanged files are finished with; refused ones stay listed.
    bool finished() const { return kind != Refused; }
};
