#include "server/startup.h"

#include <vector>

#include "posting/ingreso.h"
#include "server/compression_pool.h"
#include "server/log_sync.h"
#include "server/wire/frames.h"

namespace mg {
namespace {

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'')
      out += '\'';
  }
  return out + "'";
}

}  // namespace

std::unique_ptr<TZRConn> NewCompanyConnection(const Config& config, const std::string& server) {
  auto conn = std::make_unique<TZRConn>();
  conn->Servidor = server;
  conn->BaseDatos = config.DatabaseTango;
  conn->Usuario = config.UserName;
  conn->Clave = config.Password;
  conn->AutenticacionNT = config.NTConn;
  return conn;
}

Config LoadServerConfig(const std::vector<std::string>& process) {
  std::vector<std::string> args = {"mobilegate"};
  args.insert(args.end(), process.begin(), process.end());
  Config config = LoadStartupConfig(ConfigPath(), args);
  if (!config.OdbcDriver.empty())
    db::SetDefaultOdbcDriver(config.OdbcDriver);
  SetFrameCompression(FrameCompressionFromConfig(config.Compresion, config.NivelCompresion));
  SetCompressionThreads(config.HilosCompresion);
  db::SetDefaultLockWaitSeconds(config.EsperaBloqueo);
  db::SetConnectionPool(config.ConexionesEnReserva, config.SegundosReserva);
  return config;
}

std::unique_ptr<TZRConn> NewQueryConnection(const Config& config, const std::string& server,
                                            bool device_text) {
  std::unique_ptr<TZRConn> conn = NewCompanyConnection(config, server);
  if (!config.UsuarioConsultas.empty()) {
    conn->Usuario = config.UsuarioConsultas;
    conn->Clave = config.ClaveConsultas;
    conn->AutenticacionNT = false;
  }
  conn->SoloLectura = true;
  if (device_text)
    conn->SegundosLimite = config.SegundosConsultaDispositivo;
  return conn;
}

std::string DeviceQueryRightsWarning(const Config& config, const std::string& server) {
  if (!config.UsuarioConsultas.empty() || db::IsSqliteServer(server))
    return {};
  return "Atención: las consultas de los dispositivos se ejecutan con el usuario " +
         std::string(config.NTConn ? "de Windows" : config.UserName) +
         ", con permisos de escritura. Configure UsuarioConsultas y ClaveConsultas en "
         "config.ini con un usuario que solo tenga db_datareader en la base de la empresa.";
}

bool IsServerProcess(int id_proceso) {
  return id_proceso == 1000 || id_proceso == 1010 || id_proceso == 1020;
}

std::string DictionaryOpenError(const Config& config) {
  return "Error al iniciar base diccionario: " + config.DiccionarioTango;
}

std::string CompanyOpenError(const Config& config) {
  return "Error al iniciar base: " + config.DatabaseTango;
}

int PuertoTcp(const DataSet& param_row) {
  if (param_row.IsEmpty())
    return kPuertoTcpWithoutRow;
  int index = param_row.FieldIndex("puerto_tcp");
  int64_t port = index < 0 ? 0 : param_row.Value(static_cast<size_t>(index)).ToInt(0);
  return port == 0 ? kPuertoTcpWhenZero : static_cast<int>(port);
}

int DropOptionsOfMissingSellers(db::Connection& company) {
  std::unique_ptr<DataSet> sellers =
      company.Query("select * from ZRPm_Vendedor order by cod_vended");
  std::vector<std::string> missing;
  for (sellers->First(); !sellers->Eof(); sellers->Next()) {
    std::string code = sellers->Value("cod_vended").ToText();
    try {
      std::optional<Variant> count =
          company.ReadScalar("select count(*) as TT from gva23 where cod_vended = " + Quoted(code));
      // A failed read says nothing about the seller: only a real 0 removes its options.
      if (count && count->ToInt(-1) == 0)
        missing.push_back(code);
    } catch (const db::DbError&) {
    }
  }
  for (const std::string& code : missing) {
    company.Execute("delete from ZRPm_Vendedor where cod_vended = " + Quoted(code));
  }
  return static_cast<int>(missing.size());
}

void QuarantineInterruptedUploads(const Config& config, const std::string& server) {
  std::unique_ptr<TZRConn> conn = NewCompanyConnection(config, server);
  try {
    if (!conn->Conectar(true))
      throw db::DbError("no se pudo conectar con la base de datos");
    int n = RegistroIngresos(*conn).RecuperarInterrumpidos(ServidorActual(config.IdProceso));
    if (n > 0)
      LogLine("Envíos interrumpidos puestos en cuarentena: " + std::to_string(n), true);
  } catch (const std::exception& e) {
    LogLine("No se pudieron revisar los envíos interrumpidos: " + std::string(e.what()), true);
  }
}

}  // namespace mg
