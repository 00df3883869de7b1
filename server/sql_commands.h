#pragma once

#include <memory>
#include <string>

#include "common/dataset.h"
#include "server/request.h"
#include "server/wire/pages.h"

namespace mg {

// SQL_QUERY: answers "GET_SQL_QUERY", reads the statement (cipher frame), runs it and answers
// "SQL_QUERY_OK" with the XML table, or "SQL_QUERY_ERROR" when it gives no row.
void RunSqlQuery(Request& request);
// SQL_JSON: the statement in `datos`, answered in pages (SendPagedRows).
void RunSqlJson(Request& request);
// SYNC_ENDPOINT: the statement of the endpoint path in `datos` (TZRServerTCP::GetEndpointSql),
// answered in pages like SQL_JSON; an unknown path gives the empty statement, which fails.
void RunSyncEndpoint(Request& request);
// SQL_JSON_TEMP: import mark, then "SQL_JSON_TEMP_CERO", or "SQL_JSON_TEMP_OK", the header and
// one frame of every row followed by CR.
void RunSqlJsonTemp(Request& request);
// SQL_XML_TEMP: import mark, then "SSQL_XML_TEMP_CERO", or "SSQL_XML_TEMP_OK", the header and the
// recordset XML.
void RunSqlXmlTemp(Request& request);

// The paged answer of SQL_JSON and SYNC_ENDPOINT for `sql`: import mark, the statement logged
// ("SQL: ", verbose), the query, the header with Rows4Page 1000, pages of 1000 rows and
// "SQL_JSON_END". The header names the row count before the first row and a forward cursor
// cannot know it, so the statement runs once while the pages are built and compressed, and the
// frames are kept until the header can go (PagedAnswer::SendStored): memory holds the compressed
// answer, never the rows. The pages are compressed on the server's shared pool while this thread
// builds the next ones (PooledPageCompressor). With `device_sql` the statement must be one
// read-only query (see OpenDeviceQuery). Raises as OpenQuery does, before anything of the answer is
// sent; a device that vanishes half-way raises ConnectionLost.
void SendPagedRows(Request& request, const std::string& sql, bool device_sql);

// Runs a query on the request's read-only connection (Request::Queries) for a table answer and
// returns a forward cursor on its rows (one row in memory at a time). A failing statement raises
// db::DbError "Error al ejecutar sentencia sql: " + sql + " - Error: " + message.
std::unique_ptr<RowCursor> OpenQuery(Request& request, const std::string& sql);
// OpenQuery for SQL a device sent: anything but one read-only query is refused like a failing
// statement (RequestFailed) and logged (forced) with the reason; the query runs bounded by the
// device-query timeout.
std::unique_ptr<RowCursor> OpenDeviceQuery(Request& request, const std::string& sql);

// The sink that writes the frames of a table answer: row pages and table texts unlogged, the
// rest logged as every answer frame is.
FrameSink AnswerSink(Request& request);

}  // namespace mg
