#pragma once

namespace qel {

// The programs speak Chinese whatever the workstation's locale: dates, numbers and
// weekday names in the Chinese locale, and Qt's own texts (message box buttons, the
// calendar, file dialogs) from Qt's Chinese translations when they are installed.
// Needs a QCoreApplication; false when Qt's translations were not found.
bool useChineseLocale();

} // namespace qel
