#pragma once
// Qt's own texts (standard buttons, file dialogs, context menus) in German,
// like the programs' own.

namespace zevlo {

// Loads Qt's German translations into the running application. False when
// they are not installed; the programs then show Qt's English texts.
bool InstallGermanQtTranslations();

} // namespace zevlo
