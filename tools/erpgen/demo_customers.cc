// Customers of the demo company: shops and consumers across zones and VAT conditions, each with
// its main delivery address, and gross income perceptions for the registered ones in Buenos
// Aires and the capital.

#include <cstdio>
#include <string>

#include "tools/erpgen/demo_names.h"
#include "tools/erpgen/generation.h"
#include "tools/erpgen/sql_text.h"

namespace mg::erpgen::detail {

namespace {

// The customer without a tax number (besides the occasional customer).
constexpr int kCustomerWithoutCuit = 3;

// Zero-padded to width; wider values are not cut: Digits(42, 6) gives "000042", but
// Digits(1234567, 6) gives "1234567".
std::string Digits(int64_t value, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
  return buffer;
}

// A tax number "PP-NNNNNNNN-D" with its check digit; the body comes from the customer number so
// no two customers share one.
std::string Cuit(int prefix, int number) {
  // The offset keeps the second field at eight digits (10,000,000 to 99,999,998).
  const std::string body =
      Digits(prefix, 2) + Digits(10'000'000 + (int64_t(number) * 7919) % 89'999'999, 8);
  // Example: prefix 30, number 1 gives body "3010007919", whose weighted sum is 110, so 110 % 11 =
  // 0 makes check 11, which becomes 0: "30-10007919-0".
  static constexpr int kWeights[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
  int sum = 0;
  for (int i = 0; i < 10; ++i)
    sum += (body[i] - '0') * kWeights[i];
  int check = 11 - sum % 11;
  if (check == 11)
    check = 0;
  if (check == 10)
    check = 9;
  return body.substr(0, 2) + "-" + body.substr(2, 8) + "-" + std::to_string(check);
}

// iva_l 'S' splits on iva_d (1 for 'S', 2 otherwise); each other known letter has its own id, and
// any unknown letter gives 7.
int CategoryId(char iva_l, char iva_d) {
  switch (iva_l) {
    case 'S':
      return iva_d == 'S' ? 1 : 2;
    case 'N':
      return 3;
    case 'I':
      return 4;
    case 'E':
      return 5;
    case 'M':
      return 6;
    default:
      return 7;
  }
}

// 2 % get "05", then 10 % of the rest get "04"; otherwise zones 1 and 2 map to "01", 3 and 4 to
// "02", and 5 to "03" (index 0 is never used, since zones run from 1 to 5).
std::string SellerOfZone(Random& random, int zone) {
  if (random.Percent(2))
    return "05";
  if (random.Percent(10))
    return "04";
  static constexpr const char* kByZone[] = {"01", "01", "01", "02", "02", "03"};
  return kByZone[zone];
}

struct CustomerText {
  std::string name, trade_name, cuit, email;
  // Stays 80 unless Texts sets 96 for consumers or 99 for the customer without a number.
  int doc_type = 80;
};

// Consumes the generator in the same pattern for every customer, so a customer's texts depend only
// on the draws before it.
CustomerText Texts(Random& random, const Customer& c, int number) {
  CustomerText t;
  const std::string_view surname = random.Pick(Surnames());
  const std::string_view given = random.Pick(GivenNames());
  // Consumers ('S' with 'N') get a person's name and an eight-digit document: 20,000,000 + (number
  // × 7919) % 25,000,000.
  if (c.iva_l == 'S' && c.iva_d == 'N') {
    t.name = std::string(surname) + ", " + std::string(given);
    t.trade_name = t.name;
    t.doc_type = 96;
    t.cuit = Digits(20'000'000 + (int64_t(number) * 7919) % 25'000'000, 8);
  } else {
    t.trade_name =
        std::string(random.Pick(ShopKinds())) + " " + std::string(random.Pick(ShopNames()));
    // 'M' customers get a person's name with prefix 20 or 27; the rest get a company name ending
    // in S.R.L. or S.A., with prefix 30.
    t.name = c.iva_l == 'M' ? std::string(surname) + " " + std::string(given)
                            : t.trade_name + (random.Percent(50) ? " S.R.L." : " S.A.");
    t.cuit = Cuit(c.iva_l == 'M' ? (random.Percent(50) ? 20 : 27) : 30, number);
  }
  // The number is cleared after all draws, so the random sequence matches that of any other
  // customer.
  if (number == kCustomerWithoutCuit) {
    t.cuit.clear();
    t.doc_type = 99;
  }
  t.email = "cliente" + Digits(number, 6) + "@correo.com.ar";
  return t;
}

}  // namespace

void GenerateCustomers(Generation& gen) {
  Random& r = gen.random;
  BulkInsert addresses(
      gen.conn, "direccion_entrega",
      "id_direccion_entrega, id_gva14, cod_cliente, cod_direccion_entrega, direccion, "
      "cod_provincia, localidad, codigo_postal, habitual, habilitado");
  BulkInsert perceptions(gen.conn, "gva144",
                         "id_direccion_entrega, cod_client, id_percepcion_ventas, "
                         "id_percepcion_ventas_alicuota, cod_alicuo");
  for (int n = 1; n <= gen.options.customers; ++n) {
    Customer c;
    c.code = Digits(n, 6);
    c.id = n;
    // Draws from 0 to 99 split as 40 % 'S'/'S', 25 % 'S'/'N', 25 % 'M', 6 % 'E' and 4 % 'N'.
    const int kind = int(r.Below(100));
    if (kind < 40)
      c.iva_l = 'S', c.iva_d = 'S';
    else if (kind < 65)
      c.iva_l = 'S', c.iva_d = 'N';
    else if (kind < 90)
      c.iva_l = 'M', c.iva_d = 'N';
    else if (kind < 96)
      c.iva_l = 'E', c.iva_d = 'N';
    else
      c.iva_l = 'N', c.iva_d = 'N';
    const Locality& place = r.Pick(Localities());
    c.province = std::string(place.province);
    c.locality = CutText(place.name, 20);
    c.postal_code = std::string(place.postal_code);
    c.street =
        CutText(std::string(r.Pick(Streets())) + " " + std::to_string(r.Between(100, 4999)), 30);
    // Zones 1 to 5 are written as "01" to "05".
    const int zone = int(r.Between(1, 5));
    c.zone = "0" + std::to_string(zone);
    c.seller = SellerOfZone(r, zone);
    const int condition = int(r.Below(100));
    // Sale conditions 1 to 4 take 30, 40, 15 and 15 %; price lists 1 to 3 take 60, 25 and 15 %.
    c.sale_condition = condition < 30 ? 1 : condition < 70 ? 2 : condition < 85 ? 3 : 4;
    const int list = int(r.Below(100));
    c.price_list = list < 60 ? 1 : list < 85 ? 2 : 3;
    c.enabled = !r.Percent(3);
    gen.customers.push_back(c);
    // The address id and id_gva14 are both n, matching the id that WriteCustomers gives the
    // customer.
    addresses.Add({std::to_string(n), std::to_string(n), Quote(c.code), "'PRINCIPAL'",
                   Quote(c.street), Quote(c.province), Quote(c.locality), Quote(c.postal_code),
                   "'S'", "'S'"});
    // Only 'S'/'S' customers in provinces "01" or "00" get a perception; "01" uses 1 and "00" uses
    // 2.
    if (c.iva_l == 'S' && c.iva_d == 'S' && (c.province == "01" || c.province == "00")) {
      const bool buenos_aires = c.province == "01";
      perceptions.Add({std::to_string(n), Quote(c.code), buenos_aires ? "1" : "2",
                       buenos_aires ? "1" : "2", "1"});
    }
  }
  // Only the addresses and perceptions are written here; the customer rows wait for
  // WriteCustomers.
  addresses.Flush();
  perceptions.Flush();
}

void WriteCustomers(Generation& gen) {
  // A separate generator derived from the seed, so the text draws leave gen.random untouched and
  // the names stay the same whatever the other generators draw.
  Random texts_random(gen.options.seed ^ 0xC0FFEEULL);
  BulkInsert rows(
      gen.conn, "gva14",
      "id_gva14, cod_client, razon_soci, nom_com, domicilio, dir_com, localidad, c_postal, "
      "cod_provin, cod_zona, cod_vended, cod_transp, cond_vta, nro_lista, porc_desc, cuit, "
      "tipo_doc, iva_l, iva_d, ii_l, e_mail, telefono_1, observacio, fecha_alta, fecha_modi, "
      "fecha_inha, saldo_cc, cupo_credi, id_categoria_iva, ca_dias_ctacte, cod_gva05, "
      "cod_gva18, cod_gva23");
  const DateTime today = gen.options.today;
  const DateTime empty_date = *DateTime::FromDate(1800, 1, 1);
  for (const Customer& c : gen.customers) {
    Random& r = texts_random;
    const CustomerText t = Texts(r, c, c.id);
    const std::string phone =
        "(011) 4" + Digits(r.Between(100, 999), 3) + "-" + Digits(r.Below(10000), 4);
    const int discount = r.Percent(15) ? (r.Percent(50) ? 5 : 10) : 0;
    // Customers with iva_d 'S', or with iva_l 'M', get 2 to 20 times 10,000,000 cents of credit;
    // all others get 0.
    const int64_t credit = c.iva_d == 'S' || c.iva_l == 'M' ? r.Between(2, 20) * 10'000'000 : 0;
    const DateTime since = today.AddDays(-r.Between(30, 2000));
    // Disabled customers get a date 1 to 300 days back; enabled ones get the empty date.
    const DateTime disabled = c.enabled ? empty_date : today.AddDays(-r.Between(1, 300));
    rows.Add({std::to_string(c.id),
              Quote(c.code),
              Quote(CutText(t.name, 60)),
              Quote(CutText(t.trade_name, 60)),
              Quote(c.street),
              Quote(c.street),
              Quote(c.locality),
              Quote(c.postal_code),
              Quote(c.province),
              Quote(c.zone),
              Quote(c.seller),
              r.Percent(80) ? "'01'" : "'02'",
              std::to_string(c.sale_condition),
              std::to_string(c.price_list),
              std::to_string(discount),
              Quote(t.cuit),
              std::to_string(t.doc_type),
              std::string("'") + c.iva_l + "'",
              std::string("'") + c.iva_d + "'",
              "'N'",
              Quote(t.email),
              Quote(phone),
              "''",
              DateLiteral(since),
              DateLiteral(since),
              DateLiteral(disabled),
              Cents(c.balance_cents),
              Cents(credit),
              std::to_string(CategoryId(c.iva_l, c.iva_d)),
              r.Percent(30) ? "60" : "30",
              Quote(c.zone),
              Quote(c.province),
              Quote(c.seller)});
  }
  // The occasional customer: a walk-in consumer whose data comes with each document.
  const int id = int(gen.customers.size()) + 1;
  // The occasional customer takes the id one past the last generated customer, with code "000000".
  rows.Add({std::to_string(id),
            "'000000'",
            "'Cliente ocasional'",
            "'Cliente ocasional'",
            "''",
            "''",
            "''",
            "''",
            "'00'",
            "'01'",
            "''",
            "'01'",
            "1",
            "1",
            "0",
            "''",
            "96",
            "'S'",
            "'N'",
            "'N'",
            "''",
            "''",
            "''",
            DateLiteral(today),
            DateLiteral(today),
            DateLiteral(empty_date),
            "0",
            "0",
            "2",
            "0",
            "'01'",
            "'00'",
            "''"});
  rows.Flush();
  // The count includes the occasional customer.
  gen.counts.customers = rows.rows();
}

}  // namespace mg::erpgen::detail
