#pragma once

// Support for the fault tests of the intake: a statement observer that counts every statement
// of the process and acts on one, a whole-database dump to compare states, a frozen clock, and
// uploads built from short descriptions.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"
#include "common/db/connection.h"
#include "posting/ingreso.h"
#include "tools/devicesim/receipt_parts.h"

namespace mg::faults {

// Counts the statements of every connection it is installed on, in the order they reach the
// database, and acts on the `en`-th (from 1; 0: none). Thread-safe.
class ContadorSentencias : public db::StatementObserver {
 public:
  explicit ContadorSentencias(int64_t en = 0, Action accion = Action::kFail)
      : en_(en), accion_(accion) {}

  Action OnStatement(int64_t, std::string_view sql) override;

  int64_t Contadas() const;
  // The text of statement `n` (from 1); empty when there was none.
  std::string Sentencia(int64_t n) const;
  // Called (under the lock) for every statement before it runs.
  std::function<void(int64_t, std::string_view)> al_pasar;
  // Called (under the lock) when the chosen statement arrives, before the action.
  std::function<void(int64_t, std::string_view)> al_actuar;

 private:
  mutable std::mutex mutex_;
  int64_t en_;
  Action accion_;
  std::vector<std::string> sentencias_;
};

// Installs `observador` on every connection made while it lives.
class ObservarConexiones {
 public:
  explicit ObservarConexiones(db::StatementObserver* observador) {
    db::SetObserverForAllConnectionsForTesting(observador);
  }
  ~ObservarConexiones() { db::SetObserverForAllConnectionsForTesting(nullptr); }
};

// A clock that stands still.
class RelojFijo : public Clock {
 public:
  explicit RelojFijo(DateTime ahora) : ahora_(ahora) {}
  DateTime Now() const override { return ahora_; }

 private:
  DateTime ahora_;
};

// Every table of a SQLite database file: table name -> its rows (values joined by " | "),
// sorted; identity values (columns named id or id_...) and the ERP's internal numbers
// (n_interno) show as "#". The tables in `fuera` are
// left out.
using Volcado = std::map<std::string, std::vector<std::string>>;
Volcado Volcar(const std::string& archivo, const std::vector<std::string>& fuera = {});

// The tables in which two dumps differ, with at most a few differing rows of each; empty when
// they are equal.
std::string Diferencias(const Volcado& a, const Volcado& b);

// An order answer with each document listed once: an order copied into the further company
// databases is listed once per database it was posted into, so an intake that posted the copy
// in an earlier attempt lists it fewer times. Other answers as they are.
std::string SinRepetidos(const std::string& respuesta);

// An order upload from its short description (tools/devicesim/pedido_desc.h), from `device`.
Envio EnvioPedido(std::string_view descripcion, const std::string& device = "faults");
// A receipt upload.
Envio EnvioRecibos(const std::vector<devicesim::ReciboSimulado>& recibos,
                   const std::string& device = "faults");

// The uploads the fault tests share: an order of a customer with a tax number (copied into the
// second company) with a line text; an order for a customer created in the same upload; a receipt
// paying two due dates in cash and cheque; a credit and a cash invoice with their stock movements
// (typed numbers in the devices' invoice series, seller 02); two delivery notes (the second for a
// customer with a tax number, so copied into the second company), alone and with a quotation.
Envio PedidoConCopia();
Envio PedidoConClienteNuevo();
Envio ReciboDosVencimientos();
Envio FacturasConStock();
Envio RemitosConCopia();
Envio RemitosYCotizacion();

}  // namespace mg::faults
