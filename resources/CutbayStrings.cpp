/*
 * Defines Cutbay's string table and builds it on the first call of CutbayStrings. The entries
 * below and those of CutbayRecordEntries are merged into one static vector, and a static
 * StringTable is made from it; later calls return that same table. Texts with %s and %d are format
 * patterns whose arguments the callers supply, and the entries that hold '|' are file-dialog
 * filters whose parts alternate between a description and its patterns.
 */
#include "Strings.h"

#include "CutbayRecordStrings.h"

#include <iterator>
#include <vector>

// Cutbay's string table. Texts are UTF-8; "\n" and "\t" are real line
// breaks and tabs, other backslashes stand as written.

namespace zevlo::resources {

namespace {
// The numbers are not in ascending order (10010 follows 10074). Numbers 136 to 146 carry the same
// texts as the effect table's fallback entries, so EffectStr gives the same words whichever table
// answers.
constexpr StringEntry kCutbay[] = {
    {100, "OLE-Initialisierung fehlgeschlagen. Überprüfen Sie die Version der OLE-Bibliotheken."},
    {101, "Standard"},
    {128, "\nCutbay\nCutbay\nCutbay-Dateien (*.vid)\n.vid\nCutbay.Document\nCutbay.Document"},
    {129, "Alle Dateien (*.*)|*.*|"},
    {130, "Alle gängigen Dateien (%s)|(%s)|"},
    {131, "Die Datei %s ist ein nicht unterstütztes Video-Format"},
    {132, "Die Datei %s ist ein nicht unterstütztes Audio-Format"},
    {133, "Video-Dateien "
          "(*.wmv;*.asf;*.avi;*.mpg;*.mpeg;*.mp4;*.mov;*.vob;*.flv;*.3gp;*.mkv)|*.wmv;*.asf;*.avi;*"
          ".mpg;*.mpeg;*.mp4;*.mov;*.vob;*.flv;*.3gp;*.mkv|Alle Dateien (*.*)|*.*||"},
    {134, "Videospur"},
    {135, "Audiospur %d"},
    {136, "Echo"},
    {137, "Equalizer"},
    {138, "Hall"},
    {139, "Optimierung"},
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
    {169, "Version %d.%d.%d (build %d)\nCopyright (C) Zevlo. Alle Rechte vorbehalten."},
    {173, "Cutbay kann die Datei %s nicht speichern. Überprüfen Sie bitte, dass die Datei nicht in "
          "weiteren Anwendungen geöffnet ist."},
    {177, "Teilen"},
    {179, "Transport"},
    {180, "http://www.zevlo.example/cutbay"},
    // Encoding profiles and encoders, shared with the editor.
    {10002, "Sony PSP"},
    {10006, "AAC-Encoder (Advanced Audio Coding)"},
    {10007, "AVC-Encoder (Advanced Video Coding / H.264)"},
    {10008, "MPEG-4 Teil 2-Encoder"},
    {10062, "Audio CD-kompatibel"},
    {10063, "MPEG-1 Layer 3 Audio-Encoder"},
    {10064, "Linear PCM Audio (unkomprimierter Ton)"},
    {10070, "Beste Qualität (720 x 576)"},
    {10071, "Hohe Qualität (640 x 480)"},
    {10072, "Gute Qualität (320 x 240)"},
    {10073, "Windows Media Audio-Encoder (WMA)"},
    {10074, "Windows Media Video-Encoder (WMV)"},
    {10010, "Wiedergabe am Rechner"},
    {14000, "Folgende Dateien des Projekts wurden nicht gefunden; ihre Clips fehlen im "
            "Projekt:\n%s"},
    {14001, "Das Projekt %s kann nicht geöffnet werden.\n%s"},
    {14002, "Das Projekt %s kann nicht gespeichert werden.\n%s"},
    {14003, "Aufruf: cutbay [DATEI]\n"
            "       cutbay --new PROJEKT.vid\n"
            "       cutbay --import DATEI [--import DATEI ...] --project PROJEKT.vid\n"
            "       cutbay --list PROJEKT.vid\n"
            "       cutbay --export=FILM [--format=mp4|wmv|wav|mp3|m4a] [--profile=N]\n"
            "              [--size=BREITExHÖHE] [--rate=N] PROJEKT.vid"},
    {14004, "Projekt %s gespeichert."},
    {14250, "Medienbrowser"},
    {14251, "Übergeordneter Ordner"},
    {14260, "Das Projekt %s enthält nichts, was exportiert werden kann."},
    {14261, "Unbekanntes Format \"%s\". Möglich sind: %s."},
    {14262, "Ungültige Angabe \"%s\" bei %s."},
    {14263, "Film %s exportiert."},
    {14264, "Das Format %s hat kein Profil %s (0 bis %s)."},
    {14280, "Die Datei %s gibt es nicht mehr. Sie wurde aus der Liste der zuletzt bearbeiteten "
            "Dateien entfernt."},
    {14281, "Das Handbuch %s wurde nicht gefunden. Bitte installieren Sie Cutbay erneut."},
    {14282, "%s konnte nicht geöffnet werden: Der Desktop hat kein Programm dafür gestartet."},
    {14283, "Cutbay wurde nicht ordnungsgemäß beendet. Vom Projekt %s gibt es eine "
            "automatische Sicherung vom %s.\n\nMöchten Sie das Projekt aus dieser Sicherung "
            "wiederherstellen?"},
    {14284, "Unbenannt"},
    {14285, "Die automatische Sicherung ist fehlgeschlagen: %s"},
    {14286, "Info über Cutbay"},
    {14287, "Zuletzt bearbeitete Datei"},
    {14288, "Projekt automatisch gesichert (%s)."},
    {14289, "Änderungen an %s speichern?"},
    {32849, "Film exportieren..."},
    {57344, "Cutbay"},
};
} // namespace

const StringTable& CutbayStrings() {
    // The merged entries are a static of their own, so they live as long as the table made from
    // them; they are constructed before the table and destroyed after it.
    static const std::vector<StringEntry> entries = [] {
        std::vector<StringEntry> all(std::begin(kCutbay), std::end(kCutbay));
        const auto record = CutbayRecordEntries();
        // The recording numbers 14200-14204 occur nowhere in kCutbay, so appending them adds no
        // duplicate number.
        all.insert(all.end(), record.begin(), record.end());
        return all;
    }();
    // Made once from the merged vector on the first call; C++ makes this initialisation
    // thread-safe.
    static const StringTable table(entries);
    return table;
}

} // namespace zevlo::resources
