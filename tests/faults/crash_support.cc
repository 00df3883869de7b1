/*
 * Runs one upload in three ways for the crash tests. SubirSinFallas runs the intake in this
 * process on a fresh demo home and dumps both companies before the upload and after each commit.
 * MorirYReintentar starts the self-killing server with the death point in its environment,
 * uploads, dumps the databases, then restarts the real server on the same folder and uploads twice
 * more. VerificarMuerte compares such a death with the clean run through gtest. Each run builds
 * its own HogarDemo, so no two runs share databases.
 */
#include "tests/faults/crash_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/config.h"
#include "posting/intake.h"
#include "tools/erpgen/init_demo.h"

namespace mg::faults {
namespace {

// Prefix of the line the dying server writes to stderr just before SIGKILL; finding it in the
// output is how a run is told to have died rather than answered.
constexpr const char* kMarcaMuerte = "mobilegate_fallas: muere";

std::string ServidorFallasPath() { return MG_FALLAS_SERVER_PATH; }
std::string MobilegatePath() { return MG_MOBILEGATE_PATH; }

bool Contiene(const std::vector<std::string>& lineas, const std::string& texto) {
  for (const std::string& l : lineas) {
    if (l.find(texto) != std::string::npos)
      return true;
  }
  return false;
}

// Waits for a process that should be ending on its own; false when it still runs after 20 s.
bool EsperarFin(bench::ChildServer& servidor) {
  // 2000 polls of 10 ms make the 20 s limit.
  for (int i = 0; i < 2000 && !servidor.Ended(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return servidor.Ended();
}

// Each row reads as estado|motivo, one per stored upload in the order they were stored.
const char* const kRegistro = "select estado, motivo from ZRPm_Ingreso order by id";

}  // namespace

Bases VolcarDatos(const std::string& carpeta_datos) {
  Bases volcados;
  for (const char* base : {erpgen::kDemoCompanyDatabase, erpgen::kDemoSecondDatabase})
    volcados[base] = Volcar(carpeta_datos + "/" + base + ".db", {"ZRPm_Ingreso", "ZRPm_Device"});
  return volcados;
}

ResultadoLimpio SubirSinFallas(const Envio& envio) {
  HogarDemo hogar;
  // The servers' settings and time: the intake is the servers' own code, and here the states
  // between its commits can be taken.
  const Config anterior = CurrentConfig();
  SetCurrentConfig(ReadConfig(hogar.dir() + "/config.ini"));
  RelojFijo reloj(*DateTime::Parse(kAhora));
  SetClockForTesting(&reloj);
  ResultadoLimpio r;
  r.estados.push_back(VolcarDatos(hogar.Datos()));
  ContadorSentencias contador;
  bool tras_confirmar = false;
  // The dump is taken on the statement after each COMMIT TRANSACTION, so only committed states are
  // kept; the state after the last commit is the final dump pushed below.
  contador.al_pasar = [&](int64_t, std::string_view sql) {
    if (tras_confirmar)
      r.estados.push_back(VolcarDatos(hogar.Datos()));
    tras_confirmar = sql == "COMMIT TRANSACTION";
  };
  OpcionesIngreso opciones;
  opciones.fabrica = [&hogar] {
    auto conn = std::make_unique<TZRConn>();
    conn->Servidor = "sqlite:" + hogar.Datos();
    conn->BaseDatos = erpgen::kDemoCompanyDatabase;
    return conn;
  };
  opciones.servidor = "limpio 1000";
  {
    ObservarConexiones observar(&contador);
    r.respuesta = Ingresar(envio, opciones).respuesta;
  }
  // Undone in reverse order of setup.
  SetClockForTesting(nullptr);
  SetCurrentConfig(anterior);
  r.final_ = VolcarDatos(hogar.Datos());
  r.estados.push_back(r.final_);
  r.sentencias = contador.Contadas();
  return r;
}

ResultadoMuerte MorirYReintentar(const Envio& envio, const Muerte& muerte) {
  HogarDemo hogar;
  ResultadoMuerte r;
  Entorno entorno;
  // Zero and empty mean no trigger; with neither set, the fault server installs no observer and
  // runs like the real one.
  if (muerte.en > 0)
    entorno.emplace_back("MG_FALLAS_MATAR_EN", std::to_string(muerte.en));
  if (!muerte.texto.empty())
    entorno.emplace_back("MG_FALLAS_MATAR_EN_TEXTO", muerte.texto);
  uint16_t puerto = 0;
  {
    auto servidor = Arrancar(ServidorFallasPath(), hogar, &puerto, entorno);
    if (!servidor) {
      ADD_FAILURE() << "el servidor de fallas no inició";
      return r;
    }
    r.respuesta = Subir(puerto, envio);
    // An answer means the death point was never reached, so the server is stopped; without one it
    // should be ending on its own.
    if (r.respuesta) {
      servidor->Stop();
    } else if (!EsperarFin(*servidor)) {
      ADD_FAILURE() << "sin respuesta y el servidor sigue en marcha";
      servidor->Kill();
    }
    // Its last lines may still be in the pipe.
    servidor->WaitForEndOfOutput(10000);
    const std::vector<std::string> lineas = servidor->Lines();
    r.murio = Contiene(lineas, kMarcaMuerte);
    for (const std::string& l : lineas)
      r.salida += l + "\n";
  }
  // Dumped before the restart, so whatever recovery the restart does cannot change what was left
  // at the death.
  r.al_morir = VolcarDatos(hogar.Datos());

  auto nuevo = Arrancar(MobilegatePath(), hogar, &puerto);
  if (!nuevo) {
    ADD_FAILURE() << "el servidor no volvió a iniciar";
    return r;
  }
  r.al_reiniciar = LeerFilas(hogar.Datos(), kRegistro);
  // The count in the text ties the message to this single interrupted upload.
  r.cuarentena_avisada = Contiene(nuevo->Lines(), "Envíos interrumpidos puestos en cuarentena: 1");
  r.reintento = Subir(puerto, envio);
  // The identical upload sent again must get the retry's answer without posting anything further.
  r.repeticion = Subir(puerto, envio);
  nuevo->Stop();
  r.final_ = VolcarDatos(hogar.Datos());
  r.registro = LeerFilas(hogar.Datos(), kRegistro);
  return r;
}

void VerificarMuerte(const ResultadoMuerte& r, const ResultadoLimpio& limpio) {
  SCOPED_TRACE("salida del servidor que murió:\n" + r.salida);
  for (const auto& [base, volcado] : r.al_morir) {
    bool coherente = false;
    for (const Bases& estado : limpio.estados)
      coherente = coherente || Diferencias(volcado, estado.at(base)).empty();
    EXPECT_TRUE(coherente) << base << " quedó con un comprobante a medias; frente al final:\n"
                           << Diferencias(volcado, limpio.final_.at(base));
  }
  // Not stored, posted, or kept for the operator with its reason: never left "posting".
  ASSERT_LE(r.al_reiniciar.size(), 1u);
  // An empty record means the upload was never stored; "G|" is accepted as it is; any other value
  // must be the interrupted state, and the restart must have logged the quarantine.
  if (!r.al_reiniciar.empty() && r.al_reiniciar[0] != "G|") {
    EXPECT_EQ(r.al_reiniciar[0], "E|Interrumpido");
    EXPECT_TRUE(r.cuarentena_avisada);
  }
  // The replay below is compared with the retry as it stands, without SinRepetidos.
  EXPECT_EQ(SinRepetidos(r.reintento.value_or("(sin respuesta)")), SinRepetidos(limpio.respuesta));
  EXPECT_EQ(r.repeticion.value_or("(sin respuesta)"), r.reintento.value_or(""));
  for (const auto& [base, volcado] : r.final_)
    EXPECT_EQ(Diferencias(volcado, limpio.final_.at(base)), "") << base;
  EXPECT_EQ(r.registro, std::vector<std::string>{"G|"});
}

}  // namespace mg::faults
