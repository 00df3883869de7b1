#include "server/sql_commands.h"

#include "common/encoding.h"
#include "server/activity_marks.h"
#include "server/compression_pool.h"
#include "server/data/tzr_server_tcp.h"
#include "server/log_sync.h"
#include "server/sql_guard.h"

namespace mg {

// Statements a device sends or chooses run on the read-only connection: should a write ever get
// past the guard, the database refuses it.
std::unique_ptr<RowCursor> OpenQuery(Request& request, const std::string& sql) {
  return request.Queries(false).AbrirCursor(sql);
}

std::unique_ptr<RowCursor> OpenDeviceQuery(Request& request, const std::string& sql) {
  SqlVerdict verdict = CheckReadOnlySql(sql);
  if (!verdict.allowed) {
    LogLine("Sentencia SQL rechazada (" + verdict.reason + ") [" + request.envelope().device_id +
                "]: " + sql,
            true);
    throw RequestFailed("sentencia SQL rechazada: " + verdict.reason);
  }
  return request.Queries(true).AbrirCursor(sql);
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
  std::unique_ptr<RowCursor> rows =
      device_sql ? OpenDeviceQuery(request, sql) : OpenQuery(request, sql);
  PagedAnswer answer;
  PooledPageCompressor compressor(SharedCompressionPool(), request.FrameCompressor());
  answer.SendStored(*rows, compressor, AnswerSink(request),
                    [&request](std::string_view frame) { request.SendEncoded(frame); });
}

void RunSqlJson(Request& request) { SendPagedRows(request, request.envelope().datos, true); }

void RunSyncEndpoint(Request& request) {
  TZRServerTCP data(request.Queries(false), DefaultLogCallback());
  SendPagedRows(request, data.GetEndpointSql(request.envelope()), false);
}

void RunSqlQuery(Request& request) {
  request.Send("GET_SQL_QUERY");
  // Cipher frame texts are in the device's ANSI code page.
  std::string sql = Cp1252ToUtf8(request.ReadCipherFrame());
  // The XML table counts its rows as it writes them.
  std::unique_ptr<RowCursor> rows = OpenDeviceQuery(request, sql);
  SendSqlQueryAnswer(*rows, AnswerSink(request));
}

// The TEMP answers build their one rows text before the header, which then names its rows: the
// statement runs once.
void RunSqlJsonTemp(Request& request) {
  MarkActivity(request, Activity::kImport);
  std::unique_ptr<RowCursor> rows = OpenDeviceQuery(request, request.envelope().datos);
  SendJsonTempAnswer(*rows, AnswerSink(request));
}

void RunSqlXmlTemp(Request& request) {
  MarkActivity(request, Activity::kImport);
  std::unique_ptr<RowCursor> rows = OpenDeviceQuery(request, request.envelope().datos);
  SendXmlTempAnswer(*rows, AnswerSink(request));
}

}  // namespace mg
