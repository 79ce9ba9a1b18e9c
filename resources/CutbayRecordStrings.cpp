/*
 * Keeps the recording texts from 14200 on in a static array and hands them out as a span, which
 * CutbayStrings appends to Cutbay's table; the span stays valid for the whole run of the program.
 */
#include "CutbayRecordStrings.h"

namespace zevlo::resources {

namespace {
constexpr StringEntry kRecord[] = {
    {14200, "Die Abtastrate muss eine ganze Zahl von 1 bis 512000 sein."},
    {14201, "Bitte geben Sie eine Zieldatei an."},
    {14202, "In den Ordner %s kann nicht geschrieben werden."},
    {14203, "Die Aufnahme kann nicht beginnen: Die Aufnahmekomponente fehlt."},
    {14204, "Die Aufnahme %s konnte nicht in die Spur eingefügt werden."},
};
} // namespace

std::span<const StringEntry> CutbayRecordEntries() {
    return kRecord;
}

} // namespace zevlo::resources
