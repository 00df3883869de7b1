#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mg::tsql {

// Kinds of T-SQL tokens.
enum class TokenKind {
  kWord,       // bare identifier or keyword: select, gva14, #tmp
  kQuoted,     // delimited identifier: [Edita Numero] or "x"; text holds the name itself
  kString,     // string literal 'it''s' or N'x'; text holds the value itself
  kNumber,     // 12, 1.5, .5, 1E-5
  kHex,        // 0x1F (text holds the hex digits)
  kVariable,   // @name or @@name (text as written)
  kOp,         // punctuation and operators: ( ) , . ; + <> >= ...
  kBatchEnd,   // a GO line
  kParameter,  // the place of a bound value (never read from text: made by the session's
               // statement shapes, insert_values.h); text holds its SQLite form ("?3")
};

struct Token {
  TokenKind kind = TokenKind::kOp;
  std::string text;
  size_t offset = 0;       // byte offset in the source text, for messages
  bool generated = false;  // made by the rewriter (never read as a name)
  // Set by MarkDecimalOperations on a "/" whose operands are decimals (the scale of the quotient)
  // and on the argument group of a CAST/CONVERT of a decimal to text (the decimals to write).
  int decimal_scale = -1;
};

// Splits T-SQL text into tokens, dropping blanks and comments (-- and nested /* */). A line that
// holds only GO (any case, blanks and a trailing comment allowed) becomes a kBatchEnd token.
// Raises TsqlError on an unclosed string, identifier or comment, or on a character T-SQL does not
// know. Never reads outside `text`.
std::vector<Token> Tokenize(std::string_view text);

// A token, or a parenthesised group of nodes (tok is then the "(" token).
struct Node {
  Token tok;
  std::vector<Node> kids;
  bool group = false;
};
using Seq = std::vector<Node>;

// Folds the tokens of one batch into nodes, matching parentheses. Raises TsqlError on an
// unbalanced parenthesis or on nesting deeper than the layer accepts.
Seq BuildTree(const std::vector<Token>& tokens, size_t begin, size_t end);

// SQLite text of a node sequence: identifiers double-quoted, strings single-quoted, hex as X'..',
// one blank between tokens where SQLite needs or a reader expects it.
std::string Render(const Seq& seq);

// Helpers over nodes.
bool IsWord(const Node& n, std::string_view upper_word);  // bare word, any case
bool IsOp(const Node& n, std::string_view op);
bool IsName(const Node& n);  // bare word that is not a reserved keyword, or a delimited name
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
bool IEquals(std::string_view a, std::string_view b);

// True for T-SQL reserved keywords (upper-case argument), which never stand for a name when bare.
bool IsReservedWord(std::string_view upper_word);
bool IsReservedWordAnyCase(std::string_view word);

Node MakeWord(std::string text);
Node MakeName(std::string name);  // delimited identifier
Node MakeString(std::string value);
Node MakeNumber(std::string text);
Node MakeOp(std::string op);
Node MakeGroup(Seq kids);

// Short text near a node for error messages ("Incorrect syntax near 'x'.").
std::string NodeText(const Node& n);

}  // namespace mg::tsql
