/*
 * Tests Translate, which turns T-SQL text into SQLite SQL or throws TsqlError. Some tests check
 * that constructs the embedded layer cannot emulate, and plain syntax errors, produce messages
 * containing a given fragment. Others compare whole translated texts, including the copying of
 * grouping-key equalities into derived tables. The last feeds damaged variants of sample
 * statements and only requires a translation or a TsqlError. Every call passes {"empresa"} as
 * options, and the expected outputs treat [empresa] as the main database.
 */
#include <gtest/gtest.h>

#include <random>

#include "common/db/tsql/session.h"

namespace mg::tsql {
namespace {

// Returns the TsqlError message, or "" when the text translates. An empty result fails the later
// find check, since find of a non-empty fragment in "" gives npos. Other exception types are not
// caught and end the test with an error.
std::string ErrorOf(const std::string& tsql) {
  try {
    Translate(tsql, {"empresa"});
  } catch (const TsqlError& e) {
    return e.what();
  }
  return "";
}

// Constructs the embedded database cannot emulate fail with a message naming them, never with a
// statement that would run with another meaning.
TEST(TranslateTest, NamesTheConstructsItCannotTranslate) {
  struct Case {
    const char* tsql;
    const char* message;
  };
  // Messages are matched by fragment, so each entry fixes only the part naming the construct.
  // Examples are the variable in "variables de T-SQL (@cod)" and the procedure name without its
  // dbo prefix.
  const Case cases[] = {
      {"declare @n int", "No soportado en la base embebida: DECLARE"},
      {"select @n = count(*) from gva14", "asignación de variables"},
      {"select * from gva14 where cod_client = @cod", "variables de T-SQL (@cod)"},
      {"select * from gva14 cross apply (select 1 as x) t", "APPLY"},
      {"select top 10 percent * from gva14", "TOP n PERCENT"},
      {"select top 5 with ties * from gva14 order by a", "WITH TIES"},
      {"select cod_client into #t from gva14", "SELECT ... INTO"},
      {"select * from gva14 for xml auto", "FOR XML"},
      {"begin tran", "BEGIN TRAN"},
      {"commit", "COMMIT"},
      {"set rowcount 10", "SET ROWCOUNT"},
      {"while 1 = 1 print 'x'", "WHILE"},
      {"create trigger t on gva14 after insert as select 1", "CREATE TRIGGER"},
      {"create procedure dbo.sp_mio as select 1", "CREATE PROCEDURE sp_mio"},
      {"update gva14 set saldo_cc = 0 from gva14 left join gva12 on gva12.cod_client = "
       "gva14.cod_client",
       "combinación externa"},
      {"update top (1) gva14 set saldo_cc = 0", "UPDATE TOP"},
      {"insert into t exec sp_x", "INSERT ... EXEC"},
      {"select cast(x as sql_variant) from t", "conversión al tipo sql_variant"},
      {"select x collate Klingon from t", "intercalación Klingon"},
      {"select * from sys.indexes", "vista de catálogo sys.indexes"},
      {"alter table gva14 drop constraint DF_x", "ALTER TABLE DROP CONSTRAINT"},
      {"alter table gva14 add alta datetime not null default getdate()", "DEFAULT calculado"},
      {"create table t (a int, b as a + 1)", "columnas calculadas"},
      {"create table t (id int identity(1,2))", "IDENTITY con incremento"},
      {"create table t (x geography)", "tipo de columna geography"},
      {"select a ^ b from t", "operador ^"},
      {"update t set a += 1", "operador +="},
      {"select format(getdate(), 'd') from t", "función FORMAT"},
      {"exec ('select 1')", "EXEC de una cadena"},
      {"exec P_ProviderId_Serializable @tabla = 'GVA14', @cant = 1", "parámetros con nombre"},
      {"exec otra.dbo.P_ProviderId_Serializable 'GVA14', 1", "otra base"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tsql);
    // The streamed ErrorOf runs again only when the check fails, to print the message actually
    // produced.
    EXPECT_NE(ErrorOf(c.tsql).find(c.message), std::string::npos) << ErrorOf(c.tsql);
  }
}

TEST(TranslateTest, ReportsSyntaxErrorsLikeSqlServer) {
  struct Case {
    const char* tsql;
    const char* message;
  };
  // Wording follows SQL Server's own errors, including the quoted token where parsing stopped and
  // the stored-procedure message for an unknown exec.
  const Case cases[] = {
      {"select (1", "Incorrect syntax near"},
      {"if exists (select 1)", "Incorrect syntax near 'IF'"},
      {"begin select 1", "Incorrect syntax near 'BEGIN'"},
      {"else select 1", "Incorrect syntax near 'else'"},
      {"update gva14 where a = 1", "Incorrect syntax near 'where'"},
      {"update gva14 set x.a = 1", "could not be bound"},
      {"exec sp_who", "Could not find stored procedure 'sp_who'."},
      {"frobnicate the table", "Incorrect syntax near 'frobnicate'"},
      {"select convert(varchar(5), f, 112222222222222222) from t", "Incorrect syntax near '1122"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tsql);
    EXPECT_NE(ErrorOf(c.tsql).find(c.message), std::string::npos) << ErrorOf(c.tsql);
  }
}

// The forms whose translated text matters to SQLite's parser.
TEST(TranslateTest, RewritesStructureWithoutChangingMeaning) {
  struct Case {
    const char* tsql;
    const char* sqlite;
  };
  // Expected texts are exact, including the trailing newline of each translation. TOP and
  // OFFSET/FETCH become LIMIT/OFFSET, and a TOP inside a UNION is wrapped in a subquery so its
  // LIMIT stays with its branch. alias = expr becomes AS, [empresa].dbo is dropped while another
  // database stays qualified, hints vanish, !< becomes >=, and limit and offset are quoted. + next
  // to a string literal becomes ||, column arithmetic goes through mg_ functions while 1 + 2
  // stays, and a DELETE with a join becomes a rowid IN subquery.
  const Case cases[] = {
      {"select top 1 a from t order by a", "select a from t order by a LIMIT 1\n"},
      {"select top (2) a from t union select b from u order by 1",
       "SELECT * FROM (select a from t LIMIT (2)) union select b from u order by 1\n"},
      {"select a from t order by a offset 5 rows fetch next 10 rows only",
       "select a from t order by a LIMIT 10 OFFSET 5\n"},
      {"select [x y] = 1, 'z' = 2", "select 1 AS \"x y\", 2 AS \"z\"\n"},
      {"select * from [empresa].dbo.gva14", "select * from gva14\n"},
      {"select * from [otra]..gva14", "select * from \"otra\".gva14\n"},
      {"select * from dbo.gva14 a (nolock)", "select * from gva14 a\n"},
      {"delete ZRPm_Vendedor", "DELETE FROM ZRPm_Vendedor\n"},
      {"insert t (a) values (1)", "INSERT INTO t(a) values (1)\n"},
      {"select a from t where a !< 1", "select a from t where a >= 1\n"},
      {"select limit, offset from t", "select \"limit\", \"offset\" from t\n"},
      {"select row_number() over (order by a) + 1 from t",
       "select row_number() over (order by a) + 1 from t\n"},
      {"SELECT 'Nº ' + nro_pedido + ' x', 1 + 2, a - -1 * b FROM t",
       "SELECT 'Nº ' || nro_pedido || ' x', 1 + 2, (mg_sub(a, (mg_mul(- 1, b)))) FROM t\n"},
      {"delete g from gva14 g inner join gva12 on gva12.c = g.c where gva12.t = 1",
       "DELETE FROM gva14 WHERE rowid IN (SELECT \"g\".rowid FROM gva14 g inner join gva12 "
       "on gva12.c = g.c where gva12.t = 1)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tsql);
    EXPECT_EQ(Translate(c.tsql, {"empresa"}), c.sqlite);
  }
}

// Equalities that fix a grouping column of a derived table are repeated inside it, so only the
// groups that can match are built; anything less certain is left as written.
TEST(TranslateTest, CarriesKeyEqualitiesIntoGroupedDerivedTables) {
  struct Case {
    const char* name;
    const char* tsql;
    const char* sqlite;
  };
  // In the first two cases the equality reaches the derived table and is copied into its WHERE
  // before GROUP BY; an existing inner WHERE is parenthesised and ANDed after it. In the second
  // case a.d = 20240131 travels through x.d = a.d, and b.k = 'F' goes through the inner b.k = a.k
  // and then x.k = a.k. The last three come back with only COLLATE MG_CI_AS added after string
  // literals: an OR, a key reached only through another table's outer ON, and a grouping column
  // the derived table computes.
  const Case cases[] = {
      {"directly on the derived table, inside an UPDATE ... FROM",
       "update s set s.v = s.v + x.t from s inner join (select k, c, t = sum(m) from l group by "
       "k, c) as x on x.c = s.c where x.k = 'R'",
       "UPDATE s SET \"v\" = (mg_add(s.v, x.t)) FROM (select k, c, mg_sum(m) AS \"t\" from l "
       "WHERE k = 'R' COLLATE MG_CI_AS group by k, c) as x WHERE (x.c = s.c) AND (x.k = 'R' "
       "COLLATE MG_CI_AS)\n"},
      {"through its own outer ON and an inner ON, next to an existing WHERE",
       "select a.v - IsNull(x.t, 0) from a inner join b on b.k = a.k left join (select k, d, "
       "sum(m) as t from l where m > 0 or m < -1 group by k, d) as x on x.k = a.k and x.d = a.d "
       "where b.k = 'F' and a.d = 20240131",
       "select (mg_sub(a.v, ifnull(x.t, 0))) from a inner join b on b.k = a.k left join (select "
       "k, d, mg_sum(m) as t from l WHERE d = 20240131 AND k = 'F' COLLATE MG_CI_AS AND (m > 0 or "
       "m < "
       "- 1) group by "
       "k, d) as x on x.k = a.k and x.d = a.d where b.k = 'F' COLLATE MG_CI_AS and a.d = "
       "20240131\n"},
      {"an OR in the WHERE clause",
       "select x.t from a left join (select k, sum(m) as t from l group by k) x on x.k = a.k "
       "where a.k = 'F' or a.v = 1",
       "select x.t from a left join (select k, mg_sum(m) as t from l group by k) x on x.k = a.k "
       "where a.k = 'F' COLLATE MG_CI_AS or a.v = 1\n"},
      {"through another table's outer ON",
       "select x.t from a left join b on b.k = a.k left join (select k, sum(m) as t from l "
       "group by k) x on x.k = b.k where a.k = 'F'",
       "select x.t from a left join b on b.k = a.k left join (select k, mg_sum(m) as t from l "
       "group by k) x on x.k = b.k where a.k = 'F' COLLATE MG_CI_AS\n"},
      {"a column the derived table computes",
       "select x.t from a left join (select k = upper(c), sum(m) as t from l group by upper(c)) "
       "x on x.k = a.k where a.k = 'F'",
       "select x.t from a left join (select upper(c) AS \"k\", mg_sum(m) as t from l group by "
       "upper(c)) x on x.k = a.k where a.k = 'F' COLLATE MG_CI_AS\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Translate(c.tsql, {"empresa"}), c.sqlite);
  }
}

// Translate is what the fuzz target drives: any text gives a translation or a TsqlError.
TEST(TranslateTest, SurvivesDamagedInput) {
  // Seed statements cover table hints with a UNION, UPDATE ... FROM with a grouped derived table,
  // an IF NOT EXISTS/BEGIN/END batch split by GO and followed by an exec, and a LIKE class with
  // CAST, IsNull and an N'' literal.
  const std::string corpus[] = {
      "select talonario, tipo, proximo = 5 from gva43 WITH (UPDLOCK, ROWLOCK, HOLDLOCK, "
      "INDEX(IX_0)) where talonario=10 union select 1, 'x', 2 order by talonario",
      " update sba01 set sba01.saldo_a_mo = sba01.saldo_a_mo + sba05.total_monto from sba01 "
      "inner join ( select cod_cta, total_monto = sum(monto * case when d_h = 'H' then -1 else 1 "
      "end) from sba05 group by cod_cta) as sba05 on sba05.cod_cta = sba01.cod_cta where 1 = 1",
      "IF NOT EXISTS (SELECT * FROM sysobjects WHERE name = 'x')\nBEGIN\n CREATE TABLE [dbo].[x] "
      "([id] int identity(1,1) primary key, [d] datetime default getdate())\nEND\nGO\nexec "
      "P_ProviderId_Serializable 'x', 1",
      "select max(cast(cod_client as int)) as TT from GVA14 where cod_client not like "
      "'%[^0-9]%' and CAST( GETDATE() AS Date ) >= promodesde and IsNull(a,'') <> N'ñ'",
  };
  // A fixed seed keeps the inserted noise, and so any failure, reproducible.
  std::mt19937 rng(20240131);
  const std::string noise = "()[]'\",.;-*/@#N\nGO selectfrom";
  int translated = 0;
  for (const std::string& base : corpus) {
    // Each cut position yields three variants: the text truncated there, the text with the
    // character at the cut deleted, and the text with one noise character inserted. At the last
    // cut the deletion variant is the untouched base.
    for (size_t cut = 0; cut <= base.size(); ++cut) {
      std::string variants[] = {
          base.substr(0, cut),
          base.substr(0, cut) + base.substr(cut + 1 < base.size() ? cut + 1 : base.size()),
          base.substr(0, cut) + noise[rng() % noise.size()] + base.substr(cut)};
      for (const std::string& v : variants) {
        // Only TsqlError is caught; any other exception fails the test.
        try {
          Translate(v, {"empresa"});
          ++translated;
        } catch (const TsqlError&) {
        }
      }
    }
  }
  // Guards against a Translate that rejects every input, which would otherwise pass the loop
  // trivially.
  EXPECT_GT(translated, 0);
}

}  // namespace
}  // namespace mg::tsql
