/*
 * Lists and deletes rows of ZRPm_Device through the shared company connection's helpers, with the
 * id quoted by QuotedStr.
 */
#include "server/registration/device_list.h"

#include "common/db/modulo_db.h"
#include "common/text.h"

namespace mg {

std::unique_ptr<DataSet> LeerDispositivos() {
  return AbrirConsulta("select * from ZRPm_Device order by id");
}

void BorrarDispositivo(const std::string& id) {
  Ejecutar("delete ZRPm_Device where id = " + QuotedStr(id));
}

}  // namespace mg
