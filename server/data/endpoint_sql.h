#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/data/json_object.h"

namespace mg {

// The statements behind the synchronisation endpoint paths. Every function here is a pure
// function of the server data object (the members GetDatosServidor builds) and the device's
// `usuario`; none touches a database. Statements are built piece by piece, blanks included,
// because the ERP's SQL Server and the device side were tuned against these exact texts.
// `usuario` is always written as a quoted SQL text (quotes doubled). Thread-safe.

// True when `path` is one of the endpoint paths ("/vendedores", "/clientes", ...).
bool IsEndpointPath(std::string_view path);
// Every endpoint path, in the order a device synchronises them.
const std::vector<std::string_view>& EndpointPaths();
// True when the statement of `path` contains the price list text (article or price filter).
bool EndpointUsesPriceLists(std::string_view path);

// Whether the customers' own price lists are part of the price list text: `lista_precio_cliente`
// is 1 or `cliente_vendedor` is "1".
bool NeedsCustomerPriceLists(const JsonObject& datos);
// The customer filters shared by the customer-list query and the customer statement: the seller
// (when `cliente_vendedor` is "1"), enabled customers only (when `inhabilitado` is 0) and the
// seller's zones (when `zonas` is not empty).
std::string CustomerFilters(const JsonObject& datos, std::string_view usuario);
// "select distinct gva14.nro_lista from gva14 where ..." with the customer filters.
std::string CustomerPriceListSql(const JsonObject& datos, std::string_view usuario);

// The price list text L: `lista_precio` when above 0, `listas` when not empty, then the
// customers' lists (given as read; empty ones are left out), joined by ",". Empty when there is
// none.
std::string PriceListText(const JsonObject& datos, const std::vector<std::string>& customer_lists);
// The article filter A over L ("  and ( ( sta11.cod_articu in (...) ) )  or ..."); empty when L
// is empty.
std::string ArticleFilter(std::string_view price_lists);
// The price filter P: the list of L, else `lista_precio` when above 0, else empty.
std::string PriceFilter(const JsonObject& datos, std::string_view price_lists);

// The statement of an endpoint path; empty text for a path that is not an endpoint.
// `price_lists` is L (only read by the paths for which EndpointUsesPriceLists is true).
std::string EndpointStatement(std::string_view path, const JsonObject& datos,
                              std::string_view usuario, std::string_view price_lists);

// The statements of the individual paths that depend on the server data.
std::string CustomerStatement(const JsonObject& datos, std::string_view usuario);
std::string ArticleStatement(const JsonObject& datos, std::string_view price_lists);
std::string SalesProfileStatement(const JsonObject& datos);
std::string SeriesStatement(const JsonObject& datos);

}  // namespace mg
