// The statements receipt posting builds its balances on, whole as the system writes them, run on
// the ERP's own column types: the open balance of a due date (without and with the document
// types' sign) and the treasury account balances moved by a receipt's lines.
#include <gtest/gtest.h>

#include "common/db/tsql/session.h"
#include "common/db/tsql/test_support.h"

namespace mg::tsql {
namespace {

using testing::Database;
using testing::Rows;
using testing::TempFolder;

// Every case reads these rows. Three applications fall on the first invoice's first due date:
// 12.25 (written with a time part), 4 under NDB, and 1 under ZZZ, a type with no gva15 row.
// Receipt X0000300000012 has four lines over accounts 10, 1, 2 and 1. Receipt X0000300000013 and
// the FAC voucher use the same accounts, and the filters must leave them out.
constexpr const char* kSchema = R"sql(
create table gva12 (id_gva12 int identity(1,1) primary key, t_comp varchar(3) not null,
  n_comp varchar(14) not null, cod_client varchar(6) null default '', fecha_emis datetime null)
create table gva46 (t_comp varchar(3) not null, n_comp varchar(14) not null,
  fecha_vto datetime not null, estado_vto varchar(3) null default 'PEN',
  importe_vt decimal(18,4) null default 0)
create table gva07 (t_comp varchar(3) not null, n_comp varchar(14) not null,
  fecha_vto datetime not null, t_comp_can varchar(3) not null, n_comp_can varchar(14) not null,
  import_can decimal(18,4) null default 0)
create table gva15 (ident_comp varchar(3) not null primary key, tipo_comp varchar(1) not null
  default 'C')
create table sba01 (cod_cta int not null primary key, saldo_a_mo decimal(18,4) null default 0,
  saldo_a_un decimal(18,4) null default 0, saldo_act decimal(18,4) null default 0)
create table sba05 (cod_comp varchar(3) not null, n_comp varchar(14) not null,
  cod_cta int null default 0, d_h varchar(1) null default 'D', monto decimal(18,4) null default 0,
  unidades decimal(18,4) null default 0)
GO
insert into gva12 (t_comp, n_comp, cod_client, fecha_emis) values ('FAC', 'A0000300000001', '000001', '20240110')
insert into gva12 (t_comp, n_comp, cod_client, fecha_emis) values ('FAC', 'A0000300000002', '000002', '20240111')
insert into gva46 values ('FAC', 'A0000300000001', '20240131', 'PEN', 60)
insert into gva46 values ('FAC', 'A0000300000001', '20240229', 'PEN', 70)
insert into gva46 values ('FAC', 'A0000300000001', '20240331', 'PAG', 30)
insert into gva46 values ('FAC', 'A0000300000002', '20240131', 'PEN', 45.5)
insert into gva07 values ('FAC', 'A0000300000001', '20240131 00:00:00', 'REC', 'X0000300000010', 12.25)
insert into gva07 values ('FAC', 'A0000300000001', '20240131', 'NDB', 'A0000300000009', 4)
insert into gva07 values ('FAC', 'A0000300000001', '20240131', 'ZZZ', 'Z0000300000001', 1)
insert into gva07 values ('FAC', 'A0000300000001', '20240229', 'REC', 'X0000300000011', 70)
insert into gva15 values ('REC', 'C')
insert into gva15 values ('NDB', 'D')
insert into sba01 values (1, 100, 100, 100)
insert into sba01 values (2, 0, 0, 0)
insert into sba01 values (10, 0, 0, 0)
insert into sba05 values ('REC', 'X0000300000012', 10, 'H', 100, 100)
insert into sba05 values ('REC', 'X0000300000012', 1, 'D', 80, 80)
insert into sba05 values ('REC', 'X0000300000012', 2, 'D', 20, 19.5)
insert into sba05 values ('REC', 'X0000300000012', 1, 'H', 0.25, 0.5)
insert into sba05 values ('REC', 'X0000300000013', 1, 'D', 1000, 1000)
insert into sba05 values ('FAC', 'X0000300000012', 2, 'D', 7, 7)
)sql";

// One statement and the rows it must return, each row written as its columns joined by "|".
struct Case {
  const char* name;
  std::string query;
  Rows expected;
};

// gtest builds a new fixture for each TEST_F, so each test gets its own database, and the update
// in one test cannot change the balances another test reads.
class ReceiptStatementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<Database>(folder_.path(), "empresa");
    db_->Query(kSchema);
  }
  // Runs every case even after one fails. SCOPED_TRACE tags a failure with the case name, and a
  // TsqlError becomes a failure instead of ending the test.
  void Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      try {
        EXPECT_EQ(db_->Query(c.query), c.expected);
      } catch (const TsqlError& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }

  // db_ is built from folder_.path(). Members are destroyed in reverse order of declaration, so
  // db_ goes before the folder it lives in.
  TempFolder folder_;
  std::unique_ptr<Database> db_;
};

// The pending due date a device names, with what was applied to it so far (every application
// counts as a payment).
std::string PendingDueDate(const std::string& customer, const std::string& n_comp,
                           const std::string& due) {
  // The derived table imp groups all of gva07 and is tied to the outer row only by ON equalities.
  // gva46.n_comp and gva46.fecha_vto are fixed in the WHERE clause; gva46.t_comp is fixed only
  // through the inner join with gva12. The customer and voucher values are pasted into the text as
  // literals.
  return " select gva12.cod_client, gva12.fecha_emis, gva46.fecha_vto, gva46.t_comp, "
         "gva46.n_comp, gva46.importe_vt, imputacion = IsNull(imp.imputacion,0), saldo = "
         "gva46.importe_vt - IsNull(imp.imputacion,0) from gva46  inner join gva12 on gva12.t_comp "
         "= gva46.t_comp and gva12.n_comp = gva46.n_comp  left join (   select t_comp, n_comp, "
         "fecha_vto, sum( import_can ) as imputacion   from gva07   group by t_comp, n_comp, "
         "fecha_vto) as imp on imp.t_comp = gva46.t_comp and imp.n_comp = gva46.n_comp and "
         "imp.fecha_vto = gva46.fecha_vto where gva46.estado_vto = 'PEN'  and gva46.importe_vt > 0 "
         " and gva12.cod_client = '" +
         customer + "'  and gva12.t_comp = 'FAC'  and gva12.n_comp = '" + n_comp +
         "'  and gva46.fecha_vto = '" + due + "'";
}

// The open balance after a receipt's applications: credits (and unknown types) lower it,
// debit-type cancellations raise it.
std::string SignedBalance(const std::string& n_comp, const std::string& due) {
  // For the first due date: REC is type C and adds 12.25, NDB is D and subtracts 4, and ZZZ has no
  // gva15 row, so IsNull makes it C and it adds 1. That gives 9.25, and 60 - 9.25 = 50.75.
  return " select SALDO = gva46.importe_vt - IsNull(IMP.imputacion,0) from gva46  left join (   "
         "select t_comp, n_comp, fecha_vto, sum( case when IsNull(gva15.tipo_comp,'C') = 'C' then "
         "import_can else import_can * (-1) end ) as imputacion   from gva07    left join gva15 on "
         "gva15.ident_comp = gva07.t_comp_can   group by t_comp, n_comp, fecha_vto ) as IMP on "
         "IMP.t_comp = gva46.t_comp and IMP.n_comp = gva46.n_comp and IMP.fecha_vto = "
         "gva46.fecha_vto where gva46.t_comp = 'FAC'  and gva46.n_comp = '" +
         n_comp + "'  and gva46.fecha_vto = '" + due + "'";
}

// Worked numbers for the first case: 60 - (12.25 + 4 + 1) = 42.75. The application stored with
// "00:00:00" still matches the date-only literal. The PAG due date fails estado_vto, the second
// customer does not own the first invoice, and a due date with no gva46 row returns nothing.
TEST_F(ReceiptStatementsTest, ReadsTheOpenBalanceOfADueDate) {
  Run({
      {"applied amounts of every type add up on a date-only literal",
       PendingDueDate("000001", "A0000300000001", "20240131"),
       {"000001|20240110 00:00:00|20240131 00:00:00|FAC|A0000300000001|60|17.25|42.75"}},
      {"fully applied, still pending",
       PendingDueDate("000001", "A0000300000001", "20240229"),
       {"000001|20240110 00:00:00|20240229 00:00:00|FAC|A0000300000001|70|70|0"}},
      {"nothing applied",
       PendingDueDate("000002", "A0000300000002", "20240131"),
       {"000002|20240111 00:00:00|20240131 00:00:00|FAC|A0000300000002|45.5|0|45.5"}},
      {"paid due date", PendingDueDate("000001", "A0000300000001", "20240331"), {}},
      {"another customer's invoice", PendingDueDate("000002", "A0000300000001", "20240131"), {}},
      {"no such due date", PendingDueDate("000001", "A0000300000001", "20240201"), {}},
      {"debit cancellations raise the balance, unknown types lower it",
       SignedBalance("A0000300000001", "20240131"),
       {"50.75"}},
      {"signed balance of a fully paid due date",
       SignedBalance("A0000300000001", "20240229"),
       {"0"}},
      {"signed balance without applications",
       SignedBalance("A0000300000002", "20240131"),
       {"45.5"}},
  });
}

// The derived table takes the name sba05, the same as the table it groups. Its WHERE equalities
// therefore apply to the grouped rows, and each account row is moved once by the net of its lines.
TEST_F(ReceiptStatementsTest, MovesTheTreasuryBalancesOfOneReceipt) {
  // Account 1: debit 80 minus credit 0.25 gives 79.75, so 100 becomes 179.75; units 80 - 0.5 give
  // 179.5. Account 2 gains 20 and 19.5. Account 10 has only a credit of 100, so it ends at -100.
  // saldo_act moves by the amount, not the units.
  db_->Query(
      " update sba01 set sba01.saldo_a_mo = sba01.saldo_a_mo + sba05.total_monto,  "
      "sba01.saldo_a_un = sba01.saldo_a_un + sba05.total_unidades,  sba01.saldo_act = "
      "sba01.saldo_act +  sba05.total_monto from sba01  inner join (   select cod_comp, n_comp, "
      "cod_cta,     total_monto = sum(monto * case when d_h = 'H' then -1 else 1 end),    "
      "total_unidades = sum(unidades * case when d_h = 'H' then -1 else 1 end)   from sba05 group "
      "by cod_comp, n_comp, cod_cta) as sba05 on sba05.cod_cta = sba01.cod_cta where "
      "sba05.cod_comp = 'REC'  and sba05.n_comp = 'X0000300000012'");
  // Account 1 nets its debit and credit lines; amounts and units move apart; another receipt's
  // and another voucher type's lines leave the balances alone.
  EXPECT_EQ(db_->Query("select cod_cta, saldo_a_mo, saldo_a_un, saldo_act from sba01 order by 1"),
            (Rows{"1|179.75|179.5|179.75", "2|20|19.5|20", "10|-100|-100|-100"}));
}

}  // namespace
}  // namespace mg::tsql
