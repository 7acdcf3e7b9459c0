#include "text/charsetcodec.h"
#include "text/charsetdetector.h"
#include "text/foreigncharsets.h"
#include "text/utf8mix.h"

#include "testsupport/testsupport.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <sys/stat.h>

using testsupport::writeBytes;

namespace {

const QString kShort = QStringLiteral("Привет, мир");  // 11 bytes in a single-byte charset
const QString kRussian =
    QStringLiteral("В начале было слово, и слово было у Бога. Съешь же ещё этих мягких французских булок да выпей чаю. "
                   "Широкая электрификация южных губерний даст мощный толчок подъёму сельского хозяйства.");
const QString kUkrainian =
    QStringLiteral("Ще не вмерла України і слава, і воля, ще нам, браття молодії, усміхнеться доля. Згинуть наші "
                   "вороженьки, як роса на сонці; запануєм і ми, браття, у своїй сторонці. Ґанок і ґудзик.");
const QString kBelarusian =
    QStringLiteral("Беларусь — краіна ва Усходняй Еўропе. Мы, беларусы, мірныя людзі, сэрцам адданыя роднай зямлі, "
                   "шчыра сябруем, сілы гартуем мы ў працавітай, вольнай сям’і.");
const QString kBulgarian =
    QStringLiteral("Българският език е индоевропейски език от групата на южнославянските езици. Той е официалният "
                   "език на Република България и един от официалните езици на Европейския съюз.");
const QString kSerbian =
    QStringLiteral("Србија је држава у југоисточној Европи. Њена престоница је Београд, а највећи градови су Нови "
                   "Сад и Ниш. Љубав према ђацима и учењу је стара; џеп и ћуприја су њихове речи.");

QByteArray encoded(const QString &text, const QString &charset)
{
    return codecForCharset(charset)->fromUnicode(text);
}

// A text in one of the charsets the program doesn't recode, from the detector's own tables
// (the toolkit has no codec for some of them); '?' for what the charset lacks.
QByteArray encodedForeign(const QString &text, const char *charset)
{
    const ForeignCharset *table = nullptr;
    for (const ForeignCharset &c : kForeignCharsets) {
        if (qstrcmp(c.name, charset) == 0)
            table = &c;
    }
    if (!table)
        return QByteArray();
    QByteArray bytes;
    for (QChar ch : text) {
        char byte = '?';
        if (ch.unicode() < 0x80)
            byte = char(ch.unicode());
        for (int b = 0; b < 128 && byte == '?'; ++b) {
            if (table->upperHalf[b] == ch.unicode())
                byte = char(0x80 + b);
        }
        bytes.append(byte);
    }
    return bytes;
}

const QString kRussianLonger = kRussian +
    QStringLiteral(" Я помню чудное мгновенье: передо мной явилась ты, как мимолётное виденье, как гений чистой "
                   "красоты. Юный Ёжик пел, а Эльза ушла.");
const QString kUkrainianLonger =
    kUkrainian + QStringLiteral(" Їжак їсть яблука, а Євген пише листа. Ґава сіла на ґанок і дивиться на річку.");

}  // namespace

class TestCharsetDetector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::prepareApp(); }

    void detectsTheCharset_data();
    void detectsTheCharset();
    void utf8();
    void utf8_data();
    void asciiAndBinary_data();
    void asciiAndBinary();
    void garbageIsNotConfident_data();
    void garbageIsNotConfident();
    void utf8Text_data();
    void utf8Text();
    void foreignCharsets_data();
    void foreignCharsets();
    void needsEvidence_data();
    void needsEvidence();
    void mixed_data();
    void mixed();
    void utf8Mix_data();
    void utf8Mix();
    void fileDetection();
    void fileDetectionRefusesSpecialFiles();
};

void TestCharsetDetector::detectsTheCharset_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("charset");
    for (const char *charset : {"windows-1251", "koi8-r", "cp866", "ISO 8859-5", "utf-8"}) {
        QTest::addRow("short %s", charset) << kShort << charset;
        QTest::addRow("long %s", charset) << kRussian << charset;
        QTest::addRow("capitals %s", charset) << kRussian.toUpper() << charset;
    }
    // Languages whose letters Russian lacks, in the charset their texts are usually saved in.
    QTest::newRow("Ukrainian") << kUkrainian << "windows-1251";
    QTest::newRow("Belarusian") << kBelarusian << "windows-1251";
    QTest::newRow("Bulgarian") << kBulgarian << "windows-1251";
    QTest::newRow("Serbian") << kSerbian << "windows-1251";
    // "яю" is FF FE, the UTF-16 byte-order mark; a text that begins with it is still text.
    QTest::newRow("1251 starting with яю") << QStringLiteral("яют, что так и было") << "windows-1251";
    // Source code with a Russian comment: mostly ASCII.
    QTest::newRow("code line") << QStringLiteral("    return parse(input, &error);  // разбор строки строки")
                               << "koi8-r";
    // Capitals and я are where MacCyrillic differs from windows-1251; і ї є ґ where KOI8-U differs
    // from koi8-r. The recoded charset is still the one found.
    for (const char *charset : {"windows-1251", "koi8-r", "cp866", "ISO 8859-5"})
        QTest::addRow("capitals and я, %s", charset) << kRussianLonger << charset;
    QTest::newRow("Ukrainian koi8-r-only letters") << kRussianLonger << "koi8-r";
    // A capital glued to a tag or a space is a closing quote or a dash in MacCyrillic ("—борник",
    // "”краины"): a mark glued to a word is the less likely reading.
    QTest::newRow("capital after a tag") << QStringLiteral("<title>Сборник статей</title>") << "windows-1251";
    QTest::newRow("capital inside a line") << QStringLiteral("через территорию Украины пока") << "windows-1251";
    // English quotes around a word are still windows-1251, though MacCyrillic reads “ and ‘ as
    // У and С.
    QTest::newRow("English quotes") << QStringLiteral("Статья ‘Новости’ вышла, он сказал: “Привет” и ушёл домой.")
                                    << "windows-1251";
    // Small letters but я read alike in windows-1251 and MacCyrillic, so the word in capitals after
    // 255 of them decides, and it is the 256th non-ASCII byte: judged on its first letter alone,
    // "Ё" is a rare start of a word and "®" in MacCyrillic.
    const QStringList smallWords = {QStringLiteral("вода"),  QStringLiteral("шум"),   QStringLiteral("город"),
                                    QStringLiteral("лист"),  QStringLiteral("книга"), QStringLiteral("окно"),
                                    QStringLiteral("берег"), QStringLiteral("ночь"),  QStringLiteral("дорога")};
    const QStringList fillers = {QString(),
                                 QStringLiteral("в"),
                                 QStringLiteral("он"),
                                 QStringLiteral("дом"),
                                 QStringLiteral("лето"),
                                 QStringLiteral("песок")};
    QString beforeCapitals;
    int smallLetters = 0;
    for (int i = 0; 255 - smallLetters >= fillers.size(); ++i) {
        const QString &word = smallWords.at(i % smallWords.size());
        beforeCapitals += word + (i % 7 == 6 ? QStringLiteral(".\n") : QStringLiteral(" "));
        smallLetters += word.size();
    }
    beforeCapitals += fillers.at(255 - smallLetters);
    QTest::newRow("capitals after 255 small letters")
        << beforeCapitals + QStringLiteral(" ЁЛКА у дороги, и снег на ней.") << "windows-1251";
    // MacCyrillic reads these about as well, a capital or я deciding; where sentences begin and
    // how words are written tell that it isn't.
    QTest::newRow("capital after a sentence's end")
        << QStringLiteral("все было супер прикольно. Щас сижу") << "windows-1251";
    QTest::newRow("capital after a paragraph tag") << QStringLiteral("<p>Значи по отношение на") << "windows-1251";
    QTest::newRow("capital after a description tag")
        << QStringLiteral("<description>Тбилиси раскручивает") << "windows-1251";
    QTest::newRow("abbreviation in capitals") << QStringLiteral("на лични данни от НЗОК и") << "windows-1251";
    QTest::newRow("dash between words") << QStringLiteral("пакет (hold) — пользователь хочет") << "windows-1251";
    QTest::newRow("я inside a cut word") << QStringLiteral("участвовал в марафоне 27 ноябр") << "windows-1251";
    // A closing » after a word is the Ukrainian ї in MacCyrillic; that counts against windows-1251
    // only after a vowel, with the sentence going on, in a text without ы э ъ ё.
    QTest::newRow("closing quote in a text with э") << QStringLiteral("тестируемого» в этом случае") << "windows-1251";
    QTest::newRow("closing quote after a consonant")
        << QStringLiteral("модели от компании Интел» стали дешевле") << "windows-1251";
    QTest::newRow("closing quote before a comma") << QStringLiteral("пакет собран локально», а не") << "windows-1251";
    // cp866 has the Ukrainian ї and є, which cp1125 has elsewhere.
    QTest::newRow("Ukrainian ї and є in cp866") << QStringLiteral("її мова є нашою, а Європа далеко") << "cp866";
    // Bulgarian reads nearly as well in windows-1255 as in windows-1251, but not as Hebrew is
    // spelt: "и" is a one-letter word "ט", "ъ" after "к" a final letter inside a word.
    QTest::newRow("Bulgarian with a one-letter word")
        << QStringLiteral("въпроси за Debian - къде и как") << "windows-1251";
    // A short Russian piece that windows-1255 reads nearly as well, but windows-1251 reads as words.
    QTest::newRow("file name after a word") << QStringLiteral("patch файла .diff нет).") << "windows-1251";
    // Prose with rare words and abbreviations in capitals is one charset, not a mix.
    QTest::newRow("abbreviations")
        << QStringLiteral(
               "В 1957 году СССР запустил спутник; об этом писали ТАСС, АПН и «Правда». Сотрудники НИИ и КБ, "
               "ЦАГИ и МГУ праздновали. Ихтиозавр, эвкалипт, щёлк, фьорд и цзы — редкие слова, но русские.")
        << "windows-1251";
}

void TestCharsetDetector::detectsTheCharset()
{
    QFETCH(QString, text);
    QFETCH(QString, charset);
    const QByteArray bytes = encoded(text, charset);
    QVERIFY(!bytes.contains('?'));  // the sample is representable
    const CharsetDetection d = detectCharset(bytes);
    QCOMPARE(d.charset, charset);
    QVERIFY(!d.isAscii);
    QVERIFY(!d.isBinary);
    QVERIFY2(d.confident, qPrintable(d.reason));
    QVERIFY(d.reason.isEmpty());
    QVERIFY(d.foreignCharset.isEmpty());
    QVERIFY(!d.isMixed);
    QVERIFY(d.confidence > 0.99);
    QCOMPARE(d.candidates.first().charset, charset);
    if (charset != QLatin1String("utf-8")) {
        QCOMPARE(d.candidates.size(), 4);
        for (int i = 1; i < d.candidates.size(); ++i)
            QVERIFY(d.candidates.at(i - 1).score >= d.candidates.at(i).score);
    }
}

void TestCharsetDetector::utf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("charset");
    QTest::newRow("with BOM") << QByteArray("\xEF\xBB\xBF") + kRussian.toUtf8() << "utf-8";
    QTest::newRow("one accented Latin letter") << QString::fromUtf8("café au lait").toUtf8() << "utf-8";
    QTest::newRow("only a dash") << QStringLiteral("a — b").toUtf8() << "utf-8";
    // Three-byte sequences only: no Cyrillic at all, still UTF-8.
    QTest::newRow("Chinese") << QStringLiteral("我们都是中国人，今天天气很好。").toUtf8() << "utf-8";
    QTest::newRow("Japanese") << QStringLiteral("これは日本語のテキストです。").toUtf8() << "utf-8";
    // Three- and four-byte sequences only: symbols, box drawing, CJK, Thai, emoji stay utf-8.
    QTest::newRow("tree listing") << QStringLiteral(".\n├── src\n│   └── main.c\n└── README\n").toUtf8() << "utf-8";
    QTest::newRow("check mark") << QStringLiteral("[✓] done").toUtf8() << "utf-8";
    QTest::newRow("degrees") << QStringLiteral("t = 21 ℃").toUtf8() << "utf-8";
    QTest::newRow("arrow") << QStringLiteral("a → b").toUtf8() << "utf-8";
    QTest::newRow("maths") << QStringLiteral("x ≤ y ≠ z").toUtf8() << "utf-8";
    QTest::newRow("Thai") << QStringLiteral("สวัสดี").toUtf8() << "utf-8";
    QTest::newRow("emoji") << QStringLiteral("ok 🙂").toUtf8() << "utf-8";
    QTest::newRow("double frame") << QStringLiteral("╔══╗\n╚══╝").toUtf8() << "utf-8";
    // Short cp866 words whose every UTF-8 sequence is three small letters (р..я and two of а..п)
    // read as cp866: "рад" is E0 A0 A4, a Samaritan letter, "только" U+2BAB and a Hangul
    // syllable. Too short to be sure, but not utf-8.
    QTest::newRow("cp866 рад") << encoded(QStringLiteral("рад"), "cp866") << "cp866";
    QTest::newRow("cp866 сад") << encoded(QStringLiteral("сад"), "cp866") << "cp866";
    QTest::newRow("cp866 только") << encoded(QStringLiteral(" только "), "cp866") << "cp866";
    // One sequence that isn't such a lookalike makes it utf-8.
    QTest::newRow("lookalike and an arrow") << QByteArray("\xE2\xAE\xAB \xE2\x86\x92") << "utf-8";
    QTest::newRow("combining accent on a Latin letter") << QStringLiteral("cafe\u0301 au lait").toUtf8() << "utf-8";
    QTest::newRow("Arabic with its marks") << QStringLiteral("بِسْمِ اللَّهِ").toUtf8() << "utf-8";
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") + encoded(kShort, "koi8-r") << "koi8-r";
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") + encoded(kShort, "cp866") << "cp866";
}

void TestCharsetDetector::utf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, charset);
    const CharsetDetection d = detectCharset(bytes);
    QCOMPARE(d.charset, charset);
    QCOMPARE(isUtf8Text(bytes), charset == QLatin1String("utf-8"));
    if (charset == QLatin1String("utf-8"))
        QVERIFY(d.confident);
}

void TestCharsetDetector::asciiAndBinary_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<bool>("binary");
    QTest::newRow("empty") << QByteArray() << true << false;
    QTest::newRow("ASCII") << QByteArray("int main() { return 0; }\n") << true << false;
    QTest::newRow("ASCII with controls") << QByteArray("a\tb\r\n\x1A") << true << false;
    QTest::newRow("NUL at the end") << encoded(kRussian, "windows-1251") + QByteArray(1, '\0') << false << true;
    QTest::newRow("UTF-16LE with BOM") << QByteArray("\xFF\xFE") +
            QByteArray(reinterpret_cast<const char *>(kRussian.utf16()), kRussian.size() * 2)
                                       << false << true;
    // No NUL at all: one Cyrillic word in UTF-16 with its mark.
    const QString word = QStringLiteral("Привет");
    QByteArray utf16be("\xFE\xFF");
    for (QChar c : word)
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    QTest::newRow("UTF-16BE word, no NUL") << utf16be << false << true;
    QTest::newRow("UTF-32 BOM") << QByteArray("\x00\x00\xFE\xFF\x00\x00\x04\x1F", 8) << false << true;
}

void TestCharsetDetector::asciiAndBinary()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ascii);
    QFETCH(bool, binary);
    const CharsetDetection d = detectCharset(bytes);
    QCOMPARE(d.isAscii, ascii);
    QCOMPARE(d.isBinary, binary);
    QVERIFY(d.charset.isEmpty());
    QVERIFY(d.candidates.isEmpty());
    QVERIFY(d.confident);
}

void TestCharsetDetector::garbageIsNotConfident_data()
{
    QTest::addColumn<QByteArray>("bytes");
    quint32 seed = 12345;
    QByteArray random(4096, Qt::Uninitialized);
    for (char &c : random) {
        seed = seed * 1664525u + 1013904223u;
        c = char(1 + (seed >> 24) % 255);
    }
    QTest::newRow("random bytes") << random;
    QByteArray highBytes;
    for (int i = 0; i < 64; ++i)
        highBytes.append(char(0x80 + (i * 37) % 128));
    QTest::newRow("high bytes in a row") << highBytes;
    // One letter among figures says too little to act on.
    QTest::newRow("one letter") << encoded(QStringLiteral("3.1.6 ж 12.4"), "windows-1251");
    // A UTF-8 text spoilt by one windows-1251 letter is no longer UTF-8, and no single-byte
    // reading of it is plausible.
    QTest::newRow("UTF-8 and one 1251 byte") << kRussian.toUtf8() + encoded(QStringLiteral(" ж"), "windows-1251");
    // A frame line of a Korean Johab file is valid UTF-8, but only one Arabic combining mark
    // (U+06EC) over and over, with no letter to sit on.
    QTest::newRow("Johab frame line") << QByteArray("  ") + QByteArray("\xDB\xAC").repeated(16) + "\n";
    // Halves in two charsets, a few kilobytes each: no answer is right for the whole.
    const QString longer = kRussian.repeated(12);
    QTest::newRow("1251 and koi8-r halves") << encoded(longer, "windows-1251") + encoded(longer, "koi8-r");
}

void TestCharsetDetector::garbageIsNotConfident()
{
    QFETCH(QByteArray, bytes);
    const CharsetDetection d = detectCharset(bytes);
    QVERIFY(!d.isBinary);
    QVERIFY2(!d.confident, qPrintable(d.charset));
    QVERIFY(d.confidence < 1.0 || d.candidates.size() == 4);
}

void TestCharsetDetector::utf8Text_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("Russian") << kRussian.toUtf8() << true;
    QTest::newRow("box drawing only") << QStringLiteral("┌─┐\n└─┘").toUtf8() << true;
    QTest::newRow("one dash") << QStringLiteral("a — b").toUtf8() << true;
    QTest::newRow("CJK") << QStringLiteral("中文").toUtf8() << true;
    QTest::newRow("cp866 рад") << encoded(QStringLiteral("рад"), "cp866") << false;
    QTest::newRow("windows-1251") << encoded(kRussian, "windows-1251") << false;
    QTest::newRow("one stray byte") << kRussian.toUtf8() + "\xE9" << false;
    QTest::newRow("ASCII") << QByteArray("plain") << false;
    // IBM855's "рий" and "на" are a combining mark and a Cyrillic Supplement letter in UTF-8.
    QTest::newRow("IBM855 that is valid UTF-8")
        << encodedForeign(QStringLiteral("рий на Perl update-alternatives."), "IBM855") << false;
    QTest::newRow("Komi letters among Russian") << QStringLiteral("Коми буквы Ԁ и ԁ").toUtf8() << true;
}

void TestCharsetDetector::utf8Text()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    QCOMPARE(isUtf8Text(bytes), utf8);
    QCOMPARE(detectCharset(bytes).charset == QLatin1String("utf-8") && !detectCharset(bytes).isMixed, utf8);
}

void TestCharsetDetector::foreignCharsets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("foreign");  // any of these may be named
    const QString english =
        QStringLiteral("Dear Mr. Müller, thank you for your letter. We will send the documents next week and call you "
                       "when they arrive.");
    // ü is FC in Latin-1 and in Latin-2 alike: either is right.
    QTest::newRow("Latin-1 English with a name")
        << encodedForeign(english, "ISO 8859-1")
        << QStringList{"windows-1252", "ISO 8859-1", "windows-1250", "ISO 8859-2"};
    QTest::newRow("windows-1252 Søren") << encodedForeign(QStringLiteral("Søren Kierkegaard was born in Copenhagen."),
                                                          "windows-1252")
                                        << QStringList{"windows-1252", "ISO 8859-1"};
    QTest::newRow("German") << encodedForeign(QStringLiteral("Über die Brücke gehen wir später, größer und schöner "
                                                             "als früher, hieß es überall."),
                                              "windows-1252")
                            << QStringList{"windows-1252", "ISO 8859-1"};
    QTest::newRow("French") << encodedForeign(QStringLiteral("L'été dernier, nous sommes allés à la mer ; c'était "
                                                             "très agréable, même sans soleil."),
                                              "ISO 8859-1")
                            << QStringList{"windows-1252", "ISO 8859-1"};
    QTest::newRow("Polish") << encodedForeign(QStringLiteral("Zażółć gęślą jaźń. Pchnąć w tę łódź jeża lub ośm "
                                                             "skrzyń fig. Źródło wiedzy jest ważne."),
                                              "ISO 8859-2")
                            << QStringList{"ISO 8859-2", "windows-1250"};
    QTest::newRow("Czech") << encodedForeign(QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy. Řeka teče "
                                                            "pod mostem a děti si hrají."),
                                             "windows-1250")
                           << QStringList{"ISO 8859-2", "windows-1250"};
    QTest::newRow("Greek") << encodedForeign(QStringLiteral("Η γλώσσα μου έδωσαν ελληνική· το σπίτι φτωχικό στις "
                                                            "αμμουδιές του Ομήρου."),
                                             "ISO 8859-7")
                           << QStringList{"ISO 8859-7", "windows-1253"};
    // Greek capitals are small letters in koi8-r: "маутелпоя" for "ΝΑΥΤΕΜΠΟΡ".
    QTest::newRow("Greek headline in capitals")
        << encodedForeign(QStringLiteral("Copyright 2006, Η ΝΑΥΤΕΜΠΟΡΙΚΗ - Π. ΑΘΑ"), "ISO 8859-7")
        << QStringList{"ISO 8859-7", "windows-1253"};
    // Some of its pieces read best in each of the four: still Greek, not a mix of them.
    QString feed = QStringLiteral("<channel><title>Η ΕΦΗΜΕΡΙΔΑ : ΝΑΥΤΙΛΙΑ</title>\n");
    const QStringList headlines = {QStringLiteral("ΑΘΗΝΑ: Νέα μέτρα για την οικονομία"),
                                   QStringLiteral("Ακτοπλοΐα: θετικές προσδοκίες για το νέο έτος"),
                                   QStringLiteral("ΧΡΗΜΑΤΙΣΤΗΡΙΟ: άνοδος των τραπεζικών μετοχών"),
                                   QStringLiteral("Ναυτιλία: παραγγελίες πλοίων από ελληνικές εταιρείες"),
                                   QStringLiteral("ΟΜΟΛΟΓΑ: σταθερές αποδόσεις"),
                                   QStringLiteral("Λιμάνι Πειραιά: αύξηση της κίνησης εμπορευματοκιβωτίων")};
    for (int round = 0; round < 3; ++round) {
        for (const QString &headline : headlines)
            feed += QStringLiteral("<item><title>%1</title><author>news@example.gr (Η ΕΦΗΜΕΡΙΔΑ)</author></item>\n")
                        .arg(headline);
    }
    QTest::newRow("Greek news feed") << encodedForeign(feed, "ISO 8859-7") << QStringList{"ISO 8859-7", "windows-1253"};
    QTest::newRow("Hebrew") << encodedForeign(QStringLiteral("בראשית ברא אלהים את השמים ואת הארץ. והארץ היתה תהו "
                                                             "ובהו וחשך על פני תהום."),
                                              "windows-1255")
                            << QStringList{"ISO 8859-8", "windows-1255"};
    QTest::newRow("MacCyrillic") << encodedForeign(kRussianLonger, "MacCyrillic") << QStringList{"MacCyrillic"};
    // Its first byte is "П" in MacCyrillic and the rarer "Џ" in windows-1251: the first character
    // counts for every reading.
    QTest::newRow("MacCyrillic from a capital")
        << encodedForeign(QStringLiteral("Перед каждым спектаклем в фойе театра"), "MacCyrillic")
        << QStringList{"MacCyrillic"};
    // One capital decides, and it is an English opening quote glued to a word in windows-1251.
    QTest::newRow("MacCyrillic piece with one capital")
        << encodedForeign(QStringLiteral("<description>Участники опроса, проведенн"), "MacCyrillic")
        << QStringList{"MacCyrillic"};
    // Pieces in which windows-1251 reads capitals as signs and letters of other languages about as
    // well as MacCyrillic reads them: a sentence's first letter ("™ас" for "Щас"), words in
    // capitals ("ћ’“ ђ”" for "ЮТУ РФ", "ћ“рѓ“" for "ЮУрГУ"), a dash glued to a word ("–юрихе").
    QTest::newRow("MacCyrillic capital after a sentence's end")
        << encodedForeign(QStringLiteral("все было супер прикольно. Щас сижу"), "MacCyrillic")
        << QStringList{"MacCyrillic"};
    QTest::newRow("MacCyrillic abbreviations")
        << encodedForeign(QStringLiteral("по словам пресс-службы ЮТУ РФ, вчера"), "MacCyrillic")
        << QStringList{"MacCyrillic"};
    QTest::newRow("MacCyrillic title with an abbreviation")
        << encodedForeign(QStringLiteral("<title>Новости ЮУрГУ</title>"), "MacCyrillic") << QStringList{"MacCyrillic"};
    QTest::newRow("MacCyrillic capital after a space")
        << encodedForeign(QStringLiteral("(техникум) в Цюрихе и стать врачом"), "MacCyrillic")
        << QStringList{"MacCyrillic"};
    // "ЗЊ" in windows-1251 is no word in capitals: Њ is Serbian, and the bytes are "«М" here.
    QTest::newRow("MacCyrillic quote before a capital")
        << encodedForeign(QStringLiteral("я пишу на компьютерах «Макинтош"), "MacCyrillic")
        << QStringList{"MacCyrillic"};
    // A lone capital in the middle of a sentence in windows-1251 is a sign in MacCyrillic: "С" is
    // a dash between words, "И" a closing quote after an exclamation.
    QTest::newRow("MacCyrillic dash between words")
        << encodedForeign(QStringLiteral("(purge) — пользователь хочет уда"), "MacCyrillic")
        << QStringList{"MacCyrillic"};
    QTest::newRow("MacCyrillic quote after an exclamation")
        << encodedForeign(QStringLiteral("сообщить об ошибке в Debian!» с"), "MacCyrillic")
        << QStringList{"MacCyrillic"};
    // Ukrainian without і, є and capitals reads in windows-1251 as in MacCyrillic but for ї after
    // a vowel, a closing quote there ("вашо»").
    QTest::newRow("MacCyrillic ї after a vowel")
        << encodedForeign(QStringLiteral("захисту вашої пошти варто"), "MacCyrillic") << QStringList{"MacCyrillic"};
    QTest::newRow("MacCyrillic ї in a longer piece")
        << encodedForeign(QStringLiteral("початок нової роботи у вашому"), "MacCyrillic") << QStringList{"MacCyrillic"};
    // A piece that begins with MacCyrillic's Ґ, the only byte that reads otherwise in windows-1251:
    // there it is ў, standing alone before a bracket, which the Belarusian preposition never does.
    QTest::newRow("MacCyrillic Ґ before a bracket")
        << encodedForeign(QStringLiteral("Ґ), украинского и белорусского алфавитов"), "MacCyrillic")
        << QStringList{"MacCyrillic"};
    // A Hebrew title of names reads as small Russian letters ("шфам") nearly as well, and poorly.
    QTest::newRow("Hebrew title of names")
        << encodedForeign(QStringLiteral("<title>רפאל גל: גוגל, זה טוב"), "windows-1255")
        << QStringList{"ISO 8859-8", "windows-1255"};
    QTest::newRow("Hebrew title cut short")
        << encodedForeign(QStringLiteral("<title>שאול פוגל: גוגל, זה"), "windows-1255")
        << QStringList{"ISO 8859-8", "windows-1255"};
    // The Ukrainian і of cp1125 is the Belarusian ў in cp866, whose Ukrainian letters are ї and є.
    QTest::newRow("cp1125 і") << encodedForeign(QStringLiteral("цей файл слід зберегти до вечора"), "cp1125")
                              << QStringList{"cp1125"};
    QTest::newRow("cp1125 і in a longer word")
        << encodedForeign(QStringLiteral("потрібно вказати назву пакунка"), "cp1125") << QStringList{"cp1125"};
    QTest::newRow("KOI8-U") << encodedForeign(kUkrainianLonger, "KOI8-U") << QStringList{"KOI8-U"};
    // і ї є ґ are corners of frames in koi8-r, glued to the letters around them.
    QTest::newRow("KOI8-U piece") << encodedForeign(QStringLiteral("момент для безпеки вашої системи"), "KOI8-U")
                                  << QStringList{"KOI8-U"};
    QTest::newRow("cp1125") << encodedForeign(kUkrainianLonger, "cp1125") << QStringList{"cp1125"};
    QTest::newRow("IBM855") << encodedForeign(kRussianLonger, "IBM855") << QStringList{"IBM855"};
}

void TestCharsetDetector::foreignCharsets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, foreign);
    QVERIFY(!bytes.contains('?'));
    const CharsetDetection d = detectCharset(bytes);
    QVERIFY2(!d.confident, qPrintable(d.charset));
    QVERIFY2(foreign.contains(d.foreignCharset), qPrintable(d.foreignCharset + " / " + d.reason));
    QCOMPARE(d.reason, QStringLiteral("похоже на %1 — эту кодировку программа не перекодирует").arg(d.foreignCharset));
}

void TestCharsetDetector::needsEvidence_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("charset");  // the reading that must be found, confident or not
    QTest::addColumn<bool>("confident");
    QTest::newRow("lone koi8-r word in capitals") << encoded(QStringLiteral("ПОНЯЛ"), "koi8-r") << "" << false;
    QTest::newRow("three-letter title") << encoded(QStringLiteral("<title>Дом</title>"), "windows-1251") << "" << false;
    QTest::newRow("short heading") << encoded(QStringLiteral("Глава 1"), "cp866") << "" << false;
    QTest::newRow("line of capitals") << encoded(QStringLiteral("ВНИМАНИЕ ВСЕМ"), "koi8-r") << "" << false;
    QTest::newRow("sentence") << encoded(QStringLiteral("Мы пошли домой после работы."), "koi8-r") << "koi8-r" << true;
    const QString table = QStringLiteral("╔══════════════╦═══════════╗\r\n"
                                         "║ Фамилия      ║ Должность ║\r\n"
                                         "╠══════════════╬═══════════╣\r\n"
                                         "║ Иванов       ║ инженер   ║\r\n"
                                         "║ Петрова      ║ бухгалтер ║\r\n"
                                         "╚══════════════╩═══════════╝\r\n");
    QTest::newRow("cp866 table with double frames") << encoded(table, "cp866") << "cp866" << true;
    QTest::newRow("windows-1251 line with a frame")
        << encoded(QStringLiteral("════ Итоги года: выручка выросла вдвое ════"), "cp866") << "cp866" << true;
}

void TestCharsetDetector::needsEvidence()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, charset);
    QFETCH(bool, confident);
    QVERIFY(!bytes.contains('?'));
    const CharsetDetection d = detectCharset(bytes);
    QCOMPARE(d.confident, confident);
    if (!charset.isEmpty())
        QCOMPARE(d.charset, charset);
    if (!confident)
        QVERIFY(!d.reason.isEmpty());
}

void TestCharsetDetector::mixed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("charsets");  // empty: not mixed
    const QByteArray big1251 = encoded(kRussianLonger.repeated(40), "windows-1251");
    const QByteArray bigUtf8 = kRussianLonger.repeated(40).toUtf8();
    const QString line = QStringLiteral("Привет, это строка в другой кодировке.\n");
    QTest::newRow("one UTF-8 line, one windows-1251 line")
        << line.toUtf8() + encoded(line + line + line, "windows-1251") << QStringList{"windows-1251", "utf-8"};
    QTest::newRow("UTF-8 tail in a big windows-1251 file")
        << big1251 + "\n" + line.toUtf8() << QStringList{"windows-1251", "utf-8"};
    QTest::newRow("windows-1251 tail in a big UTF-8 file")
        << bigUtf8 + "\n" + encoded(line, "windows-1251") << QStringList{"utf-8", "windows-1251"};
    QTest::newRow("UTF-8 dash in a windows-1251 text") << encoded(kRussianLonger, "windows-1251") +
            QStringLiteral(" — ").toUtf8() << QStringList{"windows-1251", "utf-8"};
    QTest::newRow("one stray byte in UTF-8") << bigUtf8 + "\xFF" << QStringList{"utf-8", "windows-1251"};
    QTest::newRow("koi8-r line in a windows-1251 file")
        << big1251 + "\n" + encoded(line, "koi8-r") + big1251 << QStringList{"windows-1251", "koi8-r"};
    // MacCyrillic reads the windows-1251 head as well as windows-1251 does: still a mix of the two,
    // not a charset the program doesn't recode.
    QTest::newRow("windows-1251 head of a koi8-r file")
        << encoded(kRussianLonger.repeated(4), "windows-1251") + encoded(kRussianLonger.repeated(30), "koi8-r")
        << QStringList{"koi8-r", "windows-1251"};
    // A piece cut from such a file: one windows-1251 line, then koi8-r.
    const QString capital = QStringLiteral(
        "Москва - столица России, крупнейший по численности населения город страны. Здесь находятся органы "
        "власти, посольства и множество музеев, театров и университетов.\n");
    QTest::newRow("windows-1251 line before koi8-r lines") << encoded(capital, "windows-1251") +
            encoded(capital.repeated(12), "koi8-r") << QStringList{"koi8-r", "windows-1251"};
    QTest::newRow("cp866 word run in a koi8-r file") << encoded(kRussianLonger, "koi8-r") +
            encoded(QStringLiteral(" Здравствуйте, товарищи! "), "cp866") +
            encoded(kRussianLonger, "koi8-r") << QStringList{"koi8-r", "cp866"};
    const QString table = QStringLiteral("┌─────────┬──────────┐\r\n"
                                         "│ Город   │ Жителей  │\r\n"
                                         "├─────────┼──────────┤\r\n"
                                         "│ Тверь   │ 400 тыс. │\r\n"
                                         "└─────────┴──────────┘\r\n");
    QTest::newRow("cp866 table in a windows-1251 file")
        << big1251 + "\r\n" + encoded(table, "cp866") + big1251 << QStringList{"windows-1251", "cp866"};
    QTest::newRow("koi8-r line of capitals in a windows-1251 file")
        << big1251 + "\n" + encoded(QStringLiteral("ВНИМАНИЕ ВСЕМ ПАССАЖИРАМ ПОЕЗДА\n"), "koi8-r") + big1251
        << QStringList{"windows-1251", "koi8-r"};
    // Not mixed: one charset throughout, with rare words, abbreviations, ё and quotes.
    // Capitals of windows-1251 are box drawing in cp866 and a lone "ъ" is "·" there; lone small
    // letters are capitals (initials) in koi8-r. A few such gain a chunk as much as a foreign
    // line, but they make no run of letters or a frame.
    // At every offset from the 16-byte chunks that the text is weighed in.
    QString capitals = kRussianLonger;
    for (int offset = 0; offset < 16; ++offset)
        capitals += QString(offset, QLatin1Char(' ')) + QStringLiteral(" ЁЛКА он ЁЛКА ъ ЁЛКА ъ ") + kRussianLonger;
    QTest::newRow("capitals and lone letters that read as cp866 frames")
        << encoded(capitals, "windows-1251") << QStringList();
    QTest::newRow("lone letters that read as koi8-r initials")
        << encoded(kRussianLonger + QStringLiteral(" ь ъ с\nс но ъ юл к ъ, ъ человек ъ ") + kRussianLonger,
                   "windows-1251")
        << QStringList();
    QTest::newRow("prose with abbreviations")
        << encoded(QStringLiteral("Сотрудники НИИ, КБ, ЦАГИ и МГУ, а также ТАСС и АПН — «ихтиозавр», "
                                  "«фьорд», «щёлк». ")
                           .repeated(30) +
                       kRussianLonger,
                   "windows-1251")
        << QStringList();
    QTest::newRow("koi8-r prose") << encoded(kRussianLonger.repeated(20), "koi8-r") << QStringList();
}

void TestCharsetDetector::mixed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, charsets);
    const CharsetDetection d = detectCharset(bytes);
    QCOMPARE(d.isMixed, !charsets.isEmpty());
    if (charsets.isEmpty()) {
        QVERIFY2(d.confident, qPrintable(d.reason));
        return;
    }
    QVERIFY(!d.confident);
    // The single-byte part of a UTF-8 text with one stray byte can't be named for sure.
    if (charsets.first() == QLatin1String("utf-8") && bytes.endsWith("\xFF"))
        QCOMPARE(d.mixedCharsets.value(0), charsets.first());
    else
        QCOMPARE(d.mixedCharsets, charsets);
    QCOMPARE(d.reason,
             QStringLiteral("в файле смешаны %1 и %2").arg(d.mixedCharsets.value(0), d.mixedCharsets.value(1)));
}

void TestCharsetDetector::utf8Mix_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("line");  // of the first UTF-8 word, for Utf8Piece
    const QByteArray text1251 = encoded(kRussianLonger + QLatin1Char('\n'), "windows-1251").repeated(30);
    const QByteArray word = QStringLiteral("да").toUtf8();  // two letters: one place to find it
    QTest::newRow("windows-1251 only") << text1251 << int(Utf8Mix::None) << qint64(0);
    QTest::newRow("valid UTF-8") << kRussianLonger.repeated(30).toUtf8() << int(Utf8Mix::None) << qint64(0);
    // The word at every place within the eight bytes that are looked at together.
    for (int shift = 0; shift < 8; ++shift) {
        QTest::addRow("UTF-8 word after %d bytes more", shift)
            << text1251 + QByteArray(shift, 'x') + word + text1251 << int(Utf8Mix::Utf8Piece) << qint64(31);
    }
    for (int shift = 0; shift < 4; ++shift) {
        QTest::addRow("UTF-8 word ending the text after %d bytes more", shift)
            << text1251 + QByteArray(shift, 'x') + word << int(Utf8Mix::Utf8Piece) << qint64(31);
    }
    QTest::newRow("UTF-8 word starting the text") << word + text1251 << int(Utf8Mix::Utf8Piece) << qint64(1);
    // D1 A0 is no Cyrillic letter, and two UTF-8 letters with a space between are no word.
    QTest::newRow("lead pairs that are no word")
        << text1251 + "\xD1\xA0\xD1\xA0 \xD0\xB0 \xD0\xB0" + text1251 << int(Utf8Mix::None) << qint64(0);
    QTest::newRow("UTF-8 with a stray byte")
        << kRussianLonger.repeated(30).toUtf8() + "\xFF" << int(Utf8Mix::StrayBytes) << qint64(0);
    // As many continuation bytes as leads: the bad bytes are counted one by one.
    QTest::newRow("many bad bytes among UTF-8 letters")
        << QByteArray("\xA0\xC0\xA0").repeated(2000) + word << int(Utf8Mix::Utf8Piece) << qint64(1);
}

// Where a single-byte text holds UTF-8: a word of it anywhere, or a few stray bytes in UTF-8.
void TestCharsetDetector::utf8Mix()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(qint64, line);
    const Utf8Mix mix = findUtf8Mix(bytes);
    QCOMPARE(int(mix.kind), kind);
    if (kind == Utf8Mix::Utf8Piece)
        QCOMPARE(mix.pieceLine, line);
    if (kind == Utf8Mix::StrayBytes) {
        QCOMPARE(mix.invalid.count, qint64(1));
        QCOMPARE(mix.invalid.first, uint(0xFF));
    }
}

void TestCharsetDetector::fileDetection()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A long English header hides the Cyrillic text behind the prefix.
    const QString headed = dir.filePath("headed.txt");
    QByteArray header;
    while (header.size() < 3 * kCharsetDetectionPrefix)
        header += "This line is plain ASCII and says nothing about the charset.\n";
    QVERIFY(writeBytes(headed, header + encoded(kRussian, "cp866")));
    FileCharsetDetection f = detectFileCharset(headed);
    QVERIFY(f.ok);
    QCOMPARE(f.detection.charset, QStringLiteral("cp866"));

    // A prefix may end inside a UTF-8 sequence: still UTF-8.
    const QString big = dir.filePath("big.txt");
    QByteArray utf8;
    while (utf8.size() < 2 * kCharsetDetectionPrefix)
        utf8 += kRussian.toUtf8();
    while (uchar(utf8.at(kCharsetDetectionPrefix - 1)) < 0xC0)  // cut after a lead byte
        utf8.prepend('x');
    QVERIFY(writeBytes(big, utf8));
    f = detectFileCharset(big);
    QVERIFY(f.ok);
    QCOMPARE(f.detection.charset, QStringLiteral("utf-8"));

    const QString ascii = dir.filePath("ascii.txt");
    QVERIFY(writeBytes(ascii, header));
    f = detectFileCharset(ascii);
    QVERIFY(f.ok);
    QVERIFY(f.detection.isAscii);

    f = detectFileCharset(dir.filePath("missing.txt"));
    QVERIFY(!f.ok);
    QVERIFY(!f.errorString.isEmpty());
}

void TestCharsetDetector::fileDetectionRefusesSpecialFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath("fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // Opening a FIFO would wait for a writer for ever; it is refused instead.
    const FileCharsetDetection f = detectFileCharset(fifo);
    QVERIFY(!f.ok);
    QVERIFY(!f.errorString.isEmpty());
    const FileCharsetDetection device = detectFileCharset(QStringLiteral("/dev/zero"));
    QVERIFY(!device.ok);
}

QTEST_GUILESS_MAIN(TestCharsetDetector)
#include "tst_charsetdetector.moc"
