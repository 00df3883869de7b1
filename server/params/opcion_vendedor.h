#pragma once

#include <string>
#include <string_view>
#include <vector>

// The data side of the per-seller options dialog: the seller check and the three check lists
// (zones, price lists, receipt series) with their comma-separated codes. Database work on the
// module-level company connection: main thread only.
namespace mg {

// Whether gva23 has the seller: "select count(*) from gva23 where cod_vended = " + the code
// quoted (quotes doubled). A failing count is false.
bool VendedorValido(std::string_view codigo);

// One item of a check list: its text "code-name".
using ItemsLista = std::vector<std::string>;

// The items of "Zonas" (gva05), "Listas de Precio" (gva10) and "Talonarios Recibo" (receipt
// series with typed numbers of gva43), ordered by code. Raise the statement's error.
ItemsLista LeerZonas();
ItemsLista LeerListasPrecio();
ItemsLista LeerTalonariosRecibo();

// The code of an item: its text before the first "-", trimmed.
std::string CodigoDeItem(std::string_view item);
// Whether the stored comma list holds `codigo` (each part trimmed).
bool ListaContiene(std::string_view lista, std::string_view codigo);
// The comma list of the codes of `items` in their order ("" for none, no trailing comma).
std::string ArmarLista(const std::vector<std::string>& items);

}  // namespace mg
