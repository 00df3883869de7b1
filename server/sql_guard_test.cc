#include "server/sql_guard.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

struct Case {
  const char* name;
  const char* sql;
  bool allowed;
};

TEST(SqlGuardTest, AcceptsOnlyOneReadOnlyQuery) {
  const Case cases[] = {
      {"plain", "select * from GVA14", true},
      {"trailing semicolons and blanks", "SELECT 1 ;; \n", true},
      {"literal holding a semicolon", "select * from t where a = 'x; delete from t'", true},
      {"literal with doubled quote", "select 'it''s; drop table t'", true},
      {"forbidden word inside literal", "select * from t where nombre = 'UPDATE'", true},
      {"bracketed column named like a keyword", "select [update], [into] from t", true},
      {"double-quoted identifier", "select \"delete\" from t", true},
      {"line comment", "select 1 -- ; delete from t\n from t", true},
      {"block comment", "select /* insert; */ 1", true},
      {"line comment ended by a lone CR", "select 1 -- x\r; delete from t", false},
      {"no-break space before a statement",
       "select 1\xC2\xA0"
       "delete from t",
       false},
      {"ideographic space before a statement",
       "select 1\xE3\x80\x80"
       "delete from t",
       false},
      {"no-break space inside a literal", "select 'a\xC2\xA0;b'", true},
      {"accented letters in an alias", "select 1 as a\xC3\xB1o", true},
      {"subquery", "select * from t where id in (select id from u)", true},
      {"union all", "select a from t union all select a from u", true},
      {"except and intersect", "select a from t except select a from u intersect select 1", true},
      {"union of parenthesised query", "select a from t union (select a from u)", true},
      {"table hint", "select * from t with (nolock) where x = 1", true},
      {"common table expression", "with c (a) as (select 1), d as (select 2) select * from c, d",
       true},
      {"offset fetch", "select a from t order by a offset 5 rows fetch next 5 rows only", true},
      {"words containing keywords", "select date_update, insertado, fecha_delete from t", true},
      {"case expression", "select case when a = 1 then 'x' else 'y' end from t", true},

      {"empty", "   ", false},
      {"only a comment", "-- select 1", false},
      {"two statements with semicolon", "select 1; select 2", false},
      {"second statement without semicolon", "select 1 select 2", false},
      {"second statement after subquery", "select * from t where a in (1) select 2", false},
      {"delete after select", "select 1 delete from t", false},
      {"insert", "insert into t values (1)", false},
      {"update", "UPDATE t SET a = 1", false},
      {"delete", "delete t", false},
      {"drop", "drop table t", false},
      {"exec", "exec sp_who", false},
      {"select into", "select * into copia from t", false},
      {"comment hides second statement", "select 1 /* x */; delete from t", false},
      {"line comment ends before statement", "select 1 -- x\n;delete from t", false},
      {"nested block comment", "select 1 /* /* */ delete from t */", false},
      {"nested opener sharing the closer's star", "select 1 /* /*/ ' */ */ ; delete from t --'",
       false},
      {"comment made of stars", "select 1 /***/ , 2 /* * / */", true},
      {"unterminated literal", "select 'abc", false},
      {"unterminated comment", "select 1 /* abc", false},
      {"unterminated bracket", "select [abc from t", false},
      {"unbalanced parentheses", "select (1", false},
      {"extra closing parenthesis", "select 1) select (2", false},
      {"cte feeding a delete", "with c as (select 1) delete from t", false},
      {"cte without query", "with c as (select 1)", false},
      {"pragma", "pragma writable_schema = 1", false},
      {"attach", "select 1; attach 'x.db' as x", false},
      {"waitfor", "select 1 waitfor delay '00:01'", false},
      {"openrowset", "select * from openrowset('SQLNCLI', 'x', 'select 1')", false},
      {"declare", "declare @a int select @a", false},
      {"not a query", "values (1)", false},
      {"number glued to a statement", "select 1delete from t", false},
      {"decimal glued to a statement", "select 1.5drop table t", false},
      {"fraction glued to a statement", "select .5drop table t", false},
      {"exponent glued to a statement", "select 1e1delete from t", false},
      {"bare exponent glued to a statement", "select 1eexec sp_who", false},
      {"hex glued to a statement", "select 0x1fupdate t set a = 1", false},
      {"number glued to a union", "select 1union select 2", false},
      {"numbers of every form, then aliases", "select 1 as a1, 2e3, 1.5E-2, .25, 7., 0x1F x from t",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SqlVerdict verdict = CheckReadOnlySql(c.sql);
    EXPECT_EQ(verdict.allowed, c.allowed) << c.sql << " -> " << verdict.reason;
    EXPECT_EQ(verdict.reason.empty(), c.allowed);
  }
}

}  // namespace
}  // namespace mg
