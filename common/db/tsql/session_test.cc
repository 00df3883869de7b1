// The T-SQL constructs the system's statements use, run on a small schema created through the
// layer itself: each case gives the statement as the system writes it and the rows (or the effect)
// SQL Server would give.
#include "common/db/tsql/session.h"

#include <gtest/gtest.h>

#include "common/datetime.h"
#include "common/db/tsql/test_support.h"

namespace mg::tsql {
namespace {

using testing::Database;
using testing::Rows;
using testing::TempFolder;

// Schema and rows for every case of the fixture, run as one batch. GO separates the CREATE TABLEs
// from the INSERTs that fill them. The values hold edge cases the expectations count on: edita_nro
// and comp_stk written as -1, the dates 19000101 and 18000101 used as "no date", blank and
// three-space comprob, mixed-case and accented text, and numeric text in proximo and ncomp_in_s.
// Changing a row here changes the counts and values expected below.
constexpr const char* kSchema = R"sql(
create table gva43 (id_gva43 int identity(1,1) primary key, talonario int not null,
  comprob varchar(3) not null default '', proximo varchar(20) default '', edita_nro bit default 0,
  fecha_vto datetime null)
create table gva14 (cod_client varchar(6) not null primary key, razon_soci varchar(30) null,
  iva_d char(1) default 'N', iva_l char(1) default 'S', fecha_inha datetime null,
  fecha_alta datetime null, saldo_cc decimal(18,2) default 0, cod_provin varchar(2) default '')
create table gva18 (cod_provin varchar(2) primary key, nombre_pro varchar(30))
create table gva21 (id_gva21 int identity(1,1) primary key, talon_ped int, nro_pedido varchar(14),
  fecha_pedi datetime, total_pedi decimal(18,2), estado int default 1, comp_stk bit,
  fecha_apru datetime, leyenda_2 varchar(60))
create table gva03 (talon_ped int, nro_pedido varchar(14), cant_a_des decimal(18,4),
  cant_a_fac decimal(18,4))
create table gva12 (id_gva12 int identity(1,1) primary key, t_comp varchar(3), n_comp varchar(14),
  ncomp_in_v int)
create table gva07 (t_comp varchar(3), n_comp varchar(14), fecha_vto datetime,
  import_can decimal(18,2), t_comp_can varchar(3), n_comp_can varchar(14), id_gva12_can int)
create table gva46 (t_comp varchar(3), n_comp varchar(14), fecha_vto datetime,
  importe_vt decimal(18,2), estado_vto varchar(3))
create table sta11 (cod_articu varchar(15) primary key, promodesde datetime, promohasta datetime)
create table sba01 (cod_cta int primary key, saldo_a_mo decimal(18,2) default 0)
create table sba05 (cod_comp varchar(3), n_comp varchar(14), cod_cta int, monto decimal(18,2),
  d_h varchar(1))
create table sta14 (tcomp_in_s varchar(2), ncomp_in_s varchar(8))
create table gva45 (t_comp varchar(3), [DESC] varchar(50))
create table gva08 (n_cotiz varchar(14), fecha_adi1 datetime)
create table ZRPm_Device (id varchar(40) primary key, date datetime, date_sys datetime, state int)
GO
insert into gva43 (talonario, comprob, proximo, edita_nro, fecha_vto) values (10, 'PED', '0000001', 1, NULL)
insert into gva43 (talonario, comprob, proximo, edita_nro, fecha_vto) values (20, 'FAC', '0000002', -1, '19000101')
insert into gva43 (talonario, comprob, proximo, edita_nro, fecha_vto) values (30, '', '0000003', 0, '20240131 00:00:00')
insert into gva43 (talonario, comprob, proximo, edita_nro, fecha_vto) values (40, 'REC', '0000004', 1, '18000101 00:00:00')
insert into gva43 (talonario, comprob, proximo, edita_nro, fecha_vto) values (50, '   ', '0000005', 0, '20240130')
insert into gva14 (cod_client, razon_soci, iva_d, iva_l, fecha_inha, fecha_alta, cod_provin)
  values ('000001', 'Camión SA', 'S', 'S', '18000101', '20240131', '01')
insert into gva14 (cod_client, razon_soci, fecha_inha, fecha_alta, cod_provin)
  values ('000002', NULL, '20230101', '20240130 23:59:59', '99')
insert into gva14 (cod_client, razon_soci, fecha_inha) values ('00003A', 'x', '19000101')
insert into gva18 values ('01', 'Buenos Aires')
insert into gva21 (talon_ped, nro_pedido, fecha_pedi, total_pedi, comp_stk, fecha_apru, leyenda_2)
  values (11, 'P1', '20240131 00:00:00', 150.5, -1, 0, 'PEDIDO PDA Nº 7')
insert into gva21 (talon_ped, nro_pedido, fecha_pedi, total_pedi, comp_stk)
  values (12, 'P2', '20240131 00:00:00', 20, 0)
insert into gva03 values (11, 'P1', 0, 0)
insert into gva03 values (11, 'P1', 0, 0)
insert into gva03 values (12, 'P2', 1, 0)
insert into gva12 (t_comp, n_comp) values ('REC', 'X0001')
insert into gva07 (t_comp, n_comp, fecha_vto, import_can, t_comp_can, n_comp_can)
  values ('FAC', 'A1', '20240131', 10, 'REC', 'X0001')
insert into gva46 values ('FAC', 'A1', '20240131 00:00:00', 100, 'PEN')
insert into gva46 values ('FAC', 'A1', '20240229 00:00:00', 50, 'PEN')
insert into sta11 values ('ART1', '20240101', '19000101')
insert into sta11 values ('ART2', '20240201', '20240301')
insert into sta11 values ('ART3', '20231201', '20240130')
insert into sta11 values ('ART4', '20240131', '20240131')
insert into sba01 values (1, 100)
insert into sba05 values ('REC', 'X0001', 1, 30, 'D')
insert into sba05 values ('REC', 'X0001', 1, 5, 'H')
insert into sba05 values ('REC', 'X0002', 1, 1000, 'D')
insert into sta14 values ('FC', '00000012')
insert into sta14 values ('FC', '00000009')
insert into sta14 values ('RE', '00000100')
)sql";

// Makes GETDATE() and column defaults that call getdate() deterministic, so the expected texts can
// spell out the current time.
class FixedClock : public Clock {
 public:
  // Always 2024-01-31 15:30:00.000. Every expected "20240131 15:30:00", the date arithmetic of the
  // "+ and -" case and the D2 to D6 filters are derived from this instant.
  DateTime Now() const override { return *DateTime::FromParts({2024, 1, 31, 15, 30, 0, 0}); }
};

// Each test gets a fresh "empresa" database in its own temporary folder, with kSchema already run
// through the layer. Cases inside one test share that database.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is installed before the database is opened, so every getdate() the session
    // evaluates reads the fixed time.
    SetClockForTesting(&clock_);
    // "empresa" is the database name that three-part names such as [EMPRESA].dbo.x must match to
    // read the main file (case C07).
    db_ = std::make_unique<Database>(folder_.path(), "empresa");
    db_->Query(kSchema);
  }
  void TearDown() override {
    // The database is destroyed while the fixed clock is still installed. Only then is the clock
    // cleared.
    db_.reset();
    SetClockForTesting(nullptr);
  }

  // Declared before db_, so it is destroyed after the database even when TearDown does not run.
  FixedClock clock_;
  // Declared before db_: members are destroyed in reverse order, so the database is closed before
  // its folder goes away.
  TempFolder folder_;
  std::unique_ptr<Database> db_;
};

// One statement of the ERP with the rows SQL Server would return.
struct Case {
  const char* name;
  // Runs on the same database as the query and before it. Its effect stays for the later cases of
  // the same RunCases call, so cases must tolerate what earlier setups wrote.
  const char* setup;  // run first when not null
  const char* query;
  // Each row is its columns joined by '|', with NULL spelled "NULL" (see the
  // NormalisesWrittenValues expectations).
  Rows expected;
};

// Runs the cases in order on one shared database. A TsqlError from the setup or the query is
// recorded as a failure of that case alone, and the loop goes on. When the setup fails, its query
// does not run.
void RunCases(Database& db, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Tags every failure, including the ADD_FAILURE below, with the case name, because all cases
    // share one test.
    SCOPED_TRACE(c.name);
    try {
      if (c.setup)
        db.Query(c.setup);
      EXPECT_EQ(db.Query(c.query), c.expected);
    } catch (const TsqlError& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// The cases depend on one another through shared state. C08 creates v_gva14 and the procedure read
// by the next C08 case. C11 adds client Z00009. C20 adds gva12 rows 2 and 3. C40 adds another
// gva12 row. Reordering or removing a case can change later counts.
TEST_F(SessionTest, RunsTheStatementsOfTheSystemAsSqlServerWould) {
  RunCases(
      *db_,
      {
          {"C01 lock hints",
           nullptr,
           "select proximo from gva43 WITH (UPDLOCK, ROWLOCK, HOLDLOCK, INDEX(IX_0)) where "
           "talonario=10",
           {"0000001"}},
          {"C02 nolock",
           nullptr,
           "select count(*) as TT  from gva12 with (nolock) where t_comp = 'REC'   and n_comp = "
           "'X0001'",
           {"1"}},
          {"C03 top", nullptr, "select top 1 talonario from gva43 order by talonario desc", {"50"}},
          {"C04 alias over an existing column",
           nullptr,
           "select talonario, proximo = 5 from gva43 where talonario = 10",
           {"10|5"}},
          {"C04 bracketed alias of a case",
           nullptr,
           "select talonario, [Edita Numero] = case when edita_nro = 1 then 'S' else 'N' end from "
           "gva43 where talonario in (10, 20, 30) order by 1",
           {"10|S", "20|S", "30|N"}},
          {"C05 brackets",
           nullptr,
           "select count(*) from [GVA43] where comprob = 'PED'  and (Talonario = 10 ) ",
           {"1"}},
          {"C06 reserved word as column",
           "insert into gva45 (  [T_COMP],  [DESC] ) VALUES (  'PED',  'Texto' ) ;",
           "select [desc] from gva45",
           {"Texto"}},
          {"C07 three-part name of the own database",
           nullptr,
           "select count( name ) as Total from [EMPRESA].dbo.sysobjects where lower( name ) = "
           "'zrpm_device'",
           {"1"}},
          {"C08 sysobjects ignores case",
           nullptr,
           "SELECT count(*) as TT FROM sysobjects WHERE name='GVA14' and xtype = 'U'",
           {"1"}},
          {"C08 the catalogue lists tables, views and installed procedures, not its own objects",
           "create view v_gva14 as select cod_client from gva14\nGO\nCREATE PROCEDURE "
           "P_ProviderId_Serializable @tabla varchar(100), @cantidad int AS SELECT 0",
           "select xtype + ' ' + name from sysobjects where name in ('gva14', 'v_gva14', "
           "'P_ProviderId_Serializable') or name like 'mg[_]%' or name like 'sqlite[_]%' order by "
           "1",
           {"P P_ProviderId_Serializable", "U gva14", "V v_gva14"}},
          {"C08 each sys view keeps its kind",
           nullptr,
           "select (select count(*) from sys.tables where name in ('gva14', 'v_gva14')), (select "
           "count(*) from sys.views where name = 'v_gva14'), (select count(*) from "
           "sys.procedures), "
           "(select count(*) from sys.objects where name = 'P_ProviderId_Serializable' and "
           "type_desc = 'SQL_STORED_PROCEDURE'), (select count(*) from information_schema.tables "
           "where table_name in ('gva14', 'v_gva14', 'P_ProviderId_Serializable'))",
           {"1|1|1|1|2"}},
          {"C09 sys.tables and sys.columns",
           nullptr,
           " SELECT count(*) AS TT FROM sys.tables AS t  INNER JOIN sys.columns c ON t.OBJECT_ID = "
           "c.OBJECT_ID WHERE c.name = 'FECHA_VTO'  AND t.name = 'GVA46'",
           {"1"}},
          {"C09 missing column",
           nullptr,
           " SELECT count(*) AS TT FROM sys.tables AS t  INNER JOIN sys.columns c ON t.OBJECT_ID = "
           "c.OBJECT_ID WHERE c.name = 'NO_EXISTE'  AND t.name = 'GVA46'",
           {"0"}},
          {"C10 information_schema.columns",
           nullptr,
           " select character_maximum_length from information_schema.columns where table_name = "
           "'GVA14' "
           "  and column_name = 'RAZON_SOCI'",
           {"30"}},
          {"C11 IsNull",
           nullptr,
           "select IsNull(razon_soci, '-') from gva14 where cod_client = '000002'",
           {"-"}},
          {"C11 IsNull compared with text keeps the text rules",
           "insert into gva14 (cod_client, razon_soci) values ('Z00009', '   ')",
           "select count(*) from gva14 where IsNull(razon_soci, '') <> '' and IsNull(iva_d, 'x') = "
           "'s'",
           {"1"}},
          {"C12 GETDATE", nullptr, "select GetDate()", {"20240131 15:30:00"}},
          {"C13 CAST AS Date", nullptr, "select CAST( GETDATE() AS Date )", {"20240131 00:00:00"}},
          {"+ and - by the values: days on dates, text joined, numeric text counted",
           nullptr,
           "select GETDATE() - 31, CAST(GETDATE() AS date) + (1 + 1), fecha_vto + 1, GETDATE() - "
           "fecha_vto, razon_soci + cod_client, proximo + 1, talonario + proximo from gva43, gva14 "
           "where talonario = 40 and cod_client = '000001'",
           {"20231231 15:30:00|20240202 00:00:00|18000102 00:00:00|21240131 15:30:00|Camión "
            "SA000001|5|44"}},
          {"C14 cast as int", nullptr, "select cast('000058' as int) + 1", {"59"}},
          {"C15 isnumeric",
           nullptr,
           "select isnumeric('12'), isnumeric(' -1.5e3 '), isnumeric('$1,000.50'), "
           "isnumeric('12a'), "
           "isnumeric(''), isnumeric(NULL)",
           {"1|1|1|0|0|0"}},
          {"C16 LIKE class",
           nullptr,
           "select max(cast(cod_client as int)) as TT from GVA14 where cod_client between '000000' "
           "and "
           "'999999'  and isnumeric(cod_client) = 1  and cod_client not like '%[^0-9]%'",
           {"2"}},
          {"C17 COLLATE of another collation",
           nullptr,
           "select count(*) from gva14 where razon_soci = 'CAMION SA' COLLATE MODERN_SPANISH_CI_AI",
           {"1"}},
          {"C18 UPDATE FROM join",
           " update gva07 set ID_GVA12_CAN = gva12.ID_GVA12 from gva07  inner "
           "join gva12 on gva07.t_comp_can = gva12.t_comp and gva07.n_comp_can = gva12.n_comp "
           "where "
           "gva12.t_comp = 'REC'   and gva12.n_comp = 'X0001'",
           "select id_gva12_can from gva07",
           {"1"}},
          {"C18 UPDATE FROM derived table with qualified SET",
           " update sba01 set sba01.saldo_a_mo = "
           "sba01.saldo_a_mo + sba05.total_monto from sba01  inner join (   select cod_comp, "
           "n_comp, "
           "cod_cta,     total_monto = sum(monto * case when d_h = 'H' then -1 else 1 end)   from "
           "sba05 "
           "group by cod_comp, n_comp, cod_cta) as sba05 on sba05.cod_cta = sba01.cod_cta where "
           "sba05.cod_comp = 'REC'  and sba05.n_comp = 'X0001'",
           "select saldo_a_mo from sba01",
           {"125"}},
          {"C18 UPDATE FROM closing delivered orders",
           " update gva21 set gva21.estado = 3 from gva21  "
           "inner join (   select talon_ped, nro_pedido,    cant_a_des = sum(cant_a_des),    "
           "cant_a_fac "
           "= sum(cant_a_fac)   from gva03   group by talon_ped, nro_pedido  ) as det on "
           "det.talon_ped = "
           "gva21.talon_ped and det.nro_pedido = gva21.nro_pedido where gva21.talon_ped = 11  and "
           "gva21.nro_pedido = 'P1'  and det.cant_a_des = 0  and det.cant_a_fac = 0",
           "select nro_pedido, estado from gva21 order by 1",
           {"P1|3", "P2|1"}},
          {"C19 DELETE without FROM",
           "insert into ZRPm_Device (id) values ('dev1'); delete ZRPm_Device "
           "where id = 'dev1'",
           "select count(*) from ZRPm_Device",
           {"0"}},
          {"C20 IDENT_CURRENT inside the insert is the new row's identity",
           "insert into gva12 (  [T_COMP],  [N_COMP],  [NCOMP_IN_V] ) VALUES (  'FAC',  'A0001',  "
           "IDENT_CURRENT('gva12') ) ; insert into gva12 (  [T_COMP],  [N_COMP],  [NCOMP_IN_V] ) "
           "VALUES "
           "(  'FAC',  'A0002',  IDENT_CURRENT('gva12') ) ;",
           "select n_comp, ncomp_in_v, id_gva12, IDENT_CURRENT('gva12') from gva12 where t_comp = "
           "'FAC' "
           "order by 1",
           {"A0001|2|2|3", "A0002|3|3|3"}},
          {"C23 date-time literals stored and compared",
           "insert into ZRPm_Device (id, date, state, date_sys) values ('d1', '20240131 17:05:00', "
           "0 , "
           "'20240131 17:03:00' )",
           "select date, date_sys from ZRPm_Device where id = 'd1' and date > '20240131 17:04:59'",
           {"20240131 17:05:00|20240131 17:03:00"}},
          {"C24 numbers written into date columns",
           "insert into gva08 (n_cotiz, fecha_adi1) values "
           "('C1', 45330)",
           "select fecha_adi1, (select fecha_apru from gva21 where nro_pedido = 'P1') from gva08",
           {"20240210 00:00:00|19000101 00:00:00"}},
          {"C25 -1 into a bit column",
           nullptr,
           "select comp_stk, (select count(*) from gva21 where comp_stk = 1) from gva21 where "
           "nro_pedido = 'P1'",
           {"1|1"}},
          {"C26 text column plus one",
           nullptr,
           " SELECT MAX(NCOMP_IN_S + 1) AS NCOMP_IN_S FROM STA14 WITH (UPDLOCK, ROWLOCK, HOLDLOCK) "
           "WHERE "
           "TCOMP_IN_S = 'FC'",
           {"13"}},
          {"C27 star with an alias item",
           nullptr,
           "select *, categoria = ( case when ( iva_d = 'S' and iva_l = 'S' ) or ( iva_d = 'S' and "
           "iva_l "
           "= 'M' ) then 'A' else 'B' end ) from gva14  where cod_client = '000001'",
           {"000001|Camión SA|S|S|18000101 00:00:00|20240131 00:00:00|0|01|A"}},
          {"C30 blank series type and case",
           nullptr,
           "select talonario from gva43 where comprob in ('', '   ', 'FAC') or comprob = 'rec' "
           "order by 1",
           {"20", "30", "40", "50"}},
          {"C30 DISTINCT agrees with =",
           nullptr,
           "select count(distinct comprob) from gva43",
           {"4"}},
          {"C31 non-ASCII literal",
           nullptr,
           "select count(*) as TT from gva21 where LEYENDA_2 = 'pedido pda Nº 7'",
           {"1"}},
          {"C32 UNION of alias items with ORDER BY",
           nullptr,
           "select talonario, comprob, proximo = 5 from gva43  where comprob = 'PED' union  select "
           "talonario, comprob, proximo = 7 from gva43  where comprob = 'REC' order by talonario",
           {"10|PED|5", "40|REC|7"}},
          {"C36 decimals round on write",
           "insert into gva21 (talon_ped, nro_pedido, total_pedi) values "
           "(13, 'P3', 10.005)",
           "select total_pedi from gva21 where total_pedi = 10.01",
           {"10.01"}},
          {"C40 NULL values",
           "insert into gva12 (  [T_COMP],  [N_COMP],  [NCOMP_IN_V] ) VALUES (  'X',  "
           " NULL ,   NULL  ) ;",
           "select count(*) from gva12 where t_comp = 'X' and n_comp is null",
           {"1"}},
          {"C41 arithmetic and string +",
           "update gva14 set saldo_cc = saldo_cc + 12.5 where cod_client "
           "= '000001'",
           "select saldo_cc, 'Nº ' + cod_client + '.' from gva14 where cod_client = '000001'",
           {"12.5|Nº 000001."}},
      });
}

// The date comparisons the postings rely on, against 'YYYYMMDD' literals and GETDATE().
TEST_F(SessionTest, ComparesDatesAsSqlServerDoes) {
  // Runs on a fresh copy of kSchema, so none of the first test's writes apply. GETDATE() is
  // 2024-01-31 15:30. In D2, ART1 starts 20240101 and its end 19000101 means "no end". ART2 starts
  // after today. ART3 ended 20240130. ART4 starts and ends today, and comparing at date precision
  // keeps it. D6 counts 2 then 1, because 000002's 20240130 23:59:59 is below '20240131'. D9 keeps
  // 10 (NULL), 20 (1900), 30 (today) and 40 (1800), and drops 50 (20240130).
  RunCases(
      *db_,
      {
          {"D1 before 1900 means enabled",
           nullptr,
           "select cod_client, case when fecha_inha < '19000101' then 0 else 1 end from gva14 "
           "where "
           "fecha_inha < '19000101' or cod_client = '00003A' order by 1",
           {"000001|0", "00003A|1"}},
          {"D2 D3 promotion of today, 1900-01-01 as no end",
           nullptr,
           "select cod_articu from sta11 where CAST( GETDATE() AS Date ) >= sta11.promodesde  and "
           "( CAST( "
           "GETDATE() AS Date ) <= sta11.promohasta or sta11.promohasta <= '19000101' ) order by 1",
           {"ART1", "ART4"}},
          {"D4 overdue against GetDate",
           nullptr,
           "select count(*) from gva46 where fecha_vto <= GetDate()",
           {"1"}},
          {"D5 D8 due date balance with a date-only literal",
           nullptr,
           " select SALDO = gva46.importe_vt - IsNull(IMP.imputacion,0) from gva46  left join (   "
           "select "
           "t_comp, n_comp, fecha_vto, sum( import_can ) as imputacion   from gva07   group by "
           "t_comp, "
           "n_comp, fecha_vto ) as IMP on IMP.t_comp = gva46.t_comp and IMP.n_comp = gva46.n_comp "
           "and "
           "IMP.fecha_vto = gva46.fecha_vto where gva46.t_comp = 'FAC'  and gva46.n_comp = 'A1'  "
           "and "
           "gva46.fecha_vto = '20240131'",
           {"90"}},
          {"D6 created on or after the order date",
           nullptr,
           "select (select count(*) from gva14 where fecha_alta >= '20240130'), (select count(*) "
           "from "
           "gva14 where fecha_alta >= '20240131')",
           {"2|1"}},
          {"D7 duplicate order by date-only equality",
           nullptr,
           "select count(*) as TT from gva21 where fecha_pedi = '20240131'  and TALON_PED = 11  "
           "and "
           "total_pedi = 150.5",
           {"1"}},
          {"D9 series not expired, 1900 and NULL as no expiry",
           nullptr,
           "select talonario from gva43 where ( fecha_vto >= '20240131' or fecha_vto is null or "
           "fecha_vto <= '19000101' ) order by 1",
           {"10", "20", "30", "40"}},
          {"GROUP BY dates written in different forms",
           "insert into gva46 values ('FAC', 'A9', "
           "'2024-01-31', 1, 'PEN')",
           "select fecha_vto, count(*) from gva46 group by fecha_vto order by 1",
           {"20240131 00:00:00|2", "20240229 00:00:00|1"}},
      });
}

// What a written value becomes, as the ERP's column types would keep it.
TEST_F(SessionTest, NormalisesWrittenValuesLikeTheColumnTypes) {
  // Table with one column per type whose write rules are checked. Every column but id is nullable,
  // so each write can leave the other columns NULL.
  db_->Query(
      "create table valores (id int identity(1,1) primary key, b bit null, i int null, t tinyint "
      "null, d decimal(5,2) null, f datetime null, s smalldatetime null, c char(3) null, "
      "v varchar(3) null)");
  struct Write {
    // The eight values go into (b, i, t, d, f, s, c, v) in this order.
    const char* values;  // into (b, i, t, d, f, s, c, v)
    // For a successful write, the single row read back. For a refused write, a piece of the error
    // text, matched as a substring.
    const char* stored;  // read back, or the error text
  };
  // The first three writes succeed. b maps -1, 2 and 'true' to 1. i truncates 12.7 to 12 and reads
  // '' as 0. d rounds half away from zero to 2 places (2.675 to 2.68, -2.675 to -2.68).
  // smalldatetime rounds to the minute (29 s down, 30 s up). char(3) pads with blanks, while
  // varchar(3) cuts only trailing blanks. Numbers into dates count days from 19000101 (0, then 1
  // for 19000102). The rest fail. 256 exceeds tinyint. 1000 exceeds decimal(5,2). 20240231 does
  // not exist. 1700 is out of range for datetime, although 1800 is accepted in gva14. 1800 is out
  // of range for smalldatetime. Lengths count characters, so 'ñandú' is truncated to 'ñan'.
  const Write writes[] = {
      {"-1, '12', 255, 2.675, '20240131', '20240131 10:00:29', 'ab', 'xy  '",
       "1|12|255|2.68|20240131 00:00:00|20240131 10:00:00|ab |xy "},
      {"2, 12.7, 0, -2.675, '2024-01-31 10:00:00.5', '20240131 10:00:30', '', ''",
       "1|12|0|-2.68|20240131 10:00:00.500|20240131 10:01:00|   |"},
      {"'true', '', NULL, '1.5', 0, 1, NULL, NULL",
       "1|0|NULL|1.5|19000101 00:00:00|19000102 00:00:00|NULL|NULL"},
      {"'x', 1, 1, 1, NULL, NULL, NULL, NULL",
       "Conversion failed when converting the varchar value 'x' to data type bit."},
      {"0, '12a', 1, 1, NULL, NULL, NULL, NULL",
       "Conversion failed when converting the varchar value '12a' to data type int."},
      {"0, 1, 256, 1, NULL, NULL, NULL, NULL", "Arithmetic overflow error"},
      {"0, 1, 1, 1000, NULL, NULL, NULL, NULL", "Arithmetic overflow error converting numeric"},
      {"0, 1, 1, 'abc', NULL, NULL, NULL, NULL", "Error converting data type varchar to numeric."},
      {"0, 1, 1, 1, '20240231', NULL, NULL, NULL", "Conversion failed when converting date"},
      {"0, 1, 1, 1, '17000101', NULL, NULL, NULL", "out-of-range value"},
      {"0, 1, 1, 1, NULL, '18000101', NULL, NULL", "out-of-range value"},
      {"0, 1, 1, 1, NULL, NULL, 'abcd', NULL",
       "String or binary data would be truncated in table 'dbo.valores', column 'c'. Truncated "
       "value: 'abc'."},
      {"0, 1, 1, 1, NULL, NULL, NULL, 'ñandú'", "column 'v'. Truncated value: 'ñan'."},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.values);
    // Each write starts from an empty table, so the select below sees only the row of this write.
    db_->Query("delete from valores");
    std::string insert =
        std::string("insert into valores (b, i, t, d, f, s, c, v) values (") + w.values + ")";
    // An empty result means the insert ran. Otherwise it holds the message the layer raised.
    std::string error = db_->Error(insert);
    if (error.empty()) {
      EXPECT_EQ(db_->Query("select b, i, t, d, f, s, c, v from valores"), Rows{w.stored});
    } else {
      // Only a substring is required, so the expected texts can omit the parts of the message that
      // vary.
      EXPECT_NE(error.find(w.stored), std::string::npos) << error;
    }
  }
  // Updates are normalised too.
  db_->Query("insert into valores (b) values (0); update valores set b = -1, d = 1.005");
  EXPECT_EQ(db_->Query("select b, d from valores"), Rows{"1|1.01"});

  // A #table follows the same rules, so a bit written as -1 still matches "= 1".
  db_->Query("create table #valores (b bit null, d decimal(5,2) null, f datetime null, c char(3))");
  // Same values as the first write above: -1 to 1, 2.675 to 2.68, a date-only text to midnight,
  // 'ab' to 'ab '.
  db_->Query("insert into #valores values (-1, 2.675, '20240131', 'ab')");
  // Matching f = '20240131' shows that the date-only literal is compared as the stored midnight
  // value.
  EXPECT_EQ(db_->Query("select b, d, f, c from #valores where b = 1 and f = '20240131'"),
            Rows{"1|2.68|20240131 00:00:00|ab "});
  // 2 into a bit gives 1, and -1.005 rounds away from zero to -1.01.
  db_->Query("update #valores set b = 2, d = -1.005");
  EXPECT_EQ(db_->Query("select b, d from #valores"), Rows{"1|-1.01"});
}

// Each statement must fail with SQL Server's message. '000001  ' collides with '000001' because
// trailing blanks are ignored in the comparison. '1234567' exceeds varchar(6). gva43's talonario
// is NOT NULL with no default. comprob 'PED' + 1 fails because it is not numeric text. [otra]
// names no database file in the folder.
TEST_F(SessionTest, EnforcesKeysAndLengthsWithSqlServerMessages) {
  struct Case {
    const char* statement;
    const char* message;
  };
  const Case cases[] = {
      {"insert into gva14 (cod_client) values ('1234567')",
       "String or binary data would be truncated"},
      {"insert into gva14 (cod_client) values ('000001  ')", "Violation of UNIQUE KEY constraint"},
      {"insert into gva18 (cod_provin) values ('01')",
       "Cannot insert duplicate key in object 'dbo.gva18'"},
      {"insert into gva43 (comprob) values ('X')",
       "Cannot insert the value NULL into column 'talonario'"},
      {"select nada from gva14", "Invalid column name 'nada'."},
      {"select [nada] from gva14", "Invalid column name 'nada'."},
      {"select * from no_existe", "Invalid object name 'no_existe'."},
      {"select x.a from gva14", "The multi-part identifier \"x.a\" could not be bound."},
      {"select cast('12a' as int)", "Conversion failed when converting the varchar value '12a'"},
      {"select comprob + 1 from gva43 where talonario = 10",
       "Conversion failed when converting the varchar value 'PED' to data type int."},
      {"create table gva14 (a int)", "There is already an object named 'gva14' in the database."},
      {"select * from [otra].dbo.gva14", "Database 'otra' does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    // The second Error call sits in the streamed message, which gtest evaluates only when the
    // expectation fails, so it serves only to print the full text.
    EXPECT_NE(db_->Error(c.statement).find(c.message), std::string::npos)
        << db_->Error(c.statement);
  }
}

// The declared types the backend maps to field kinds.
TEST_F(SessionTest, DeclaresTheColumnTypesOfTheStorageContract) {
  // fecha_vto is datetime, edita_nro bit, proximo varchar(20), talonario int, and id_gva43 the
  // identity primary key.
  const char* query = "select fecha_vto, edita_nro, proximo, talonario, id_gva43 from gva43";
  // The identity primary key reports INTEGER rather than its declared INT, and datetime reports
  // "DATETIME TEXT".
  const char* expected[] = {"DATETIME TEXT", "BIT", "VARCHAR(20)", "INT", "INTEGER"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(db_->DeclaredType(query, i), expected[i]);
  EXPECT_EQ(db_->DeclaredType("select saldo_cc from gva14", 0), "DECIMAL(18,2)");
}

// A script as the schema update runs it: header comment, SET options, GO, IF NOT EXISTS with
// BEGIN ... END, ALTER TABLE ADD and a view; running it twice changes nothing.
TEST_F(SessionTest, RunsSchemaScriptsAgain) {
  // The first run creates ZRPm_Param with its row, adds firma and copias, and creates the view. On
  // the second run IF NOT EXISTS and COL_LENGTH skip the create, the insert and the alter, and
  // OBJECT_ID drops the view before it is created again. The script must therefore run twice
  // without error and leave the same single row.
  const char* script = R"sql(/* SCRIPT COMPLETO */
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO
-- parameters of the server
IF NOT EXISTS (SELECT * FROM sysobjects WHERE name = 'ZRPm_Param' AND xtype = 'U')
BEGIN
  CREATE TABLE [dbo].[ZRPm_Param] (
    [id] [int] NOT NULL,
    [version] [varchar](10) NULL,
    [puerto_tcp] [int] NOT NULL CONSTRAINT [DF_ZRPm_Param_puerto] DEFAULT ((5000)),
    [lista_precio_cliente] [bit] NULL,
    CONSTRAINT [PK_ZRPm_Param] PRIMARY KEY CLUSTERED ([id] ASC) WITH (PAD_INDEX = OFF) ON [PRIMARY]
  ) ON [PRIMARY]
  INSERT INTO ZRPm_Param (id) VALUES (1)
END
GO
IF COL_LENGTH('ZRPm_Param', 'firma') IS NULL
  ALTER TABLE ZRPm_Param ADD firma bit NULL DEFAULT 0, copias int NOT NULL DEFAULT 1
GO
IF OBJECT_ID('dbo.v_param', 'V') IS NOT NULL DROP VIEW dbo.v_param
GO
CREATE VIEW [dbo].[v_param] AS SELECT TOP 100 PERCENT id, puerto_tcp, firma, copias FROM ZRPm_Param ORDER BY id
GO
)sql";
  db_->Query(script);
  db_->Query(script);
  // puerto_tcp gets its constraint default 5000. firma, added nullable with DEFAULT 0, stays NULL
  // on the row that already existed. copias, added NOT NULL with DEFAULT 1, gets 1 on that row.
  EXPECT_EQ(db_->Query("select * from v_param"), Rows{"1|5000|NULL|1"});
  // The bit columns added by the script, including firma from ALTER TABLE ADD, also map -1 to 1.
  db_->Query("update ZRPm_Param set  [lista_precio_cliente] = -1, [firma] = -1 where  [id] = 1 ;");
  EXPECT_EQ(db_->Query("select lista_precio_cliente, firma from ZRPm_Param"), Rows{"1|1"});
}

// ALTER COLUMN and defaults added later, which SQLite has no statement for.
TEST_F(SessionTest, AltersColumnsOfExistingTables) {
  // Row 2 holds NULLs, so making nombre NOT NULL must be refused. Row 1's cant 7 is what the later
  // type change must keep.
  db_->Query(
      "create table zr (id int not null primary key, nombre varchar(5) null, cant int null)\n"
      "insert into zr values (1, 'abc', 7)\n"
      "insert into zr values (2, NULL, NULL)");
  // Reads nombre's declared length and nullability from the catalogue. Each refused ALTER is
  // checked against it to prove the definition did not change.
  auto length = [&] {
    return db_->Query(
        "select character_maximum_length, is_nullable from information_schema.columns "
        "where table_name = 'zr' and column_name = 'nombre'");
  };
  // Widens nombre from varchar(5) to 10. The insert below of a 10-character value depends on it.
  db_->Query("alter table zr alter column nombre varchar(10) null");
  EXPECT_EQ(length(), Rows{"10|YES"});
  db_->Query("insert into zr (id, nombre) values (3, 'abcdefghij')");

  struct Refused {
    const char* statement;
    const char* message;
  };
  // The varchar(4) is refused because row 3 holds 'abcdefghij' (10 characters). NOT NULL is
  // refused because row 2's nombre is NULL. Changing id is refused because it is the primary key.
  // nada is no column of zr.
  const Refused refused[] = {
      {"alter table zr alter column nombre varchar(4)", "String or binary data would be truncated"},
      {"alter table zr alter column nombre varchar(10) not null", "Cannot insert the value NULL"},
      {"alter table zr alter column id bigint", "failed because one or more objects access"},
      {"alter table zr alter column nada int", "Invalid column name 'nada'."},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.statement);
    EXPECT_NE(db_->Error(r.statement).find(r.message), std::string::npos)
        << db_->Error(r.statement);
    EXPECT_EQ(length(), Rows{"10|YES"});  // nothing changed
  }

  // A type change stores the existing values again under the new type.
  db_->Query("alter table zr alter column cant char(3)");
  // cant, now char(3), holds 7 stored again as '7  ', so + '|' joins text and gives "7  |" rather
  // than adding numbers.
  EXPECT_EQ(db_->Query("select cant + '|' from zr where id = 1"), Rows{"7  |"});

  // Defaults added afterwards apply to new rows only.
  db_->Query(
      "alter table zr add constraint DF_zr_cant default ('x') for cant\n"
      "alter table zr add alta datetime null default getdate()\n"
      "insert into zr (id) values (4)");
  // Row 1 existed before both defaults: it keeps '7  ', and its new nullable alta stays NULL. Row
  // 4 gets 'x' padded to char(3) and getdate() at the fixed clock.
  EXPECT_EQ(db_->Query("select id, cant, alta from zr where id in (1, 4) order by id"),
            (Rows{"1|7  |NULL", "4|x  |20240131 15:30:00"}));

  // Inside a transaction that rolls back, the old definition comes back.
  sqlite3_exec(db_->db(), "BEGIN", nullptr, nullptr, nullptr);
  // Run inside a transaction begun directly on the handle, so the rollback below must also undo
  // the catalogue change: length stays 10, not 30.
  db_->Query("alter table zr alter column nombre varchar(30)");
  sqlite3_exec(db_->db(), "ROLLBACK", nullptr, nullptr, nullptr);
  EXPECT_EQ(length(), Rows{"10|YES"});
}

// A batch runs every statement before the last, and only the last one's rows are returned.
TEST_F(SessionTest, RunsEveryStatementOfABatchAndReturnsTheLastRows) {
  EXPECT_EQ(db_->Query("update gva14 set saldo_cc = 1 where cod_client = '000001'\n"
                       "select saldo_cc from gva14 where cod_client = '000001'"),
            Rows{"1"});
  // No client 'zz' exists, so the ELSE branch's BEGIN ... END block runs and gives 'no'.
  EXPECT_EQ(db_->Query("if exists (select 1 from gva14 where cod_client = 'zz') select 'si' "
                       "else begin select 'no' end"),
            Rows{"no"});
  // A batch of SET options alone leaves no statement that returns rows, so Prepare returns
  // nullptr.
  EXPECT_EQ(db_->session().Prepare("SET NOCOUNT ON"), nullptr);
  // The SET after the select does not count as the last statement, so the count of the five gva43
  // rows is what comes back.
  EXPECT_EQ(db_->Query("SET NOCOUNT ON; select count(*) from gva43; SET NOCOUNT OFF"), Rows{"5"});
  // A failing statement stops the batch; the ones before it keep their effect.
  EXPECT_NE(db_->Error("delete from sta14 where tcomp_in_s = 'RE'; select * from no_existe; "
                       "delete from sta14"),
            "");
  // The first delete removed the single 'RE' row and kept its effect. The failing select stopped
  // the batch, so the last delete, which would empty sta14, never ran. 3 - 1 = 2 rows remain.
  EXPECT_EQ(db_->Query("select count(*) from sta14"), Rows{"2"});
}

// Other .db files in the same folder are reached by database name, with case ignored both in the
// name and in the file's name.
TEST_F(SessionTest, ReachesOtherDatabasesOfTheFolderByName) {
  {
    // Created and closed inside this block, so the Diccionario file exists with its table before
    // the main database first names it.
    Database other(folder_.path(), "Diccionario");
    other.Query(
        "create table Empresa (IDEmpresa int primary key, NombreBD varchar(30))\n"
        "insert into Empresa values (1, 'empresa')");
  }
  // [diccionario] in lower case still finds the file opened as "Diccionario", and its sysobjects
  // lists Empresa.
  EXPECT_EQ(db_->Query("select count( name ) as Total from [diccionario].dbo.sysobjects where "
                       "name ='EMPRESA' "),
            Rows{"1"});
  EXPECT_EQ(db_->Query("select e.NombreBD from [DICCIONARIO].dbo.Empresa e"), Rows{"empresa"});
  // Lists the database files of the folder by their own spelling: Diccionario and empresa. tercera
  // does not exist yet.
  EXPECT_EQ(db_->Query("exec sp_oledb_database"), (Rows{"Diccionario", "empresa"}));
  // A database first named inside a transaction cannot be attached then.
  { Database tercera(folder_.path(), "tercera"); }
  // BEGIN goes straight to the handle. Diccionario is already attached from the statements above,
  // so it can still be read inside the transaction.
  sqlite3_exec(db_->db(), "BEGIN", nullptr, nullptr, nullptr);
  EXPECT_EQ(db_->Query("select count(*) from [Diccionario].dbo.Empresa"), Rows{"1"});
  // tercera exists on disk but is first named inside the transaction, so it cannot be attached.
  // The test looks for that phrase in the message.
  EXPECT_NE(db_->Error("select * from [tercera].dbo.sysobjects").find("dentro de una transacción"),
            std::string::npos);
  // Ends the transaction so the fixture's TearDown closes a handle that is not inside a
  // transaction.
  sqlite3_exec(db_->db(), "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace mg::tsql
