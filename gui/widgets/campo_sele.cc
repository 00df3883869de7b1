/*
 * Implements a lookup field. Salir normalises the text and runs SentenciaExistencia's count query.
 * When the code is missing, it opens the selection window and takes back the chosen row's initial
 * column. The description is read by LeerDescripcion through SentenciaDescripcion and shown by
 * MostrarLectura in SelEtiqueta together with an OnSetTextEvent.
 */
#include "gui/widgets/campo_sele.h"

#include <QLabel>
#include <QLineEdit>
#include <cctype>

#include "common/db/modulo_db.h"
#include "common/number_format.h"
#include "common/text.h"
#include "common/utils.h"
#include "gui/widgets/operator_dialogs.h"
#include "gui/widgets/sele_form.h"

namespace mg::gui {
namespace {

// Position of the last ORDER BY outside parentheses and quotes, or npos.
size_t FinalOrderBy(const std::string& sql) {
  // Tracks parenthesis depth and the awaited closing quote, so an ORDER BY inside a subquery, a
  // string or a bracketed name is ignored.
  int depth = 0;
  char quote = 0;
  size_t found = std::string::npos;
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (quote) {
      if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '\'' || c == '"' || c == '[') {
      quote = c == '[' ? ']' : c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0 && (c == 'o' || c == 'O') &&
               StartsWithIgnoreCase(sql.substr(i), "order") &&
               (i == 0 || std::isspace(static_cast<unsigned char>(sql[i - 1])))) {
      size_t j = i + 5;
      while (j < sql.size() && std::isspace(static_cast<unsigned char>(sql[j])))
        ++j;
      // At least one whitespace must separate 'order' from 'by', and the last match wins. Example:
      // 'select a from t order by a' gives the index of 'order'.
      if (j > i + 5 && StartsWithIgnoreCase(sql.substr(j), "by"))
        found = i;
    }
  }
  return found;
}

}  // namespace

std::string SentenciaDescripcion(const std::string& sel_sql, const std::string& columna,
                                 const std::string& valor_sql) {
  std::string sql = ReplaceAll(sel_sql, ";", "");
  size_t order = FinalOrderBy(sql);
  if (order != std::string::npos)
    sql.resize(order);
  // The column is bracketed with ']' doubled, so 'a]b' becomes [a]]b]; valor_sql goes in as given
  // and must already be a literal, as ValorSQL produces.
  return "select * from ( " + Trim(sql) + " ) zr_sele where [" + ReplaceAll(columna, "]", "]]") +
         "] = " + valor_sql;
}

TZRCampoSele::TZRCampoSele(QWidget* parent) : TZRAlignEdit(parent) {}

QString TZRCampoSele::ValorVacio() const {
  return editType() == EditType::etFloat || editType() == EditType::etInteger ? "0" : "";
}

std::string TZRCampoSele::ValorSQL() const {
  switch (editType()) {
    case EditType::etFloat:
      return FloatToText(ANumero(Variant(S(TextoInvariante()))));
    case EditType::etInteger:
      return std::to_string(AEntero(Variant(S(TextoInvariante()))));
    default:
      return QuotedStr(S(text()));
  }
}

std::string TZRCampoSele::SentenciaExistencia() const {
  std::string sql = "select count(*) from [" + S(SelNombreTabla) + "]";
  if (!SelWhere.trimmed().isEmpty())
    sql += " " + S(SelWhere) + " and (";
  else
    sql += " where ( ";
  return sql + S(SelCampoPrincipal) + " = " + ValorSQL() + " ) ";
}

void TZRCampoSele::Salir() {
  Formatear();
  // A blank number field becomes '0' before the empty check, so an empty number counts as the
  // empty value.
  if (text().trimmed().isEmpty() && !ValorVacio().isEmpty())
    setText(ValorVacio());
  bool vacio = text() == ValorVacio();
  // No lookup runs when the empty value is accepted or there is no selection statement, but the
  // description is still refreshed and OnExit still fires.
  if ((SelCampoVacio && vacio) || SelSQL.trimmed().isEmpty()) {
    RefrescarDescripcion();
    emit OnExit();
    return;
  }
  if (LeerEntero(SentenciaExistencia(), 0) == 0) {
    TRegSele sele;
    sele.titulo = SelTitulo;
    sele.sql = S(SelSQL);
    sele.columna_busqueda = S(SelColumnaInicial);
    // Cancelling, an empty result or a result lacking the initial column all leave ValorVacio in
    // the field.
    bool chosen = sele.Seleccionar(window()) && !sele.resultado.IsEmpty();
    QString value = ValorVacio();
    if (chosen) {
      int f = sele.resultado.FieldIndex(S(SelColumnaInicial));
      if (f >= 0)
        value = Q(sele.resultado.Value(static_cast<size_t>(f)).ToText());
    }
    setText(value);
    Formatear();
  }
  RefrescarDescripcion();
  emit OnExit();
}

void TZRCampoSele::MostrarDescripcion(const QString& text) {
  descripcion_ = text;
  if (auto* label = qobject_cast<QLabel*>(SelEtiqueta))
    label->setText(text);
  else if (auto* edit = qobject_cast<QLineEdit*>(SelEtiqueta))
    edit->setText(text);
}

void TZRCampoSele::RefrescarDescripcion() { MostrarLectura(LeerDescripcion()); }

std::optional<TZRCampoSele::Lectura> TZRCampoSele::LeerDescripcion() const {
  if (SelSQL.trimmed().isEmpty())
    return std::nullopt;
  // An empty field, or the accepted empty value, has no description and queries nothing.
  if (text().isEmpty() || (SelCampoVacio && text() == ValorVacio()))
    return Lectura{.vacia = true, .encontrada = false, .descripcion = {}};
  if (SelColumnaDescripcion.isEmpty())
    return std::nullopt;
  // The filter column is the initial column, or the key column when no initial column is set.
  std::string columna = S(SelColumnaInicial.isEmpty() ? SelCampoPrincipal : SelColumnaInicial);
  Lectura lectura;
  try {
    auto rows = AbrirConsulta(SentenciaDescripcion(S(SelSQL), columna, ValorSQL()));
    // Only exactly one row counts as found; zero or several rows leave encontrada false and the
    // description empty.
    if (rows->RecordCount() == 1) {
      lectura.descripcion = Q(rows->Value(S(SelColumnaDescripcion)).ToText());
      lectura.encontrada = true;
    }
  } catch (const std::exception&) {
    // No description can be read: the field shows none.
  }
  return lectura;
}

void TZRCampoSele::MostrarLectura(const std::optional<Lectura>& lectura) {
  if (!lectura)
    return;
  if (lectura->vacia) {
    MostrarDescripcion({});
    emit OnSetTextEvent(this, {}, {});
    return;
  }
  MostrarDescripcion(lectura->descripcion);
  // A code that was not found clears the shown description but announces nothing.
  if (lectura->encontrada)
    emit OnSetTextEvent(this, text(), lectura->descripcion);
}

}  // namespace mg::gui
