#include "server/sql_commands.h"

#include "common/encoding.h"
#include "server/activity_marks.h"
#include "server/data/tzr_server_tcp.h"
#include "server/log_sync.h"
#include "server/sql_guard.h"

namespace mg {

CountedRows OpenQuery(Request& request, const std::string& sql, bool count) {
  TZRConn& company = request.Company();
  CountedRows rows;
  if (count) {
    std::unique_ptr<RowCursor> counting = company.AbrirCursor(sql);
    for (; !counting->Eof(); counting->Next())
      ++rows.count;
  }
  rows.cursor = company.AbrirCursor(sql);
  return rows;
}

CountedRows OpenDeviceQuery(Request& request, const std::string& sql, bool count) {
  SqlVerdict verdict = CheckReadOnlySql(sql);
  if (!verdict.allowed) {
    LogLine("Sentencia SQL rechazada (" + verdict.reason + ") [" + request.envelope().device_id +
                "]: " + sql,
            true);
    throw RequestFailed("sentencia SQL rechazada: " + verdict.reason);
  }
  return OpenQuery(request, sql, count);
}

FrameSink AnswerSink(Request& request) {
  return [&request](std::string_view text, AnswerFrame kind) {
    if (kind == AnswerFrame::kRowPage || kind == AnswerFrame::kRows) {
      request.SendPage(text);
    } else {
      request.Send(text);
    }
  };
}

void SendPagedRows(Request& request, const std::string& sql, bool device_sql) {
  MarkActivity(request, Activity::kImport);
  LogLine("SQL: " + sql, false);
  CountedRows rows = device_sql ? OpenDeviceQuery(request, sql) : OpenQuery(request, sql);
  PagedAnswer answer;
  answer.Send(*rows.cursor, rows.count, AnswerSink(request));
}

void RunSqlJson(Request& request) { SendPagedRows(request, request.envelope().datos, true); }

void RunSyncEndpoint(Request& request) {
  TZRServerTCP data(request.Company(), DefaultLogCallback());
  SendPagedRows(request, data.GetEndpointSql(request.envelope()), false);
}

void RunSqlQuery(Request& request) {
  request.Send("GET_SQL_QUERY");
  // Cipher frame texts are in the device's ANSI code page.
  std::string sql = Cp1252ToUtf8(request.ReadCipherFrame());
  // The XML table counts its rows as it writes them.
  CountedRows rows = OpenDeviceQuery(request, sql, false);
  SendSqlQueryAnswer(*rows.cursor, AnswerSink(request));
}

void RunSqlJsonTemp(Request& request) {
  MarkActivity(request, Activity::kImport);
  CountedRows rows = OpenDeviceQuery(request, request.envelope().datos);
  SendJsonTempAnswer(*rows.cursor, rows.count, AnswerSink(request));
}

void RunSqlXmlTemp(Request& request) {
  MarkActivity(request, Activity::kImport);
  CountedRows rows = OpenDeviceQuery(request, request.envelope().datos);
  SendXmlTempAnswer(*rows.cursor, rows.count, AnswerSink(request));
}

}  // namespace mg
