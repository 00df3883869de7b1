/*
 * Checks the tokenizer and the tree builder: Dump turns each token into "kind:text" so one string
 * compares a whole statement, error cases are matched by a fragment of the TsqlError message, and
 * BuildTree is checked on nesting, rendering, unbalanced input and depth.
 */
#include "common/db/tsql/lexer.h"

#include <gtest/gtest.h>

#include "common/db/tsql/session.h"

namespace mg::tsql {
namespace {

// "kind:text" of every token, for compact expectations.
std::string Dump(std::string_view sql) {
  std::string out;
  for (const Token& t : Tokenize(sql)) {
    // The letters follow TokenKind's declaration order, so casting t.kind indexes them directly:
    // kQuoted (1) prints "q" and kBatchEnd (7) prints "GO".
    static const char* kKinds[] = {"w", "q", "s", "n", "x", "v", "o", "GO"};
    if (!out.empty())
      out += " ";
    out += std::string(kKinds[static_cast<int>(t.kind)]) + ":" + t.text;
  }
  return out;
}

TEST(TokenizeTest, ReadsEveryTokenKind) {
  struct Case {
    const char* sql;
    const char* tokens;
  };
  // These expectations show that "12e" splits into the number 12 and the word e, that a doubled
  // "]" or "\"" stands for one inside a delimited name, and that a GO line followed by a count and
  // a comment still yields one GO token, whatever the case of the word.
  const Case cases[] = {
      {"select 'it''s', N'Nº'", "w:select s:it's o:, s:Nº"},
      {"[Edita Numero] = [a]]b], \"x\"\"y\"", "q:Edita Numero o:= q:a]b o:, q:x\"y"},
      {"1.5 .5 1E-5 12e 0x1F", "n:1.5 n:.5 n:1E-5 n:12 w:e x:1F"},
      {"@x @@IDENTITY #tmp", "v:@x v:@@IDENTITY w:#tmp"},
      {"a<>b!=c<=d>=e!<f", "w:a o:<> w:b o:!= w:c o:<= w:d o:>= w:e o:!< w:f"},
      {"a -- comment\n/* one /* nested */ still */ b", "w:a w:b"},
      {"select 1 -- ends at a lone CR\r, 2 -- and at CR LF\r\nz", "w:select n:1 o:, n:2 w:z"},
      {"select 1\nGO\nselect 2\n  go 3  -- again\n", "w:select n:1 GO:GO w:select n:2 GO:GO"},
      {"goto x; select go from t; select 'GO'",
       "w:goto w:x o:; w:select w:go w:from w:t o:; w:select s:GO"},
      {"Camión ñandú", "w:Camión w:ñandú"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Dump(c.sql), c.tokens);
  }
}

TEST(TokenizeTest, RejectsUnterminatedAndUnknownText) {
  struct Case {
    const char* sql;
    const char* message;
  };
  const Case cases[] = {
      {"select 'abc", "Unclosed quotation mark"},
      {"select [abc", "Unclosed quotation mark"},
      {"select 1 /* open /* nested */", "Missing end comment mark"},
      {"select ?", "Incorrect syntax near '?'"},
      {"select `x`", "Incorrect syntax near '`'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      Tokenize(c.sql);
      ADD_FAILURE() << "no error";
    } catch (const TsqlError& e) {
      // The match is on a substring because the full message carries more text, such as the token
      // it stopped near.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(BuildTreeTest, MatchesParenthesesAndRejectsUnbalancedOnes) {
  auto tokens = Tokenize("f(a, (b)) + c");
  Seq seq = BuildTree(tokens, 0, tokens.size());
  // The four nodes are f, the group "(a, (b))", "+" and c; the inner "(b)" is a kid of the group,
  // not a node at this level.
  ASSERT_EQ(seq.size(), 4u);
  EXPECT_TRUE(seq[1].group);
  EXPECT_EQ(Render(seq), "f(a, (b)) + c");

  for (const char* bad : {"select (1", "select 1)", "((("}) {
    SCOPED_TRACE(bad);
    auto t = Tokenize(bad);
    EXPECT_THROW(BuildTree(t, 0, t.size()), TsqlError);
  }
  // 5000 nesting levels lie far beyond the builder's limit of 200, so BuildTree must throw instead
  // of recursing 5000 deep.
  std::string deep(5000, '(');
  auto t = Tokenize(deep + "1" + std::string(5000, ')'));
  EXPECT_THROW(BuildTree(t, 0, t.size()), TsqlError);
}

}  // namespace
}  // namespace mg::tsql
