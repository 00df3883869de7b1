#include "common/dataset_filter.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

// Customers with a text code, an accented name, a decimal balance, a date and an integer.
DataSet Customers() {
  DataSet ds;
  ds.AddField("cod_client", FieldType::kString, 6);
  ds.AddField("Razón Social", FieldType::kString, 60);
  ds.AddField("saldo", FieldType::kBcd, 2);
  ds.AddField("alta", FieldType::kDate);
  ds.AddField("zona", FieldType::kInteger);
  const struct {
    const char* code;
    const char* name;
    const char* balance;
    const char* date;
    int zone;
  } rows[] = {{"000001", "PÉREZ HNOS", "1500.5", "20240105", 1},
              {"000002", "Gómez y Pérez", "-20", "20240301", 2},
              {"000003", "O'Hara", "0", "20231231", 2},
              {"000004", "Ñandú SRL", "99.99", "20240105", 10}};
  for (const auto& r : rows) {
    ds.Append();
    ds.SetValue(0, r.code);
    ds.SetValue(1, r.name);
    ds.SetValue(2, r.balance);
    ds.SetValue(3, r.date);
    ds.SetValue(4, r.zone);
    ds.Post();
  }
  ds.AppendRow({Variant("000005"), Variant(), Variant(), Variant(), Variant()});
  return ds;
}

std::string Codes(DataSet& ds) {
  std::string out;
  for (ds.First(); !ds.Eof(); ds.Next())
    out += ds.Value(0).ToText().substr(5);
  return out;
}

TEST(DataSetFilterTest, EvaluatesFilterTextsInMemory) {
  const struct {
    const char* filter;
    const char* codes;  // last digit of each code kept, in order
  } cases[] = {
      {"[Razón Social] like '%pérez%'", "12"},  // contains, ignoring case of accented letters
      {"[razón social] LIKE '%ÑAND%'", "4"},
      {"[Razón Social] like 'g%'", "2"},
      {"[Razón Social] like '%'", "1234"},    // Null matches nothing
      {"[Razón Social] like '%o''h%'", "3"},  // doubled quote inside the literal
      {"[Razón Social] = 'o''hara'", "3"},
      {"[cod_client] = '000003'", "3"},
      {"cod_client <> '000003'", "1245"},
      {"[saldo] = 1500,5", "1"},  // the operator's decimal comma
      {"[saldo] = 1500.50", "1"},
      {"[saldo] < 0", "2"},
      {"[saldo] >= 99.99 or zona = 2", "1234"},
      {"[alta] = 05/01/2024", "14"},
      {"[alta] > '20240101' and not ([zona] = 10)", "12"},
      {"[zona] = 1x", ""},          // a literal that is no number matches nothing
      {"[saldo] like '%5%'", "1"},  // like on a number compares its text
  };
  DataSet ds = Customers();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    ds.SetFilterText(c.filter);
    EXPECT_EQ(Codes(ds), c.codes);
    EXPECT_EQ(ds.FilterText(), c.filter);
  }
  ds.SetFilterText("");
  EXPECT_EQ(Codes(ds), "12345");
  EXPECT_FALSE(ds.Filtered());
}

TEST(DataSetFilterTest, BadTextsRaiseAndKeepTheFilter) {
  DataSet ds = Customers();
  ds.SetFilterText("[zona] = 2");
  const char* bad[] = {
      "[zona] = ",   "[nada] = 1", "[zona] 2", "[zona] = 2 and", "([zona] = 2",
      "[zona] = '2", "[zona = 2",  "zona ! 2", "zona = 2 zona",  "; drop table x; --",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ds.SetFilterText(text), DataSetError);
    EXPECT_EQ(Codes(ds), "23");
    EXPECT_EQ(ds.FilterText(), "[zona] = 2");
  }
  // Deep nesting and long chains are refused instead of exhausting the stack.
  EXPECT_THROW(ds.SetFilterText(std::string(10000, '(') + "zona = 1" + std::string(10000, ')')),
               DataSetError);
  std::string chain = "zona = 1";
  for (int i = 0; i < 5000; ++i)
    chain += " or zona = 1";
  EXPECT_THROW(ds.SetFilterText(chain), DataSetError);
}

TEST(DataSetFilterTest, LikeWildcards) {
  const struct {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"ABC", "%b%", true},    {"ABC", "a%c", true},    {"ABC", "%c", true},
      {"ABC", "b%", false},    {"ABC", "", false},      {"", "%", true},
      {"a_c", "a_c", true},    {"abc", "a_c", false},  // "_" is a plain character
      {"aaab", "%a%ab", true}, {"MÜLLER", "%ü%", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " like " + c.pattern);
    EXPECT_EQ(LikeMatches(c.text, c.pattern), c.match);
  }
}

TEST(DataSetFilterTest, SortDescendingAndBracketedNames) {
  DataSet ds = Customers();
  const struct {
    const char* index;
    const char* codes;
  } cases[] = {
      {"saldo", "52341"},  // Null first
      {"[saldo] DESC", "14325"},
      {"[saldo] asc", "52341"},
      {"zona desc; cod_client", "42315"},
      {"zona DESC;[cod_client] DESC", "43215"},
      {"[Razón Social] DESC", "41325"},  // byte order: lower case after capitals
      {"alta DESC; zona", "21435"},      // equal dates, then by zone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    ds.SetIndexFieldNames(c.index);
    EXPECT_EQ(Codes(ds), c.codes);
  }
  EXPECT_THROW(ds.SetIndexFieldNames("[saldo] DOWN"), DataSetError);
  EXPECT_THROW(ds.SetIndexFieldNames("[saldo"), DataSetError);
  EXPECT_EQ(ds.IndexFieldNames(), "alta DESC; zona");  // a refused order leaves the old one
  // Sorting and filtering together; rows added later take their sorted place.
  ds.SetIndexFieldNames("saldo DESC");
  ds.SetFilterText("saldo >= 0");
  ds.AppendRow(
      {Variant("000006"), Variant("Nuevo"), Variant(Decimal::FromInt(100)), Variant(), Variant(3)});
  EXPECT_EQ(Codes(ds), "1643");
}

}  // namespace
}  // namespace mg
