#pragma once

#include <QString>

// Counts of files as the program's Russian texts write them.

// The number with its digits grouped as a Russian reader writes it: "20 000", the groups parted
// by a no-break space.
QString groupedCount(qint64 count);

// The number and the word "файл" in the form that follows it: "1 файл", "3 файла", "20 000 файлов".
QString countOfFiles(qint64 count);

// The same in the genitive, as after "у" or "из": "1 файла", "3 файлов", "21 файла".
QString countOfFilesGenitive(qint64 count);
