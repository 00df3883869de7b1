#pragma once

#include <string>

namespace mg {

// The print templates the device application prints documents with, kept in the "Typ" folder of
// the home folder (HomeFolder() + "/Typ"). Thread-safe; never raise.

// The folder of the print templates.
std::string TemplateFolder();

// The text of the template file `name` in the template folder, as UTF-8: a file that is valid
// UTF-8 is taken as it is, any other is read as Windows-1252 (templates written on the ERP's own
// machines). Empty text when `name` is empty or the file is missing or unreadable. A "\" in the
// name separates folders, as in the parameter window's Windows-style names.
std::string TemplateText(const std::string& name);

// The background image of printed quotations ("fondo_cotizacion.png" in the template folder) as
// blob text (base64 in 76-character lines with CR LF); empty when the file is missing or empty.
std::string QuotationBackgroundText();

}  // namespace mg
