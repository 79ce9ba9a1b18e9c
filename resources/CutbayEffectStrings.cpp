/*
 * Keeps the texts of the effect, transition and preset dialogs in a table of their own, built on
 * first use. EffectStr asks StringTable::current first and falls back here only when there is no
 * current table or that table lacks the number.
 */
#include "CutbayEffectStrings.h"

namespace zevlo::resources {

namespace {
constexpr StringEntry kEffects[] = {
    {14100, "Effekte bearbeiten"},
    {14101, "Spureffekte:"},
    {14102, "Verfügbare Effekte"},
    {14103, "<< Hinzufügen"},
    {14104, "Entfernen"},
    {14105, "Einstellungen..."},
    {14106, "Browser für Überblendungseffekte"},
    {14107, "Überblendungseffekt auswählen"},
    {14108, "SMPTE Wipe %d"},
    {14109, "Effekt hinzufügen"},
    {14110, "Voreinstellung:"},
    {14111, "Hinzufügen..."},
    {14112, "Entfernen..."},
    {14113, "Voreinstellung hinzufügen"},
    {14114, "Name der Voreinstellung:"},
    {14115, "Hinzufügen"},
    {14116, "Abbrechen"},
    {14117, "Voreinstellung entfernen"},
    {14118, "Namen der Voreinstellungen:"},
    {14119, "Entfernen"},
    {14120, "OK"},
    {14121, "Bitte geben Sie einen Namen für die Voreinstellung ein."},
    {14122, "Dieser Effekt hat keine Einstellungen."},
    // The effect and transition names, for a program whose own table lacks them.
    {136, "Echo"},
    {137, "Equalizer"},
    {138, "Hall"},
    {139, "Optimierung"},
    {140, "Ausblenden"},
    {143, "[ROM]"},
    {145, "[Benutzer]"},
    {146, "Es existiert eine Voreinstellung mit demselben Namen, möchten Sie diese überschreiben?"},
};
} // namespace

const StringTable& CutbayEffectStrings() {
    // Built once, on the first call; C++ makes this initialisation thread-safe.
    static const StringTable table(kEffects);
    return table;
}

QString EffectStr(int id) {
    // The if-initialiser keeps t local to the test; an id that is in neither table gets this
    // table's answer.
    if (const StringTable* t = StringTable::current(); t && t->contains(id))
        return t->text(id);
    return CutbayEffectStrings().text(id);
}

} // namespace zevlo::resources
