/*
 * Database reads and list helpers for the per-seller options. Each check-list item is built as
 * "code-name", and the stored setting is a comma list of bare codes. CodigoDeItem, ListaContiene
 * and ArmarLista convert between those two forms.
 */
#include "server/params/opcion_vendedor.h"

#include "common/db/modulo_db.h"
#include "common/text.h"

namespace mg {
namespace {

// Takes the first two columns of each row, trims both and joins them with "-". For a zone row ("01
// ", "Norte") this gives "01-Norte".
ItemsLista Items(std::string_view sql) {
  auto filas = AbrirConsulta(sql);
  ItemsLista items;
  for (filas->First(); !filas->Eof(); filas->Next())
    items.push_back(Trim(filas->Value(size_t{0}).ToText()) + "-" +
                    Trim(filas->Value(size_t{1}).ToText()));
  return items;
}

}  // namespace

bool VendedorValido(std::string_view codigo) {
  // A count of 0 and the default 0 both give false.
  return LeerEntero("select count(*) from gva23 where cod_vended = " + QuotedStr(codigo), 0) > 0;
}

ItemsLista LeerZonas() { return Items("select cod_zona, nombre_zon from gva05 order by 1"); }

ItemsLista LeerListasPrecio() {
  return Items("select nro_de_lis, nombre_lis from gva10 order by 1");
}

ItemsLista LeerTalonariosRecibo() {
  return Items(
      "select talonario, descrip from gva43 where comprob = 'REC' and edita_nro = 1 order by 1");
}

// When there is no "-", find returns npos, and the min with size keeps the whole item. "01-Norte"
// gives "01", and a name that itself holds "-" never reaches the code.
std::string CodigoDeItem(std::string_view item) {
  return Trim(item.substr(0, std::min(item.find('-'), item.size())));
}

bool ListaContiene(std::string_view lista, std::string_view codigo) {
  // An empty code is never found, even in a list with empty parts such as "1,,3".
  if (codigo.empty())
    return false;
  for (const std::string& parte : Split(lista, ",")) {
    if (Trim(parte) == codigo)
      return true;
  }
  return false;
}

// Applying CodigoDeItem to each item produces what ListaContiene reads: {"01-Norte", "03-Sur"}
// becomes "01,03".
std::string ArmarLista(const std::vector<std::string>& items) {
  std::vector<std::string> codigos;
  for (const std::string& item : items)
    codigos.push_back(CodigoDeItem(item));
  return Join(codigos, ",");
}

}  // namespace mg
