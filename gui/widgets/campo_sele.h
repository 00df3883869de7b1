#pragma once

#include <QString>
#include <optional>
#include <string>

#include "gui/widgets/align_edit.h"

namespace mg::gui {

// A TZRAlignEdit bound to an ERP table: leaving it with a code that does not exist opens the
// selection window on SelSQL; the chosen code's description is shown in SelEtiqueta (a QLabel or
// a QLineEdit) and announced by OnSetTextEvent. Database work runs on the company connection of
// common/db/modulo_db.h, on the main thread. Main thread only.
class TZRCampoSele : public TZRAlignEdit {
  Q_OBJECT

 public:
  explicit TZRCampoSele(QWidget* parent = nullptr);

  QString SelSQL;                  // the selection statement
  QString SelTitulo;               // the selection window's title
  QString SelCampoPrincipal;       // key column of the table
  QString SelNombreTabla;          // the table
  QString SelWhere;                // restriction of the existence test ("where ...")
  QString SelColumnaInicial;       // the selection column searched first and taken back
  bool SelCampoVacio = false;      // the empty value is accepted without a lookup
  QString SelColumnaDescripcion;   // the column holding the code's description
  QWidget* SelEtiqueta = nullptr;  // shows the description

  // "0" for number types, empty otherwise.
  QString ValorVacio() const;
  // The value as written into a statement: a number for etFloat and etInteger, quoted (quotes
  // doubled) otherwise.
  std::string ValorSQL() const;
  // The existence test's statement.
  std::string SentenciaExistencia() const;
  // Shows the description of the current code (also after setting the text in code).
  void RefrescarDescripcion();

  // The same in two steps, for a window that fills many fields at once and runs their reads one
  // after another: LeerDescripcion reads the current code's description without touching the
  // field (nothing when the field has no lookup), MostrarLectura shows it and announces it.
  struct Lectura {
    bool vacia = false;  // an empty code, or the accepted empty value: no description
    bool encontrada = false;
    QString descripcion;
  };
  std::optional<Lectura> LeerDescripcion() const;
  void MostrarLectura(const std::optional<Lectura>& lectura);
  // The description last shown.
  const QString& Descripcion() const { return descripcion_; }

  void Salir() override;

 signals:
  void OnSetTextEvent(TZRCampoSele* sender, const QString& codigo, const QString& descripcion);

 private:
  void MostrarDescripcion(const QString& text);

  QString descripcion_;
};

// The statement that reads one code's description: the selection statement's own rows (its ";"
// removed and a final ORDER BY dropped) as a derived table, filtered on `columna` = `valor_sql`.
// Appending a condition to the statement's own WHERE would bind to its last OR branch.
std::string SentenciaDescripcion(const std::string& sel_sql, const std::string& columna,
                                 const std::string& valor_sql);

}  // namespace mg::gui
