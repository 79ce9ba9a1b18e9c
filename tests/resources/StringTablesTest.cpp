/*
 * Checks the two compiled string tables against texts quoted with their numbers. Every listed
 * number must map to exactly that text, and a listed empty text means the number must be absent.
 * Further tests compare the tables where their texts differ and keep the media list's own ids
 * clear of quoted numbers. Others count the DVD language names in their range and format real
 * templates through the current table.
 */
#include "resources/Strings.h"

#include <gtest/gtest.h>

#include <set>

using namespace zevlo;

namespace {

// One expected entry; an empty text stands for a number the table must not hold.
struct Quoted {
    int id;
    const char* text;
};

// Texts the design quotes with their numbers; the tables must hold them exactly.
const Quoted kFlickportQuoted[] = {
    {100, "OLE-Initialisierung fehlgeschlagen. Überprüfen Sie die Version der OLE-Bibliotheken."},
    {104, "Windows sockets Initizialisierung gescheitert"},
    {105, "DE"},
    {129, "Quelle"},
    {197, "Arbeitsplatz"},
    {198, "Video-DVD"},
    {219, "Es ist ein Fehler aufgetreten. Die Quelldatei wurde nicht auf das Ziel übertragen."},
    {220, "Sony PSP"},
    {221, "%c: (keine Disk)"},
    {222, "Name"},
    {223, "Vorschaubild"},
    {224, "%s\nOrdner"},
    {225, "%s\nDauer:\t%d:%.2d\nAuflösung:\t%d x %d\nDatum:\t%.2d.%.2d.%.4d"},
    {226, "%s\nUnbekanntes Format\nDatum:\t%.2d.%.2d.%.4d"},
    {227, "%s\nDateiinformationen lesen...\nDatum:\t%.2d.%.2d.%.4d"},
    {228, "Möchten Sie die ausgewählten Dateien wirklich löschen?"},
    {229, "Audio-CD"},
    {231, "Video-Liste Kontext-Menü"},
    {232, "%s\nLänge:\t%d:%.2d\nFormat:\t%d Hz, %d Kanäle und %d Bits "
          "Auflösung\nDatum:\t%.2d.%.2d.%.4d"},
    {233, "Unbekanntes Audioformat"},
    {234, "5.1 Surround"},
    {235, "%d Kanäle"},
    {236, "Stereo"},
    {237, "kein Audio"},
    {238, "Stopp"},
    {239, "Kapitel %d\nDauer:\t%d:%.2d\nAudio:\t%s\nUntertitel:\t%s"},
    {240, "keine Untertitel"},
    {241, "Wiedergabe"},
    {242, "%s - Kapitel %d"},
    {243, "YouTube"},
    {252, "Alles"},
    {254, "Alle unterstützten Formate (*.bmp;*.jpg;*.png)|*.bmp;*.jpg;*.png|Bitmap files "
          "(*.bmp)|*.bmp|JPEG files (*.jpg)|*.jpg|PNG files (*.png)|*.png|All files (*.*)|*.*||"},
    {265, "Wert"},
    {266, "Letzte Änderung "},
    {269, "Video-Breite"},
    {270, "Video-Höhe"},
    {267, "Ja"},
    {268, "Nein"},
    {271, "Länge in Sekunden"},
    {272, "Audio-Abtastrate"},
    {273, "Anzahl der Audio-Kanäle"},
    {274, "Audio-Auflösung in Bits"},
    {275, "Enthält Audio"},
    {276, "Enthält Video"},
    {277, "Treffer %d bis %d von insgesamt %d Treffern werden angezeigt"},
    {278, "Keine Treffer"},
    {280, "Die Dateien konnten nicht an %s gesendet werden."},
    {289, "Diashow"},
    {292, "%s\nDauer:\t%.2f Sekunden"},
    {293, "Es wurden keine Videos zur Übertragung ausgewählt. Möchten Sie die markierten Videos "
          "übertragen?"},
    {294, "%s wird übertragen"},
    {299, "Spur %d\nLänge:\t%.2d:%.2d"},
    {300, "Das Format von %s wird nicht unterstützt"},
    {301, "Audio CD - Spur %d"},
    {306, "Bearbeiten"},
    {307, "Es besteht derzeit keine Verbindung zum Internet. Wir empfehlen, eine Verbindung "
          "herzustellen, um den gesamten Funktionsumfang und die automatischen Updates dieses "
          "Produkts nutzen zu können."},
    {400, "Frame-Rate"},
    {405, "Sony PSPgo"},
    {2144, "Nicht spezifizierte Sprache"},
    {10006, "AAC-Encoder (Advanced Audio Coding)"},
    {10007, "AVC-Encoder (Advanced Video Coding / H.264)"},
    {10008, "MPEG-4 Teil 2-Encoder"},
    {10063, "MPEG-1 Layer 3 Audio-Encoder"},
    {10064, "Linear PCM Audio (unkomprimierter Ton)"},
    {10073, "Windows Media Audio-Encoder (WMA)"},
    {10074, "Windows Media Video-Encoder (WMV)"},
    {57344, "Zevlo Flickport"},
    {10002, "Sony PSP"},
    {10062, "Audio CD-kompatibel"},
    {10070, "Beste Qualität (720 x 576)"},
    {10071, "Hohe Qualität (640 x 480)"},
    {10072, "Gute Qualität (320 x 240)"},
    {10010, "Wiedergabe auf dem Rechner"},
    // a few of the DVD language names, first, last and around the gaps
    {2000, "Entfernt"},
    {2021, "Deutsch"},
    {2042, "Indisch"},
    {2043, ""},
    {2044, "Hrvatski"},
    {2086, ""},
    {2143, "Zulu"},
};

// This table repeats some numbers of the first one, such as 10002 and 10070 to 10072, with the
// same texts. Numbers 129 and 10010 hold different ones. List order does not matter, because each
// entry is looked up on its own.
const Quoted kCutbayQuoted[] = {
    {129, "Alle Dateien (*.*)|*.*|"},
    {130, "Alle gängigen Dateien (%s)|(%s)|"},
    {131, "Die Datei %s ist ein nicht unterstütztes Video-Format"},
    {132, "Die Datei %s ist ein nicht unterstütztes Audio-Format"},
    {134, "Videospur"},
    {135, "Audiospur %d"},
    {140, "Ausblenden"},
    {143, "[ROM]"},
    {145, "[Benutzer]"},
    {146, "Es existiert eine Voreinstellung mit demselben Namen, möchten Sie diese überschreiben?"},
    {147, "Datei Importieren"},
    {149, "Aufzeichnen"},
    {150, "Fehler beim Öffnen des Aufnahmelaufwerks "},
    {151, "Wave Audio-Dateien (*.wav)|*.wav|"},
    {152, "%s\\Aufnahme%d.wav"},
    {164, "Video wird importiert"},
    {166, "%s-Dateien (*.%s)|*.%s|"},
    {167, "Video-Datei wird exportiert"},
    {173, "Cutbay kann die Datei %s nicht speichern. Überprüfen Sie bitte, dass die Datei nicht in "
          "weiteren Anwendungen geöffnet ist."},
    {177, "Teilen"},
    {136, "Echo"},
    {137, "Equalizer"},
    {138, "Hall"},
    {139, "Optimierung"},
    {10002, "Sony PSP"},
    {10062, "Audio CD-kompatibel"},
    {10070, "Beste Qualität (720 x 576)"},
    {10071, "Hohe Qualität (640 x 480)"},
    {10072, "Gute Qualität (320 x 240)"},
    {10006, "AAC-Encoder (Advanced Audio Coding)"},
    {10074, "Windows Media Video-Encoder (WMV)"},
    {10010, "Wiedergabe am Rechner"},
};

// std::span accepts both the named arrays and local ones. An ASSERT on a missing number returns
// from this helper, so the rest of that list goes unchecked. Texts compare as UTF-8 std::string.
void expectQuoted(const StringTable& table, std::span<const Quoted> quoted) {
    for (const auto& q : quoted) {
        SCOPED_TRACE(q.id);
        // Tests for an empty C string, as for the entries 2043 and 2086.
        if (*q.text == 0) {
            EXPECT_FALSE(table.contains(q.id));
            continue;
        }
        ASSERT_TRUE(table.contains(q.id));
        EXPECT_EQ(table.text(q.id).toStdString(), q.text);
    }
}

} // namespace

TEST(StringTables, FlickportHoldsEveryQuotedText) {
    expectQuoted(resources::FlickportStrings(), kFlickportQuoted);
}

TEST(StringTables, CutbayHoldsEveryQuotedText) {
    expectQuoted(resources::CutbayStrings(), kCutbayQuoted);
}

// 129 and 10010 hold different texts in the two tables and 10072 the same one. IDS_APP_TITLE must
// resolve to each table's own title.
TEST(StringTables, TheProgramsDifferWhereTheirTextsDiffer) {
    const auto& f = resources::FlickportStrings();
    const auto& c = resources::CutbayStrings();
    EXPECT_NE(f.text(10010), c.text(10010));
    EXPECT_NE(f.text(129), c.text(129));
    EXPECT_EQ(f.text(10072), c.text(10072));
    EXPECT_EQ(f.text(IDS_APP_TITLE), QStringLiteral("Zevlo Flickport"));
    EXPECT_EQ(c.text(IDS_APP_TITLE), QStringLiteral("Cutbay"));
}

TEST(StringTables, TheMediaListsOwnTextsHaveTheirNumbers) {
    using namespace resources;
    const Quoted own[] = {
        {IDS_MLC_PLAY, "&Wiedergabe…"},
        {IDS_MLC_OPEN_IN_EDITOR, "Im Cutbay öffnen…"},
        {IDS_MLC_RENAME, "&Umbenennen..."},
        {IDS_MLC_DELETE, "&Entfernen…"},
        {IDS_MLC_PROPERTIES, "Eigenschaften &anzeigen…"},
        {IDS_MLC_NOT_DELETED, "Diese Dateien konnten nicht gelöscht werden:\n%s"},
        {IDS_MLC_NOT_RENAMED, "„%s“ konnte nicht in „%s“ umbenannt werden."},
        {IDS_MLC_PROPERTIES_TITLE, "Datei-Eigenschaften"},
    };
    // Besides the texts, each of these ids is checked against every quoted number, so a quoted
    // text added under one of them fails here.
    expectQuoted(FlickportStrings(), own);
    // Numbers of their own: none of them is a quoted text's.
    std::set<int> quoted;
    for (const auto& q : kFlickportQuoted)
        quoted.insert(q.id);
    for (const auto& o : own)
        EXPECT_FALSE(quoted.contains(o.id)) << o.id;
}

TEST(StringTables, DvdLanguageNamesFillTheirRange) {
    // 142 names from 2000 to 2143 without 2043 and 2086, then the fallback.
    const auto& f = resources::FlickportStrings();
    int count = 0;
    // Ids 2000 to 2143 are 144 numbers, and without the empty 2043 and 2086 that leaves 142. An id
    // adds 1 only when it is present and non-empty.
    for (int id = 2000; id <= 2143; ++id)
        count += f.contains(id) && !f.text(id).isEmpty();
    EXPECT_EQ(count, 142);
    EXPECT_EQ(f.text(2144), QStringLiteral("Nicht spezifizierte Sprache"));
}

TEST(StringTables, TemplatesFormatAndTheTitleReplaces) {
    const StringTable* previous = StringTable::current();
    // The process-wide table is switched so FormatStr reads these templates. Only EXPECT checks
    // follow, so the restore always runs.
    StringTable::setCurrent(&resources::FlickportStrings());
    EXPECT_EQ(FormatStr(294, QStringLiteral("Urlaub.avi")),
              QStringLiteral("Urlaub.avi wird übertragen"));
    // Template 225 takes eight values in order: name, minutes, seconds padded to two digits,
    // width, height, day, month and year. The date parts are padded to 2, 2 and 4 digits, so 3, 9,
    // 2006 gives 03.09.2006.
    EXPECT_EQ(FormatStr(225, QStringLiteral("Film.avi"), 1, 30, 640, 480, 3, 9, 2006),
              QStringLiteral("Film.avi\nDauer:\t1:30\nAuflösung:\t640 x 480\nDatum:\t03.09.2006"));
    // %d then %.2d:%.2d, so 3, 4, 5 gives Spur 3 and 04:05.
    EXPECT_EQ(FormatStr(299, 3, 4, 5), QStringLiteral("Spur 3\nLänge:\t04:05"));
    EXPECT_EQ(FormatStr(280, QStringLiteral("Arbeitsplatz")),
              QStringLiteral("Die Dateien konnten nicht an Arbeitsplatz gesendet werden."));
    EXPECT_EQ(ReplaceAppName(QStringLiteral("&Information über §APPNAME§...")),
              QStringLiteral("&Information über Zevlo Flickport..."));
    StringTable::setCurrent(previous);
}
