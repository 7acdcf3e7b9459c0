/*
 * Gives the command line its texts in Russian or English. Each text is written in Russian in the
 * code and goes through QCoreApplication::translate, and the installed CliTranslator answers with
 * one of three things: the English pair from the table, the command line's rewording of an engine
 * reason that names a window control, or the system's own error text. cliLanguageFor picks the
 * language from the locale variables, and useCliLanguage installs the translator that cliText,
 * cliHelpText and every other translate call then reach. Until a translator is installed, the
 * texts come out as their Russian source.
 */
#include "cli/clitexts.h"

#include "text/oserrors.h"

#include <QCoreApplication>
#include <QHash>
#include <QTranslator>

#include <memory>

namespace {

// The help, in one piece so that its translation is one entry.
const char kHelpRussian[] =
    "Использование: velquin-cli КОМАНДА [ПАРАМЕТР]... [ПУТЬ]...\n"
    "Перекодирует кириллический текст между windows-1251, koi8-r, cp866, ISO 8859-5 и utf-8 — точно\n"
    "или никак: текст, который нельзя перекодировать без потерь или кодировку которого нельзя\n"
    "определить уверенно, не перекодируется, и причина выводится в стандартный поток ошибок.\n"
    "\n"
    "Команды:\n"
    "  detect [-j] [ФАЙЛ]...    вывести для каждого файла кодировку, уверенность и кандидатов;\n"
    "                           без ФАЙЛА или с - читает стандартный ввод\n"
    "  recode -t КОДИРОВКА [-f auto|КОДИРОВКА] [ПАРАМЕТР]... ПУТЬ...\n"
    "                           перекодировать файлы на месте; папки просматриваются вглубь\n"
    "  recode -t КОДИРОВКА [-f auto|КОДИРОВКА] [-l] [-F] [-o ФАЙЛ] [-]\n"
    "                           без ПУТИ или с -: перекодировать стандартный ввод в стандартный\n"
    "                           вывод (или в ФАЙЛ)\n"
    "  strip-bom [-m МАСКА] [-H] [-n] ПУТЬ...\n"
    "                           удалить метку BOM UTF-8 в начале файлов\n"
    "  undo                     отменить последнюю операцию с файлами, чья бы она ни была (окна или\n"
    "                           velquin-cli): вернуть каждый файл байт в байт, с прежним временем\n"
    "  repair [-o ФАЙЛ]         исправить «кракозябры»: прочитать текст UTF-8 со стандартного ввода,\n"
    "                           вывести исправленный в UTF-8 и сказать в поток ошибок, что сделано\n"
    "\n"
    "Параметры detect:\n"
    "  -j, --json               выводить по одному объекту JSON в строке\n"
    "\n"
    "Параметры recode:\n"
    "  -f, --from=КОДИРОВКА     исходная кодировка или auto, чтобы определить её (по умолчанию auto);\n"
    "                           текст, кодировку которого нельзя определить уверенно, не перекодируется\n"
    "  -t, --to=КОДИРОВКА       кодировка результата\n"
    "  -l, --look-alikes        заменять символы, которых нет в кодировке результата, похожими\n"
    "                           (« » → \", — → -, № → N); без этого такой текст не перекодируется\n"
    "  -F, --force-source       перекодировать из кодировки --from, даже если текст похож на другую\n"
    "  -b, --backup=РАСШИРЕНИЕ  перед перезаписью сохранить копию файла с именем файла и РАСШИРЕНИЕМ\n"
    "                           в конце (~, .bak); такие копии в папках не перекодируются\n"
    "      --fix-declaration    исправить и объявление кодировки в тексте (meta charset, encoding=),\n"
    "                           которое перекодировка сделала бы ложным\n"
    "  -o, --output=ФАЙЛ        (только стандартный ввод) записать результат в ФАЙЛ, когда он готов\n"
    "                           целиком, а не в стандартный вывод; при отказе ФАЙЛ не меняется\n"
    "\n"
    "Параметры recode и strip-bom для файлов и папок:\n"
    "  -m, --mask=МАСКА         брать в папках только файлы, имена которых подходят под МАСКУ\n"
    "                           (например *.txt, без учёта регистра); без неё берутся все файлы;\n"
    "                           файлы, названные в командной строке, берутся всегда\n"
    "  -H, --hidden             брать в папках и скрытые файлы и папки (имена с точки)\n"
    "  -n, --dry-run            ничего не менять, а вывести, что стало бы с каждым файлом\n"
    "\n"
    "  -h, --help               показать эту справку и выйти\n"
    "  -V, --version            показать версию и выйти\n"
    "\n"
    "Выводится строка на каждый изменённый файл (в стандартный вывод) и на каждый отказ (в поток\n"
    "ошибок), затем итог. На терминале поток ошибок показывает ход работы. Ctrl+C останавливает\n"
    "работу после текущего файла (код возврата 130), так что файл не остаётся перезаписанным наполовину.\n"
    "Журнал и отмену velquin-cli ведёт вместе с окном; одновременно идёт только одна операция с\n"
    "файлами: вторая сообщает об этом и завершается с кодом 1.\n"
    "\n"
    "Кодировки: windows-1251 (cp1251), koi8-r, cp866 (ibm866, 866), ISO 8859-5 (iso-8859-5), utf-8,\n"
    "а для --to ещё utf-8-bom (UTF-8 с меткой BOM); также имена iconv, в любом регистре.\n"
    "\n"
    "Код возврата: 0 — всё сделано или не требовало изменений, 1 — текст или файл не принят или не\n"
    "прочитан, 2 — неверный вызов, 130 — остановлено по Ctrl+C.\n"
    "Язык сообщений — по локали (LC_ALL, LC_MESSAGES, LANG): русский для ru*, иначе английский.\n";

// One entry of the table: the Russian source text and its English. The Russian is both what the
// code passes to cliText() and the key the English is found by. Both sides carry the same
// placeholders such as %1 and %2, because arg() fills them after the lookup.
struct TextPair
{
    // Compared by content, not by pointer: englishTexts() copies it into a QByteArray key, so a
    // string with the same bytes from any caller finds this entry.
    const char *russian;
    // Read with QString::fromUtf8 in englishCliText(), so it is UTF-8 and needs the same numbered
    // placeholders as its Russian.
    const char *english;
};

// Every text of the command line, and the text library's reasons that it prints.
const TextPair kTexts[] = {
    // Help.
    {kHelpRussian,
     "Usage: velquin-cli COMMAND [OPTION]... [PATH]...\n"
     "Recodes Cyrillic text between windows-1251, koi8-r, cp866, ISO 8859-5 and utf-8, exactly or not\n"
     "at all: text that can't be recoded without loss, or whose charset can't be told with certainty,\n"
     "is not recoded, and the reason goes to standard error.\n"
     "\n"
     "Commands:\n"
     "  detect [-j] [FILE]...    print each file's charset, certainty and candidates; with no FILE,\n"
     "                           or with -, read standard input\n"
     "  recode -t CHARSET [-f auto|CHARSET] [OPTION]... PATH...\n"
     "                           recode files in place; folders are searched all the way down\n"
     "  recode -t CHARSET [-f auto|CHARSET] [-l] [-F] [-o FILE] [-]\n"
     "                           with no PATH, or with -: recode standard input to standard output\n"
     "                           (or to FILE)\n"
     "  strip-bom [-m MASK] [-H] [-n] PATH...\n"
     "                           remove the UTF-8 byte-order mark from the start of files\n"
     "  undo                     undo the last batch on files, whoever ran it (the window or\n"
     "                           velquin-cli): every file back byte for byte, with its old time\n"
     "  repair [-o FILE]         repair mojibake: read UTF-8 text from standard input, write the\n"
     "                           repaired text as UTF-8 and say on standard error what was done\n"
     "\n"
     "Options of detect:\n"
     "  -j, --json               print one JSON object a line\n"
     "\n"
     "Options of recode:\n"
     "  -f, --from=CHARSET       the source charset, or auto to detect it (the default); text whose\n"
     "                           charset can't be told with certainty is not recoded\n"
     "  -t, --to=CHARSET         the target charset\n"
     "  -l, --look-alikes        replace characters that the target charset lacks with look-alikes\n"
     "                           (« » → \", — → -, № → N); without it such text is not recoded\n"
     "  -F, --force-source       recode from the --from charset even when the text looks like another\n"
     "  -b, --backup=EXT         before rewriting a file, keep a copy named as the file with EXT\n"
     "                           appended (~, .bak); such copies in folders are not recoded\n"
     "      --fix-declaration    also mend a charset declaration in the text (meta charset,\n"
     "                           encoding=) that the recode would make false\n"
     "  -o, --output=FILE        (standard input only) write the result to FILE once it is complete,\n"
     "                           instead of standard output; a refusal leaves FILE as it was\n"
     "\n"
     "Options of recode and strip-bom for files and folders:\n"
     "  -m, --mask=MASK          take only files whose names match MASK in folders (such as *.txt,\n"
     "                           in any case); without it every file is taken; files named on the\n"
     "                           command line are always taken\n"
     "  -H, --hidden             take hidden files and folders (names starting with a dot) too\n"
     "  -n, --dry-run            change nothing; print what would become of each file\n"
     "\n"
     "  -h, --help               print this help and exit\n"
     "  -V, --version            print the version and exit\n"
     "\n"
     "One line is printed for each changed file (standard output) and each refusal (standard error),\n"
     "then a summary. On a terminal, standard error shows the progress. Ctrl+C stops after the file in\n"
     "hand (exit status 130), so that no file is left half rewritten.\n"
     "The log and undo are shared with the window; one batch on files runs at a time: a second one\n"
     "says so and exits with status 1.\n"
     "\n"
     "Charsets: windows-1251 (cp1251), koi8-r, cp866 (ibm866, 866), ISO 8859-5 (iso-8859-5), utf-8,\n"
     "and for --to also utf-8-bom (UTF-8 with the byte-order mark); iconv's names too, in any case.\n"
     "\n"
     "Exit status: 0 all done or nothing to change, 1 a text or file refused or unreadable, 2 bad\n"
     "usage, 130 stopped by Ctrl+C.\n"
     "Messages are in Russian under a ru* locale (LC_ALL, LC_MESSAGES, LANG), in English otherwise.\n"},

    // Bad usage.
    {"не указана команда", "no command given"},
    {"неизвестная команда: %1", "unknown command: %1"},
    {"неизвестный параметр: %1", "unknown option: %1"},
    {"параметру %1 нужно значение", "option %1 needs a value"},
    {"параметр %1 не принимает значения", "option %1 takes no value"},
    {"лишний аргумент: %1", "unexpected argument: %1"},
    {"Подробнее: velquin-cli --help", "Try 'velquin-cli --help' for more information."},
    {"неизвестная кодировка: %1 (известны: %2)", "unknown charset: %1 (known: %2)"},
    {"не указана кодировка результата: --to КОДИРОВКА", "no target charset given: --to CHARSET"},
    {"%1 бывает только кодировкой результата; читайте такой текст как utf-8",
     "%1 can only be a target charset; read such text as utf-8"},
    {"--to не может быть auto: определяется только исходная кодировка",
     "--to can't be auto: only the source charset is detected"},
    {"--force-source нужна исходная кодировка: --from КОДИРОВКА",
     "--force-source needs a source charset: --from CHARSET"},
    {"не указаны файлы или папки", "no files or folders given"},
    {"%1; ни один файл не изменён", "%1; no file was changed"},
    {"расширение резервной копии не может содержать «/»: %1 (из ~ оболочка делает домашнюю папку; пишите "
     "--backup='~')",
     "a backup extension can't hold «/»: %1 (a shell turns ~ into the home folder; write --backup='~')"},
    {"стандартный ввод (-) не перекодируется вместе с файлами: укажите либо -, либо пути",
     "standard input (-) is not recoded together with files: give either - or paths"},
    {"%1 — для файлов и папок: укажите пути, а не стандартный ввод",
     "%1 is for files and folders: give paths, not standard input"},
    {"%1 — только для стандартного ввода: файлы перекодируются на месте",
     "%1 is for standard input only: files are recoded in place"},

    // detect
    {"(стандартный ввод)", "(standard input)"},
    {"уверенно", "confident"},
    {"не уверенно", "not confident"},
    {"уверенность %1", "certainty %1"},
    {"кандидаты: %1", "candidates: %1"},
    {"двоичные данные", "binary data"},
    {"смесь кодировок %1", "mixed %1"},
    {"не удалось прочитать: %1", "can't read: %1"},
    {"кодировку не удалось определить уверенно (ближе всего %1)",
     "the charset can't be told with certainty (closest: %1)"},
    {" и ", " and "},
    {"в тексте части в разных кодировках: %1", "the text has parts in different charsets: %1"},
    {"похоже на %1 — эту кодировку программа не перекодирует", "looks like %1, a charset this program doesn't recode"},

    // recode
    {"отказ, ничего не записано: %1", "refused, nothing written: %1"},
    {"%1; укажите исходную кодировку сами: --from КОДИРОВКА", "%1; name the source charset yourself: --from CHARSET"},
    {"перекодировано с %1 принудительно (--force-source), хотя текст %2",
     "recoded from %1 as forced (--force-source), although the text %2"},
    {"объявление кодировки исправлено на %1", "charset declaration mended to %1"},
    {"заменено похожими символами: %1", "characters replaced with look-alikes: %1"},
    {"входные данные слишком велики, чтобы обработать их в памяти: больше %1 байт",
     "the input is too big to handle in memory: over %1 bytes"},
    {"не удалось прочитать стандартный ввод: %1", "can't read standard input: %1"},
    {"не удалось записать %1: %2", "can't write %1: %2"},
    {"стандартный вывод", "standard output"},

    // The batch commands.
    {"отказ: %1", "refused: %1"},
    {"Файлов: %1; перекодировано: %2, без изменений: %3, отказано: %4",
     "Files: %1; recoded: %2, unchanged: %3, refused: %4"},
    {"Ничего не изменено (--dry-run). Файлов: %1; будет перекодировано: %2, без изменений: %3, будет отказано: %4",
     "Nothing changed (--dry-run). Files: %1; to recode: %2, unchanged: %3, to refuse: %4"},
    {"Файлов: %1; BOM удалён: %2, без BOM: %3, отказано: %4", "Files: %1; mark removed: %2, no mark: %3, refused: %4"},
    {"Ничего не изменено (--dry-run). Файлов: %1; BOM будет удалён: %2, без BOM: %3, будет отказано: %4",
     "Nothing changed (--dry-run). Files: %1; mark to remove: %2, no mark: %3, to refuse: %4"},
    {"остановка после текущего файла…", "stopping after the current file…"},
    {"остановлено во время поиска файлов; ни один файл не изменён",
     "stopped while searching for files; no file was changed"},
    {"остановлено после %1 из %2 файлов; остальные %3 не тронуты",
     "stopped after %1 of %2 files; the other %3 were not touched"},
    {"тот же файл, что и %1", "the same file as %1"},
    {"BOM будет удалён", "the mark will be removed"},
    {"без BOM — не изменится", "no mark, will not change"},

    // repair
    {"вход не в кодировке UTF-8: %1", "the input is not UTF-8: %1"},
    {"Исправлено: текст в %1 был прочитан как %2", "Repaired: the text in %1 had been read as %2"},
    {"Исправлено: текст был перекодирован неверно дважды; он исправлен перекодировкой из %1 в %2, затем из %3 в %4",
     "Repaired: the text had been recoded wrongly twice; it was recoded from %1 to %2, then from %3 to %4"},
    {"Исправлено: текст становится читаемым после перекодировки из %1 в %2",
     "Repaired: the text reads right after a recode from %1 to %2"},
    {"Нечего исправлять: ни одна перекодировка не делает текст читаемее; он выведен без изменений",
     "Nothing to repair: no recode makes the text more readable; it was written out unchanged"},

    // The text library's reasons.
    {" в строке %1, столбце %2", " in line %1, column %2"},
    {"файл в кодировке %1 (начинается с метки %2), это не текст в кодировках программы",
     "the file is in %1 (it begins with the mark %2), not text in this program's charsets"},
    {"файл в кодировке UTF-32 (начинается с метки 00 00 FE FF), это не текст в кодировках программы",
     "the file is in UTF-32 (it begins with the mark 00 00 FE FF), not text in this program's charsets"},
    {"это двоичный файл, а не текст: нулевой байт по смещению %1",
     "this is a binary file, not text: a NUL byte at offset %1"},
    {"Неизвестная кодировка: %1", "Unknown charset: %1"},
    {"Файл слишком велик, чтобы перекодировать его в памяти: %1 байт",
     "The file is too big to recode in memory: %1 bytes"},
    {" (похожей замены для них нет)", " (they have no look-alike)"},
    {"байтов, недопустимых в кодировке %1: %2", "bytes invalid in %1: %2"},
    {"байтов, недопустимых в кодировке %1: %2, первый — %3%4", "bytes invalid in %1: %2, the first is %3%4"},
    {"символов, которых нет в кодировке %1: %2, первый — %3%4", "characters that %1 lacks: %2, the first is %3%4"},
    {"Это не обычный файл, а канал, устройство или сокет",
     "This is not a regular file but a pipe, a device or a socket"},
    {"Файл слишком велик: %1 байт", "The file is too big: %1 bytes"},
    {"Недостаточно памяти, чтобы прочитать файл целиком", "Not enough memory to read the whole file"},
    {"в файле смешаны %1 и %2", "the file mixes %1 and %2"},
    {"слишком мало текста, чтобы судить", "too little text to judge"},
    {"текст читается почти одинаково в %1 и %2", "the text reads almost the same in %1 and %2"},
    {"текст не похож на кириллический ни в одной кодировке", "the text doesn't look like Cyrillic in any charset"},
    {"Файл доступен только для чтения", "The file is read-only"},
    {" [имя в %1]", " [name in %1]"},

    // The batch engine's outcomes, plans and reasons.
    {"%1 → %2", "%1 → %2"},
    {"BOM удалён", "mark removed"},
    {"перекодируется из %1", "will be recoded from %1"},
    {"будет отказано: %1", "will be refused: %1"},
    {"только ASCII — не изменится", "ASCII only, will not change"},
    {"уже в %1 — не изменится", "already in %1, will not change"},
    {"не изменится ни один байт", "not a byte would change"},
    {"в кодировке utf-8 с недопустимыми байтами", "is in utf-8 with invalid bytes"},
    {"двоичный", "binary"},
    {"другая", "another"},
    {"неясно", "unclear"},
    {"неясно: %1", "unclear: %1"},
    {" или ", " or "},
    {"однобайтовая кодировка", "a single-byte charset"},
    {"похож на %1", "looks like %1"},
    {"смесь: %1 и %2", "mixed: %1 and %2"},
    {"смешивает две кодировки, %1 и %2", "mixes two charsets, %1 and %2"},
    {"уже в кодировке utf-8", "is in utf-8 already"},
    {"utf-8 (строка %1)", "utf-8 (line %1)"},
    {"%1 (взята из объявления кодировки в файле: %2)", "%1 (taken from the file's charset declaration: %2)"},
    {"%1 (выбрана для этого файла)", "%1 (chosen for this file)"},
    {"%1 (определена автоматически)", "%1 (detected)"},
    {" (заменено похожими символами: %1)", " (characters replaced with look-alikes: %1)"},
    {" (объявление кодировки исправлено: %1 → %2)", " (charset declaration mended: %1 → %2)"},
    {" (принудительно: файл %1)", " (forced: the file %1)"},
    {" — перекодирован принудительно, хотя файл %1", ", recoded as forced although the file %1"},
    {"; ", "; "},
    {", ", ", "},
    {"это двоичный файл, а не текст", "this is a binary file, not text"},
    {"в файле смешаны две кодировки, %1 и %2: перекодировка целиком испортила бы одну из частей",
     "the file mixes two charsets, %1 and %2: recoding it whole would spoil one of the parts"},
    {"файл уже в кодировке utf-8, а перекодировка с %1 закодировала бы его второй раз",
     "the file is in utf-8 already, and recoding it from %1 would encode it a second time"},
    {"файл в кодировке utf-8, кроме отдельных байтов (%1), а перекодировка с %2 закодировала бы его второй раз",
     "the file is in utf-8 but for stray bytes (%1), and recoding it from %2 would encode it a second time"},
    {"файл в кодировке utf-8, кроме отдельных байтов (%1): перекодировать его целиком нельзя",
     "the file is in utf-8 but for stray bytes (%1): it can't be recoded whole"},
    {"в файле объявлена другая кодировка, а после перекодировки объявление стало бы неверным",
     "the file declares another charset, and the recode would make the declaration false"},
    {"не удалось прочитать файл: %1", "can't read the file: %1"},
    {"не удалось открыть файл для записи: %1", "can't open the file for writing: %1"},
    {"не удалось записать файл: %1", "can't write the file: %1"},
    {"не удалось создать резервную копию %1: %2", "can't make the backup %1: %2"},
    {"не удалось создать резервную копию %1: %2; файл перекодирован, его прежнее содержимое осталось в %3",
     "can't make the backup %1: %2; the file was recoded, its former content is in %3"},
    {"под этим именем уже есть папка", "a folder has that name already"},
    {"это тот же файл, что и %1, который перекодировать не удалось",
     "this is the same file as %1, which could not be recoded"},
    {"это тот же файл, что и %1, который обработать не удалось",
     "this is the same file as %1, which could not be handled"},
    {"это тот же файл, что и %1, BOM у него уже удалён в этом запуске",
     "this is the same file as %1, whose mark was removed in this run already"},
    {"Нет такого файла", "No such file"},
    {"Файл не удалось прочитать целиком", "The file could not be read whole"},
    {"Не удалось открыть файл для обработки: ", "Can't open the file: "},
    {"Не удалось записать данные в файл: ", "Can't write to the file: "},
    {"Файл изменился во время перекодировки", "The file changed while it was being recoded"},
    {"Не удалось сохранить исходное содержимое файла", "Can't keep the file's original content"},
    {". Исходное содержимое файла не удалось вернуть", ". The file's original content could not be put back"},
    {", оно сохранено в файле %1", "; it is kept in the file %1"},
    {"<?xml … encoding=\"%1\"?> в строке %2", "<?xml … encoding=\"%1\"?> in line %2"},

    // The batch lock, the journal and undo.
    {"Уже идёт другая пакетная операция (PID %1); дождитесь её окончания",
     "Another batch is running (PID %1); wait until it ends"},
    {"Уже идёт другая пакетная операция; дождитесь её окончания", "Another batch is running; wait until it ends"},
    {"Не удалось создать файл блокировки %1: %2", "Can't make the lock file %1: %2"},
    {"неизвестная ошибка", "unknown error"},
    {"Не удалось записать журнал операции: %1", "Can't write the batch's journal: %1"},
    {"Не удалось очистить папку журнала %1", "Can't empty the journal's folder %1"},
    {"Не удалось создать журнал операции %1: %2", "Can't make the batch's journal %1: %2"},
    {"исходные байты всей операции превысили бы %1 байт, которые хранит отмена",
     "the originals of the whole batch would exceed the %1 bytes that undo keeps"},
    {"не удалось сохранить исходные байты: %1", "can't keep the original bytes: %1"},
    {"файл больше %1 байт, а отмена хранит исходные байты только до этого размера",
     "the file is over %1 bytes, and undo keeps originals only up to that size"},
    {"Нечего отменять", "Nothing to undo"},
    {"журнал для отмены не удалось записать (%1): эту операцию отменить не получится",
     "the journal for undo could not be written (%1): this batch can't be undone"},
    {"Отменено: %1, уже в исходном виде: %2, не восстановлено: %3",
     "Undone: %1, already as they were: %2, not restored: %3"},
    {"; остановлено, не просмотрено: %1", "; stopped, not looked at: %1"},
    {"BOM возвращён", "mark put back"},
    {"восстановленные байты не совпали с исходными", "the restored bytes don't match the originals"},
    {"отмена не покрывает этот файл: %1", "undo doesn't cover this file: %1"},
    {"под этим именем теперь другой файл", "another file has this name now"},
    {"прежнее имя %1 уже занято", "the former name %1 is taken"},
    {"сохранённые исходные байты пропали", "the kept original bytes are gone"},
    {"файл изменён после операции", "the file was changed after the batch"},
    {"файл не перекодируется обратно: %1", "the file doesn't recode back: %1"},
    {"файла больше нет", "the file is gone"},
    {"<meta … charset=%1> в строке %2", "<meta … charset=%1> in line %2"},
    {"@charset \"%1\" в строке %2", "@charset \"%1\" in line %2"},
    {"coding: %1 для редактора в строке %2", "an editor's coding: %1 in line %2"},
};

// The engine's reasons that name a control of the window, with the command line's wording: the
// Russian text, then its command-line Russian and English.
struct CommandLineWording
{
    // The engine's Russian text as it reaches the translator, placeholders included.
    // commandLineWording() compares it with qstrcmp, so it must match byte for byte; otherwise the
    // reason falls through to the ordinary table.
    const char *window;
    // Returned for Russian as well: the window's text points to a control of the window, while
    // this one points to the option that does the same, such as --fix-declaration or --from.
    const char *russian;
    // The English form. Its placeholders keep the meaning of the Russian ones by number, because
    // the caller's arg() fills %1, %2 and %3 in number order whatever order they appear in.
    const char *english;
};

// Scanned in order by commandLineWording() for every text that is translated. If two entries held
// the same window text, only the first would ever be returned.
const CommandLineWording kCommandLineWordings[] = {
    {"кодировку не удалось определить уверенно, выберите исходную кодировку сами",
     "кодировку не удалось определить уверенно; укажите исходную кодировку сами: --from КОДИРОВКА",
     "the charset can't be told with certainty; name the source charset yourself: --from CHARSET"},
    {"файл похож на %1, а не на %2: перекодировка с %2 испортила бы его",
     "файл похож на %1, а не на %2: перекодировка с %2 испортила бы его; если исходная кодировка всё же %2, "
     "добавьте --force-source",
     "the file looks like %1, not %2: recoding it from %2 would spoil it; if the source is %2 all the same, add "
     "--force-source"},
    {"файл похож на %1, а не на %2; эту кодировку программа не перекодирует, а перекодировка с %2 испортила бы его",
     "файл похож на %1, а не на %2; эту кодировку программа не перекодирует, а перекодировка с %2 испортила бы "
     "его; если исходная кодировка всё же %2, добавьте --force-source",
     "the file looks like %1, not %2; this program doesn't recode that charset, and recoding it from %2 would "
     "spoil it; if the source is %2 all the same, add --force-source"},
    {"в файле объявлена другая кодировка (%1), а по содержимому он в %3; после перекодировки в %2 объявление стало "
     "бы неверным; исправить его вместе с файлом можно флажком «Исправлять объявление кодировки»",
     "в файле объявлена другая кодировка (%1), а по содержимому он в %3; после перекодировки в %2 объявление стало "
     "бы неверным; исправить его вместе с файлом можно параметром --fix-declaration",
     "the file declares another charset (%1), but its content is in %3; after a recode to %2 the declaration "
     "would be false; --fix-declaration mends it together with the file"},
    {"в файле объявлена другая кодировка (%1), а после перекодировки в %2 объявление стало бы неверным; исправить "
     "его вместе с файлом можно флажком «Исправлять объявление кодировки»",
     "в файле объявлена другая кодировка (%1), а после перекодировки в %2 объявление стало бы неверным; исправить "
     "его вместе с файлом можно параметром --fix-declaration",
     "the file declares another charset (%1), and after a recode to %2 the declaration would be false; "
     "--fix-declaration mends it together with the file"},
};

// The English of each kTexts entry, keyed by its Russian bytes. It is built on the first call and
// kept for the rest of the run; as a function-local static it is initialised only once, even when
// several threads reach it at the same time.
const QHash<QByteArray, const char *> &englishTexts()
{
    static const QHash<QByteArray, const char *> table = [] {
        QHash<QByteArray, const char *> texts;
        // The key is a copy of the Russian C string up to its terminating NUL. If one Russian text
        // appeared twice, QHash::insert would keep the later pair's English.
        for (const TextPair &pair : kTexts)
            texts.insert(QByteArray(pair.russian), pair.english);
        return texts;
    }();
    // A reference to the static, valid for the rest of the program, so callers look up the table
    // without copying it.
    return table;
}

// The command line's wording of a text of the engine that names a control of the window, in
// `language`; null when the text names none.
const char *commandLineWording(const char *sourceText, CliLanguage language)
{
    // Matched by content with qstrcmp, so the caller's pointer need not be the table's own.
    // qstrcmp accepts null, and a null sourceText matches no entry and gives null.
    for (const CommandLineWording &wording : kCommandLineWordings) {
        if (qstrcmp(wording.window, sourceText) == 0)
            return language == CliLanguage::English ? wording.english : wording.russian;
    }
    // Null tells translate() to go on with the ordinary table and the language rules.
    return nullptr;
}

// Gives the command line's texts in its language: the table's English for a Russian text of any
// context, so the text library's reasons are covered as well as the command line's own texts,
// and the command line's wording of the reasons that name a control of the window.
class CliTranslator : public QTranslator
{
public:
    // The language stays fixed for this translator's life; useCliLanguage() replaces the whole
    // translator to change it.
    explicit CliTranslator(CliLanguage language)
        : m_language(language)
    {
    }

    // Called by QCoreApplication::translate for each text of any context, including the text
    // library's reasons. A null QString from here makes Qt ask other translators and, failing
    // them, show the source text itself, so null leaves the Russian as written. The disambiguation
    // and plural arguments are ignored.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // Checked before the language test so that the Russian command line also gets its own
        // wording of these reasons. For example, the engine's reason about a file that looks like
        // another charset comes out with the --force-source hint in both languages.
        if (const char *wording = commandLineWording(sourceText, m_language))
            return QString::fromUtf8(wording);
        // Russian is the language the texts are written in, so the null that makes Qt show the
        // source text is the whole translation.
        if (m_language == CliLanguage::Russian)
            return QString();
        // The text library names system errors in Russian; in English they are the system's own.
        if (qstrcmp(context, "SystemError") == 0) {
            // A non-zero result is taken as an error number and handed to qt_error_string(), which
            // gives the platform's own message for it; zero falls to the null below and leaves the
            // Russian text.
            const int number = systemErrorNumberOf(sourceText);
            return number != 0 ? qt_error_string(number) : QString();
        }
        // Any other context, the command line's own included, gets the table's English. When the
        // text is not in the table, it gets null, which leaves the Russian source on screen even
        // under an English locale.
        return englishCliText(sourceText);
    }
    // QTranslator's own isEmpty() is true while no catalogue file is loaded, and this translator
    // loads none. This override reports the tables in code as its content.
    bool isEmpty() const override { return false; }

private:
    CliLanguage m_language;
};

// The context under which cliText() asks for each command-line text. translate() above ignores it
// except for "SystemError", so a Russian text finds the same English under any other context too.
const char kContext[] = "velquin-cli";

}  // namespace

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty decides alone. For example,
// with LC_ALL unset, LC_MESSAGES=C and LANG=ru_RU.UTF-8 the result is English, because LC_MESSAGES
// is looked at before LANG.
CliLanguage cliLanguageFor(const QByteArray &lcAll, const QByteArray &lcMessages, const QByteArray &lang)
{
    for (const QByteArray &locale : {lcAll, lcMessages, lang}) {
        // A case-sensitive prefix test: "ru_RU.UTF-8" and "ru" give Russian, while "RU_RU", "C"
        // and "en_US.UTF-8" give English.
        if (!locale.isEmpty())
            return locale.startsWith("ru") ? CliLanguage::Russian : CliLanguage::English;
    }
    // None of the three variables is set to anything: English.
    return CliLanguage::English;
}

CliLanguage cliLanguageFromEnvironment()
{
    // qgetenv gives an empty array for an unset variable, so unset and set-but-empty count the
    // same. The environment is read again on each call.
    return cliLanguageFor(qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG"));
}

// Can be called more than once. The previous translator is removed from the application before the
// new one takes its place in the static, so only one CliTranslator from here is installed at a
// time, and the old one is destroyed only after Qt has dropped it.
void useCliLanguage(CliLanguage language)
{
    // Owns the installed translator until the program ends; the application's translator list
    // holds only a pointer to it.
    static std::unique_ptr<CliTranslator> translator;
    if (translator)
        QCoreApplication::removeTranslator(translator.get());
    translator = std::make_unique<CliTranslator>(language);
    // Qt asks installed translators newest first, so this one answers before any translator that
    // was installed earlier.
    QCoreApplication::installTranslator(translator.get());
}

// Each command-line text goes through here with its Russian source. Under a Russian locale, or
// with no translator installed, the Russian comes back as written, and its placeholders stay for
// the caller's arg().
QString cliText(const char *russian)
{
    return QCoreApplication::translate(kContext, russian);
}

QString cliHelpText()
{
    // The help is one kTexts entry keyed by the whole kHelpRussian text, so the English help is
    // the table's first pair.
    return cliText(kHelpRussian);
}

// Reads the table directly, without going through any installed translator, so it answers in
// English whichever language useCliLanguage() chose. It gives null when the Russian text is not a
// kTexts key.
QString englishCliText(const char *russian)
{
    // Found by its bytes, so two different pointers to the same text give the same English.
    const auto found = englishTexts().constFind(QByteArray(russian));
    // fromUtf8 because the English strings hold characters beyond ASCII, such as the quotation
    // marks and arrow in the help.
    return found == englishTexts().constEnd() ? QString() : QString::fromUtf8(found.value());
}
