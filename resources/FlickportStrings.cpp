#include "Strings.h"

// Flickport's string table. Texts are UTF-8; "\n" and "\t" are real line
// breaks and tabs, other backslashes stand as written.

namespace zevlo::resources {

namespace {
constexpr StringEntry kFlickport[] = {
    {100, "OLE-Initialisierung fehlgeschlagen. Überprüfen Sie die Version der OLE-Bibliotheken."},
    {104, "Windows sockets Initizialisierung gescheitert"},
    {105, "DE"},
    {129, "Quelle"},
    {197, "Arbeitsplatz"},
    {198, "Video-DVD"},
    {218, "%d Übertragung(en) übrig\n%s"},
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
    {267, "Ja"},
    {268, "Nein"},
    {269, "Video-Breite"},
    {270, "Video-Höhe"},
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
    {291,
     "Alle unterstützte Dateien (*.wav;*.mp3;*.aac;*.mp4;*.m4a)|*.wav;*.mp3;*.aac;*.mp4;*.m4a|Wave "
     "Audio-Dateien (*.wav)|*.wav|MP3 Audio-Dateien (*.mp3)|*.mp3|AAC Audio-Dateien "
     "(*.aac)|*.aac|MPEG4 Audio-Dateien (*.mp4;*.m4a)|*.mp4;*.m4a|All Files (*.*)|*.*||"},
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
    // The maker's web address: the spec leaves it to us; a reserved domain
    // until the product has its own.
    {403, "http://www.zevlo.example/flickport"},
    {405, "Sony PSPgo"},
    // Names of the DVD languages, in the order of the language table.
    {2000, "Entfernt"},          // aa
    {2001, "Abchasisch"},        // ab
    {2002, "Afrikaans"},         // af
    {2003, "Amharisch"},         // am
    {2004, "Arabisch"},          // ar
    {2005, "Assamese"},          // as
    {2006, "Aymara"},            // ay
    {2007, "Aserbaidschanisch"}, // az
    {2008, "Bashkir"},           // ba
    {2009, "Weißrussisch"},      // be
    {2010, "Bulgarisch"},        // bg
    {2011, "Bihari"},            // bh
    {2012, "Bislama"},           // bi
    {2013, "Bengalisch"},        // bn
    {2014, "Tibetisch"},         // bo
    {2015, "Bretonisch"},        // br
    {2016, "Katalanisch"},       // ca
    {2017, "Korsisch"},          // co
    {2018, "Tschechisch"},       // cs
    {2019, "Walisisch"},         // cy
    {2020, "Dänisch"},           // da
    {2021, "Deutsch"},           // de
    {2022, "Bhutani"},           // dz
    {2023, "Griechisch"},        // el
    {2024, "Englisch"},          // en
    {2025, "Esperanto"},         // eo
    {2026, "Spanisch"},          // es
    {2027, "Estnisch"},          // et
    {2028, "Baskisch"},          // eu
    {2029, "Persisch"},          // fa
    {2030, "Finnisch"},          // fi
    {2031, "Fidschi"},           // fj
    {2032, "Färöisch"},          // fo
    {2033, "Französich"},        // fr
    {2034, "Friesisch"},         // fy
    {2035, "Irisch"},            // ga
    {2036, "Gaelisch"},          // gd
    {2037, "Galizisch"},         // gl
    {2038, "Guarani"},           // gn
    {2039, "Gujarati"},          // gu
    {2040, "Hausa"},             // ha
    {2041, "Hebräisch"},         // he
    {2042, "Indisch"},           // hi
    {2044, "Hrvatski"},          // hr
    {2045, "Magyar"},            // hu
    {2046, "Armenisch"},         // hy
    {2047, "Interlingua"},       // ia
    {2048, "Indonesisch"},       // id
    {2049, "Interlingue"},       // ie
    {2050, "Inupiak"},           // ik
    {2051, "Indonesisch"},       // in
    {2052, "Isländisch"},        // is
    {2053, "Italienisch"},       // it
    {2054, "Inuktitut"},         // iu
    {2055, "Hebräisch"},         // iw
    {2056, "Japanisch"},         // ja
    {2057, "Jiddisch"},          // ji
    {2058, "Javanesich"},        // jw
    {2059, "Georgisch"},         // ka
    {2060, "kasachisch"},        // kk
    {2061, "Grönländisch"},      // kl
    {2062, "Kambodschanisch"},   // km
    {2063, "Kannada"},           // kn
    {2064, "Koreanisch"},        // ko
    {2065, "Kashmiri"},          // ks
    {2066, "Kurdisch"},          // ku
    {2067, "Kirgiesisch"},       // ky
    {2068, "Latein"},            // la
    {2069, "Lingala"},           // ln
    {2070, "Laothian"},          // lo
    {2071, "Littauisch"},        // lt
    {2072, "Lettisch"},          // lv
    {2073, "Malagasy"},          // mg
    {2074, "Maori"},             // mi
    {2075, "Mazedonisch"},       // mk
    {2076, "Malayalam"},         // ml
    {2077, "Mongolisch"},        // mn
    {2078, "Moldawisch"},        // mo
    {2079, "Marathi"},           // mr
    {2080, "Malayisch"},         // ms
    {2081, "Maltesisch"},        // mt
    {2082, "Burmese"},           // my
    {2083, "Nauru"},             // na
    {2084, "Nepalisch"},         // ne
    {2085, "Niederländisch"},    // nl
    {2087, "Norwegisch"},        // no
    {2088, "Occitan"},           // oc
    {2089, "(Afan) Oromo"},      // om
    {2090, "Oriya"},             // or
    {2091, "Punjabi"},           // pa
    {2092, "Polnisch"},          // pl
    {2093, "Pashto, Pushto"},    // ps
    {2094, "Portugiesisch"},     // pt
    {2095, "Quechua"},           // qu
    {2096, "Rätroromanisch"},    // rm
    {2097, "Kirundi"},           // rn
    {2098, "Rumänisch"},         // ro
    {2099, "Russisch"},          // ru
    {2100, "Kinyarwanda"},       // rw
    {2101, "Sanskrit"},          // sa
    {2102, "Sindhi"},            // sd
    {2103, "Sangho"},            // sg
    {2104, "Serbo-Kroatisch"},   // sh
    {2105, "Sinhalese"},         // si
    {2106, "Slowakisch"},        // sk
    {2107, "Slowenisch"},        // sl
    {2108, "Samoan"},            // sm
    {2109, "Shona"},             // sn
    {2110, "Somali"},            // so
    {2111, "Albanisch"},         // sq
    {2112, "Serbisch"},          // sr
    {2113, "Siswati"},           // ss
    {2114, "Sesotho"},           // st
    {2115, "Sundanesiscj"},      // su
    {2116, "Schwedisch"},        // sv
    {2117, "Swahili"},           // sw
    {2118, "Tamil"},             // ta
    {2119, "Telugu"},            // te
    {2120, "Tajik"},             // tg
    {2121, "Thailändisch"},      // th
    {2122, "Tigrinya"},          // ti
    {2123, "Turkmen"},           // tk
    {2124, "Tagalog"},           // tl
    {2125, "Setswana"},          // tn
    {2126, "Tonga"},             // to
    {2127, "Türkisch"},          // tr
    {2128, "Tsonga"},            // ts
    {2129, "Tatar"},             // tt
    {2130, "Twi"},               // tw
    {2131, "Uighur"},            // ug
    {2132, "Ukrainisch"},        // uk
    {2133, "Urdu"},              // ur
    {2134, "Usbekisch"},         // uz
    {2135, "Vietnamesisch"},     // vi
    {2136, "Volapuk"},           // vo
    {2137, "Wolof"},             // wo
    {2138, "Xhosa"},             // xh
    {2139, "Jiddisch"},          // yi
    {2140, "Yoruba"},            // yo
    {2141, "Zhuang"},            // za
    {2142, "Chinesisch"},        // zh
    {2143, "Zulu"},              // zu
    {2144, "Nicht spezifizierte Sprache"},
    // The media list's menu, its messages and its properties dialog.
    {IDS_MLC_PLAY, "&Wiedergabe…"},
    {IDS_MLC_OPEN_IN_EDITOR, "Im Cutbay öffnen…"},
    {IDS_MLC_RENAME, "&Umbenennen..."},
    {IDS_MLC_DELETE, "&Entfernen…"},
    {IDS_MLC_PROPERTIES, "Eigenschaften &anzeigen…"},
    {IDS_MLC_NOT_DELETED, "Diese Dateien konnten nicht gelöscht werden:\n%s"},
    {IDS_MLC_NOT_RENAMED, "„%s“ konnte nicht in „%s“ umbenannt werden."},
    {IDS_MLC_PROPERTIES_TITLE, "Datei-Eigenschaften"},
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
    {10010, "Wiedergabe auf dem Rechner"},
    // The MPEG-4 profiles after "Sony PSP".
    {13100, "Originalgröße (hohe Qualität)"},
    {13101, "HD 720p"},
    {13102, "Full HD 1080p"},
    // What a finished, failed or cut-short conversion tells the user.
    {11200, "Details: %s"},
    {11201, "keine Tonspur: Die Quelldatei enthält keinen Ton, den das Zielformat speichern "
            "könnte."},
    {11202, "Die Quelldatei enthält weder Bild noch Ton, die umgewandelt werden könnten."},
    {11203, "keine Bildspur: Aus der Quelldatei kam kein einziges Bild."},
    {11204, "keine Tonspur: Aus der Quelldatei kam kein Ton."},
    {11205, "Die Zieldatei wurde nicht geschrieben oder ist nicht lesbar."},
    {11206, "Das Bild ist mit %d x %d Bildpunkten zu groß; umgewandelt werden Bilder bis %d x %d "
            "Bildpunkte."},
    {11207, "Die Zieldatei kann nicht angelegt werden: %s"},
    {11208, "Die Zieldatei kann nicht unter ihrem Namen abgelegt werden: %s"},
    {11209, "Beim Umwandeln trat ein Fehler auf (Code 0x%08X)."},
    {11210, "Unvollständig: Die Quelldatei endet %s Sekunden vor ihrer angegebenen Länge. "
            "Gespeichert wurde nur der Teil davor: %s"},
    {11211, "Die Umwandlung konnte nicht aufgebaut werden (Code 0x%08X)."},
    {11212, "Abgebrochen (%s). Die unfertige Datei wurde entfernt."},
    {11213, "Der Ordner fehlt."},
    {11214, "Keine Berechtigung zum Schreiben."},
    {11215, "Der Datenträger ist schreibgeschützt."},
    {11216, "Der Datenträger ist voll."},
    {11217, "Der Name ist zu lang."},
    {11218, "Systemfehler %d."},
    // Task list and switching off.
    {13000, "%s wartet"},
    // Progress a user can read: the running task's number in its batch,
    // the percentage, the time left, and the note when the queue is done.
    {13200, "Aufgabe %d von %d"},
    {13201, "%d %%"},
    {13202, "noch etwa %s"},
    {13203, "Flickport: Übertragung abgeschlossen"},
    {13204, "%d Datei(en) gespeichert in %s"},
    {13205, "Es wurde keine Datei gespeichert."},
    {13001, "Der Computer konnte nicht ausgeschaltet werden: Das Ausschalten wurde nicht "
            "erlaubt oder ist auf diesem System nicht möglich."},
    {13003, "Datei: %s"},
    {13002, "Unter „Computer“ können keine Dateien abgelegt werden. Bitte wählen Sie einen "
            "Ordner als Ziel."},
    // What the desktop or the editor could not do.
    {13010, "„%s“ konnte nicht geöffnet werden.\n%s"},
    {13011, "Cutbay konnte nicht gestartet werden.\n%s"},
    {13012, "Die Hilfe wurde nicht gefunden: %s"},
    {13013, "Das Programm cutbay liegt weder neben §APPNAME§ (%s) noch in einem Ordner des "
            "Suchpfads (PATH)."},
    {13014, "Das Programm %s ließ sich nicht starten."},
    // Files added by dropping them on the window or by Datei › Dateien hinzufügen.
    {13040, "Dateien hinzufügen"},
    {13041, "Film- und Tondateien (%s);;Alle Dateien (*)"},
    {13042, "Diese Dateien sind keine Film- oder Tondateien, die §APPNAME§ umwandeln kann, "
            "oder es gibt sie nicht mehr:\n%s"},
    {13050, "§APPNAME§ wurde beendet, bevor alle Aufgaben erledigt waren. %d Aufgabe(n) "
            "warten noch. Möchten Sie sie wieder in die Warteschlange stellen?"},
    {13051, "Die gespeicherte Warteschlange %s ist beschädigt und wurde nicht geladen.\n"
            "Grund: %s\nDie Datei wurde beiseitegelegt: %s"},
    {13052, "Diese Aufgaben konnten nicht wieder aufgenommen werden, weil die Datei oder das "
            "Gerät fehlt:\n%s"},
    // The handheld: nothing is sent to a device that is not there, and
    // nothing makes its folders.
    {13300, "Das Gerät „%s“ ist nicht angeschlossen. Bitte verbinden Sie es mit dem "
            "USB-Kabel mit dem Computer und wählen Sie auf dem Gerät „USB-Verbindung“."},
    {13301, "Auf dem Gerät fehlt der Ordner %s."},
    // The slideshow source: its file, its dialogs and pictures it cannot show.
    {13800,
     "Weitere Bildformate (*.jpeg;*.webp;*.tif;*.tiff;*.gif)|*.jpeg;*.webp;*.tif;*.tiff;*.gif|"},
    {13801, "Die Diashow konnte nicht in %s gespeichert werden: %s"},
    {13802, "Der Ordner %s kann nicht angelegt werden."},
    {13803,
     "Die Diashow-Datei %s war beschädigt; die lesbaren Bilder wurden übernommen. Eine Kopie "
     "der alten Datei liegt unter %s."},
    {13804, "Das Bild %s kann nicht gelesen werden."},
    {13805, "Bild hinzufügen"},
    {13806, "Audio-Datei wählen"},
    {13807, "Die Diashow enthält keine Bilder."},
    // The Audio CD source: its drives, disc images and playing a track.
    {13600, "%s (%s)"},
    {13601, "%s (keine Disk)"},
    {13602, "Abbild %s (%s)"},
    {13603, "Abbild öffnen…"},
    {13604, "CD-Abbild öffnen"},
    {13605, "CD-Abbilder (*.cue *.toc *.nrg *.bin);;Alle Dateien (*)"},
    {13606, "Das CD-Abbild %s lässt sich nicht lesen.\n%s"},
    {13607, "Spur %d konnte nicht zum Abspielen gelesen werden.\n%s"},
    {13608, "%s ist weder ein optisches Laufwerk noch ein CD-Abbild (CUE, TOC oder NRG)."},
    {13609, "Es ist kein optisches Laufwerk da. Geben Sie mit --drive= ein Laufwerk oder ein "
            "CD-Abbild an."},
    // The Video DVD source: folders and images opened by the user.
    {13700, "Ordner oder Abbild öffnen…"},
    {13701, "Video-DVD-Ordner oder -Abbild öffnen"},
    {13702, "In %s ist keine Video-DVD: es fehlt der Ordner VIDEO_TS mit der Datei "
            "VIDEO_TS.IFO, und es ist kein lesbares DVD-Abbild."},
    {13703, "Es ist kein DVD-Laufwerk und kein DVD-Ordner gewählt."},
    {13704, "DVD-Abbilder (*.iso);;Alle Dateien (*)"},
    {13850, "DVD-Laufwerk"},
    {13851, "Verfügbare DVD-Kapitel"},
    {13852, "DVD Titel-Liste"},
    {13853, "Eigenschaften &anzeigen…"},
    {13854, "DVD-Kapitel-Eigenschaften"},
    {13855, "Audiostream"},
    {13856, "Untertitel:"},
    {13857, "Anfang festlegen"},
    {13858, "Schluss festlegen"},
    {13859, "Video-Voransicht"},
    {13860, "OK"},
    {13861, "%d – %d"},
    {13710, "Für die Online-Suche ist kein Server eingestellt (Einstellung FeedHost im "
            "Abschnitt Online). Es wird nicht gesucht."},
    {13711, "Geben Sie mit --search=TEXT an, wonach gesucht werden soll."},
    {13712, "Die Suche ist fehlgeschlagen: der Server hat nicht geantwortet."},
    {13713, "Suche läuft…"},
    {13714, "Die Option --search gilt nur zusammen mit --source=YouTube."},
    {13720, "Der Download von %s konnte nicht überprüft werden. Die Datei wurde gelöscht und "
            "wird nicht gestartet."},
    {13721, "Die Datei %s konnte nicht angelegt werden: %s"},
    // The command line of the terminal start.
    {31001, "Unbekannte Option: %s"},
    {31002, "Die Option %s braucht einen Wert: %s=..."},
    {31003, "Die Option %s nimmt keinen Wert."},
    {31004, "Die Option %s erwartet eine Zahl ab 0, nicht \"%s\"."},
    // Sources from the terminal, and the target's options of one run.
    {IDS_SOURCE_HAS_NO_DRIVES, "„%s“ liest von keinem Laufwerk; die Option --drive gilt für "
                               "diese Quelle nicht."},
    {IDS_CMDLINE_NEEDS_SOURCE, "Die Option %s gilt nur zusammen mit --source=QUELLE."},
    {IDS_CMDLINE_SOURCE_NEEDS_ACTION, "Die Option --source braucht --list oder --sendto=ZIEL."},
    {IDS_CMDLINE_LIST_AND_SENDTO, "Die Optionen --list und --sendto schließen einander aus."},
    {IDS_CMDLINE_CONSOLE_ALONE, "Die Option --console gilt nur zusammen mit --sendto=ZIEL oder "
                                "--list."},
    {IDS_CMDLINE_BAD_TITLES, "Die Option --titles erwartet Titelnummern ab 1 wie 1,3-5, nicht "
                             "\"%s\"."},
    {IDS_SOURCE_UNKNOWN, "Eine Quelle „%s“ gibt es nicht. Die Quellen heißen: %s"},
    {IDS_SOURCE_UNAVAILABLE, "Die Quelle „%s“ ist zurzeit nicht verfügbar: Das Gerät ist nicht "
                             "angeschlossen oder kein Datenträger eingelegt."},
    {IDS_SOURCE_DRIVE_REFUSED, "„%s“ kann %s nicht lesen: %s"},
    {IDS_SOURCE_NO_TITLES, "„%s“ hat keine Titel."},
    {IDS_TITLE_OUT_OF_RANGE, "Titel %d gibt es nicht: „%s“ hat %d Titel."},
    {IDS_SOURCE_TAKES_NO_FILES, "„%s“ nimmt keine Dateien oder Ordner an (das Laufwerk wählt "
                                "--drive=PFAD): %s"},
    {IDS_SOURCE_ONE_FOLDER, "Für „%s“ wird höchstens ein Ordner angegeben, nicht: %s"},
    {IDS_SOURCE_NO_FOLDER, "%s ist kein vorhandener Ordner."},
    {IDS_SOURCE_CANNOT_LIST, "Die Titel von „%s“ können nicht gelesen werden: %s"},
    {IDS_OUTPUT_FOLDER_FAILED, "Der Ordner %s kann nicht angelegt werden."},
    {IDS_UNKNOWN_FORMAT, "Unbekanntes Zielformat: %s"},
    {IDS_NO_SUCH_PROFILE, "Das Zielformat hat kein Profil %d."},
    {IDS_NO_SCREEN_FOR_WINDOW, "Für sein Fenster braucht §APPNAME§ einen Bildschirm (weder DISPLAY "
                               "noch WAYLAND_DISPLAY ist gesetzt). Ohne Bildschirm: flickport "
                               "--sendto=ZIEL DATEIEN, flickport --source=QUELLE --list; "
                               "flickport --help nennt alle Optionen."},
    {57344, "Zevlo Flickport"},
};
} // namespace

const StringTable& FlickportStrings() {
    static const StringTable table(kFlickport);
    return table;
}

} // namespace zevlo::resources
