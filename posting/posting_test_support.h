#pragma once

// Test support for the postings: a demo company built once per test program and copied for each
// test, TZRComprobante objects on the copy, and reads of the rows the postings wrote.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/db/tzr_conn.h"
#include "posting/tzr_comprobante.h"
#include "tools/devicesim/pedido_desc.h"
#include "tools/erpgen/init_demo.h"

namespace mg::testing {

namespace fs = std::filesystem;

// The demo home, built on first use (reference date 15 May 2024) and removed at exit.
inline const fs::path& HomeDemo() {
  static const struct Home {
    fs::path path;
    Home() : path(fs::temp_directory_path() / ("mg_posting_demo_" + std::to_string(::getpid()))) {
      fs::remove_all(path);
      erpgen::InitDemo(path.string(), 0, false, *DateTime::FromParts({2024, 5, 15, 10, 0, 0, 0}));
    }
    ~Home() { fs::remove_all(path); }
  } home;
  return home.path;
}

// A fresh copy of the demo's databases for one test.
class EmpresaDePrueba {
 public:
  EmpresaDePrueba() {
    static int numero = 0;
    carpeta_ = fs::temp_directory_path() /
               ("mg_posting_" + std::to_string(::getpid()) + "_" + std::to_string(++numero));
    fs::remove_all(carpeta_);
    fs::copy(HomeDemo() / "data", carpeta_, fs::copy_options::recursive);
  }
  ~EmpresaDePrueba() { fs::remove_all(carpeta_); }

  std::unique_ptr<TZRConn> Conexion(const std::string& base = erpgen::kDemoCompanyDatabase) const {
    auto conn = std::make_unique<TZRConn>();
    conn->Servidor = "sqlite:" + carpeta_.string();
    conn->BaseDatos = base;
    return conn;
  }
  // A posting object on the company, its messages kept in `mensajes`.
  std::unique_ptr<TZRComprobante> Comprobante() {
    return std::make_unique<TZRComprobante>(
        [this] { return Conexion(); },
        [this](const std::string& texto, bool) { mensajes.push_back(texto); });
  }
  // Posts an upload given by its description; the posting's result.
  bool Grabar(const std::string& descripcion, std::string* respuesta = nullptr) {
    const devicesim::PartesPedido partes = devicesim::PartesDesdeDescripcion(descripcion);
    auto comprobante = Comprobante();
    const bool ok = comprobante->GrabarPedidos(partes.pedidos, partes.renglones, partes.clientes,
                                               partes.textos);
    if (respuesta)
      *respuesta = comprobante->Respuesta;
    return ok;
  }
  // The first column of the first row of a query, as text ("" when no row).
  std::string Leer(const std::string& sql, const std::string& base = erpgen::kDemoCompanyDatabase) {
    auto conn = Conexion(base);
    conn->Conectar(true);
    std::unique_ptr<DataSet> filas = conn->AbrirConsulta(sql);
    return filas->IsEmpty() ? std::string() : filas->Value(size_t(0)).ToText();
  }
  // Every row of a query, its columns joined by " | ".
  std::vector<std::string> Filas(const std::string& sql,
                                 const std::string& base = erpgen::kDemoCompanyDatabase) {
    auto conn = Conexion(base);
    conn->Conectar(true);
    std::unique_ptr<DataSet> filas = conn->AbrirConsulta(sql);
    std::vector<std::string> texto;
    for (filas->First(); !filas->Eof(); filas->Next()) {
      std::string fila;
      for (size_t i = 0; i < filas->FieldCount(); ++i)
        fila += (i ? " | " : "") + filas->Value(i).ToText();
      texto.push_back(fila);
    }
    return texto;
  }
  void Ejecutar(const std::string& sql, const std::string& base = erpgen::kDemoCompanyDatabase) {
    auto conn = Conexion(base);
    conn->Conectar(true);
    conn->Ejecutar(sql);
  }
  bool Mensaje(const std::string& parte) const {
    for (const std::string& m : mensajes) {
      if (m.find(parte) != std::string::npos)
        return true;
    }
    return false;
  }

  std::vector<std::string> mensajes;

 private:
  fs::path carpeta_;
};

}  // namespace mg::testing
