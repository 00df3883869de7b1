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

// Texts that the ODBC driver, the engine or the stand-in could read differently from the guard,
// each a way to smuggle a write past it, and their harmless neighbours that must still answer.
TEST(SqlGuardTest, RefusesWhatAnotherReaderCouldReadDifferently) {
  struct Case {
    const char* name;
    std::string sql;
    bool allowed;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      // A lone CR ends the comment for the engine and not for the driver: the quote after it
      // opens a literal for one reader only.
      {"lone CR then delete", "select 1 a --\r'\ndelete from gva14 select 1 --'", false},
      {"lone CR then update", "select 1 a --\r'\nupdate gva14 set nom = '' select 1 --'", false},
      {"lone CR then drop", "select 1 a --\r'\ndrop table gva14 select 1 --'", false},
      {"lone CR at the end of a comment", "select 1 -- x\r", false},
      {"CR LF ends a comment for everyone", "select 1 -- x\r\n, 2 -- y\r\n", true},
      {"comment at the end of the text", "select 1 -- x", true},
      {"tab in a comment", "select 1 --\tx\n", true},
      {"vertical tab in a comment", "select 1 --\v'\ndelete from t --'", false},
      {"form feed in a comment", "select 1 --\f'\ndelete from t --'", false},
      {"NUL in a comment", "select 1 --\0'\ndelete from t --'"s, false},
      {"NUL in a literal", "select 'a\0b'"s, false},
      {"next line in a comment", "select 1 --\xC2\x85'\ndelete from t --'", false},
      {"line separator in a comment", "select 1 --\xE2\x80\xA8'\ndelete from t --'", false},
      {"paragraph separator in a comment", "select 1 --\xE2\x80\xA9'\ndelete from t --'", false},
      {"accented letters in a comment", "select 1 -- año, canción\n", true},

      // ODBC escapes: the driver drops braces and joins the words around them.
      {"empty escape joins a delete", "select 1 a de{}lete from gva14", false},
      {"escape joins an update", "select 1 a up{}date gva14 set a = 1", false},
      {"escape joins into", "select * in{}to copia from t", false},
      {"call escape", "select 1 {call sp_configure}", false},
      {"date escape", "select {d '2024-01-01'}", false},
      {"brace in a line comment", "select 1 -- {\n", false},
      {"brace in a block comment becomes a closer", "select 1 /* *{}/ delete from t --*/", false},
      {"long vendor escape", "select 1 --(*vendor(x),product(y) delete from t*)--", false},
      {"long vendor escape inside a literal", "select '--(*vendor(x),product(y)' a", false},
      {"braces in a string literal", "select * from t where a = '{call x}' or b = '}{'", true},
      {"braces in quoted identifiers", "select 1 as [a{b}], 2 as \"c}\"", true},
      {"backtick", "select `a` from t", false},

      // Statements that write or act without a writing keyword the list had.
      {"add signature", "select 1 add signature to p by certificate c", false},
      {"add counter signature", "select 1 add counter signature to p by certificate c", false},
      {"add sensitivity classification",
       "select 1 add sensitivity classification to t.c with (label = 'x')", false},
      {"setuser", "select 1 setuser 'dbo'", false},
      {"end conversation", "select 1 end conversation @h", false},
      {"move conversation", "select 1 move conversation @h to @g", false},
      {"dump", "select 1 dump database d to disk = 'x'", false},
      {"load", "select 1 load database d from disk = 'x'", false},
      {"next value for", "select next value for dbo.seq", false},
      {"next value with a comment between", "select next /* x */ value for dbo.seq", false},
      {"fetch next still reads", "select a from t order by a offset 0 rows fetch next 1 rows only",
       true},
      {"case ending before a column named value", "select case when 1 = 1 then 2 end value", true},
      {"trace file by UNC path", "select * from sys.fn_trace_gettable('\\\\h\\x.trc', default)",
       false},
      {"extended events file",
       "select * from sys.fn_xe_file_target_read_file('\\\\h\\x*.xel', null, null, null)", false},
      {"backup log reader", "select * from fn_dump_dblog(null, null, 'DISK', 1, '\\\\h\\x')",
       false},
      {"bracketed file reader", "select * from sys.[fn_trace_gettable]('\\\\h\\x.trc', 1)", false},
      {"quoted file reader", "select * from sys.\"FN_GET_AUDIT_FILE\"('\\\\h\\x', null, null)",
       false},
      {"file reader named in a literal", "select 'fn_trace_gettable' a", true},

      // Characters some readers take for blanks and others for letters.
      {"Mongolian vowel separator",
       "select 1 a\xE1\xA0\x8E"
       "delete from t",
       false},
      {"word joiner",
       "select 1 a\xE2\x81\xA0"
       "delete from t",
       false},
      {"soft hyphen",
       "select 1 a\xC2\xAD"
       "delete from t",
       false},
      {"zero-width space",
       "select 1 a\xE2\x80\x8B"
       "delete from t",
       false},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "select 1",
       false},
      {"soft hyphen in a literal",
       "select 'a\xC2\xAD"
       "b'",
       true},
      {"vertical tab between words", "select 1\vfrom t", false},
      {"control character between words", "select 1\x01 a", false},

      // Bytes that are not UTF-8, wherever they are.
      {"overlong semicolon", "select 1 \xC0\xBB delete from t", false},
      {"overlong blank in a word",
       "select 1 a\xC0\xA0"
       "delete from t",
       false},
      {"overlong quote in a literal", "select 'a\xC0\xA7' x", false},
      {"surrogate half", "select 1 a\xED\xA0\x80", false},
      {"stray continuation byte in a comment", "select 1 -- \x80\n", false},
      {"cut-short character at the end", "select 'a' \xE2\x82", false},
      {"four-byte letter in an alias", "select 1 as \xF0\x9D\x90\x80", true},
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
