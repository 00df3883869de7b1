#pragma once

#include <QComboBox>
#include <QFutureWatcher>
#include <QWidget>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/sql_servers.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mg::gui {

// An editable drop-down that announces the opening of its list, so the list can be filled then.
class TComboAlAbrir : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;
  void showPopup() override;

 signals:
  void AlAbrir();
};

// Which program shows the connection form: the server's first-run window or the installation
// wizard. They differ in captions, in the dictionary names offered ("diccionario" or "diccio")
// and in what a successful connection test does ("&Conectar" disabled, or "Conexión Correcta").
enum class VarianteConexion { kPrimeraVez, kInstalacion };

// The connection form both programs share: the top text, the group "Conexión SQL Server" (SQL
// Server instance, administrator user and password, integrated authentication, "&Conectar") and
// the group "Conexión Tango" (dictionary, ERP user and password, company, its database), then
// "&Siguiente >" (default) and "&Cancelar". The server list is filled when it opens (SQL Server
// Browser, asked in the background); "&Conectar" connects to "master" and lists the dictionaries;
// the company list is read from the chosen dictionary when it opens. Errors are shown as "Error: "
// + message and change no field. Main thread only.
class TConexionForm : public QWidget {
  Q_OBJECT

 public:
  explicit TConexionForm(VarianteConexion variante, QWidget* parent = nullptr);

  // The values the fields hold (passwords in clear).
  WizardValues Valores() const;
  // Whether a dictionary is chosen ("&Siguiente >" does nothing without one).
  bool DiccionarioElegido() const;

  // The connection test of "&Conectar", with a busy cursor.
  void Conectar();
  // Fills the company list from the dictionary chosen, for the ERP user, keeping the typed company
  // when it is listed. A dictionary that does not open leaves the list empty.
  void LlenarEmpresas();
  // Starts filling the server list from the SQL Server Browser: the whole local network and the
  // host of the server typed are asked on a worker thread for a short time while the window goes
  // on; the answers replace the list (the typed server is kept) and ServidoresListos() follows.
  // Nothing when a search is already running.
  void LlenarServidores();
  bool BuscandoServidores() const { return buscando_ != nullptr; }
  // Where the server list asks (port, broadcast, time); the host is always the typed one.
  void SetBusquedaServidores(const SqlBrowserOptions& opciones) { busqueda_ = opciones; }
  // Server, user and dictionary of the ERP's own configuration (a one-entry dictionary list).
  void MostrarDatosTango(const std::vector<std::string>& lineas);

  // Shows the folder under "Directorio de Instalación" at the bottom (installation wizard).
  void MostrarCarpeta(const QString& carpeta);

  QComboBox* ServersList() const { return servers_; }
  QLineEdit* edUser() const { return ed_user_; }
  QLineEdit* edPWD() const { return ed_pwd_; }
  QCheckBox* opNT() const { return op_nt_; }
  QPushButton* btnConn() const { return btn_conn_; }
  QComboBox* cboDiccionario() const { return cbo_diccionario_; }
  QLineEdit* edUsuario() const { return ed_usuario_; }
  QLineEdit* edPWDUsuario() const { return ed_pwd_usuario_; }
  QComboBox* cboEmpresa() const { return cbo_empresa_; }
  QLineEdit* edBase() const { return ed_base_; }
  QPushButton* btnNext() const { return btn_next_; }
  QPushButton* btnCancelar() const { return btn_cancelar_; }

 signals:
  void Siguiente();
  void Cancelar();
  void ServidoresListos();

 private:
  void MostrarServidores(const std::vector<std::string>& servidores);

  VarianteConexion variante_;
  SqlBrowserOptions busqueda_;
  QFutureWatcher<std::vector<std::string>>* buscando_ = nullptr;
  QComboBox* servers_ = nullptr;
  QLineEdit* ed_user_ = nullptr;
  QLineEdit* ed_pwd_ = nullptr;
  QCheckBox* op_nt_ = nullptr;
  QPushButton* btn_conn_ = nullptr;
  QComboBox* cbo_diccionario_ = nullptr;
  QLineEdit* ed_usuario_ = nullptr;
  QLineEdit* ed_pwd_usuario_ = nullptr;
  QComboBox* cbo_empresa_ = nullptr;
  QLineEdit* ed_base_ = nullptr;
  QLabel* carpeta_titulo_ = nullptr;
  QLabel* carpeta_ = nullptr;
  QPushButton* btn_next_ = nullptr;
  QPushButton* btn_cancelar_ = nullptr;
};

// The text at the top of the form.
inline constexpr const char* kTextoConexion =
    "Seleccione el Servidor SQL en donde está instalado TANGO, ingrese el usuario y clave de "
    "administrador, luego presione el botón CONECTAR para verificar la conexión.";

}  // namespace mg::gui
