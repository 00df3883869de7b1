/*
 * Tests the in-memory DataSet and the value helpers beside it: case-insensitive field lookup,
 * conversion of values to field types, ordering of values across kinds, navigation, the edit,
 * cancel and post cycle, deletion, sorting by index field names, filtering, Locate and use as a
 * forward cursor. Most tests start from Customers(), whose four rows are appended in a fixed
 * order, so expected columns can be written out by hand. The sort tests compare the visible order
 * with a reference stable sort built on CompareValues over the stored rows. Row numbers seen
 * through RecNo and SetRecNo start at 1, while RowAt and StoredRow take 0-based positions.
 */
#include "common/dataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace mg {
namespace {

// A small customers table: code (text), name (text), balance (decimal), active (boolean).
DataSet Customers() {
  // Rows go through Append, SetValue and Post, so each text is converted to its field's type:
  // "5.5" becomes a decimal for saldo. Names are looked up ignoring case, so "nombre" finds the
  // field "Nombre".
  DataSet ds;
  ds.AddField("codigo", FieldType::kString, 6);
  ds.AddField("Nombre", FieldType::kString, 30);
  ds.AddField("saldo", FieldType::kBcd, 2);
  ds.AddField("activo", FieldType::kBoolean);
  const struct {
    const char* code;
    const char* name;
    const char* balance;
    bool active;
  } rows[] = {{"10", "Zeta", "5.5", true},
              {"9", "alfa", "-1", false},
              {"100", "Beta", "5.5", true},
              {"2", "Gama", "0", true}};
  for (const auto& r : rows) {
    ds.Append();
    ds.SetValue("codigo", r.code);
    ds.SetValue("nombre", r.name);
    ds.SetValue("saldo", r.balance);
    ds.SetValue("activo", r.active);
    ds.Post();
  }
  // Leaves the cursor on row 1; AppendPostAndNavigate and WorksAsForwardCursor rely on starting
  // there.
  ds.First();
  return ds;
}

// Walks from First to Eof, so it moves the cursor and leaves it at Eof.
std::vector<std::string> Column(DataSet& ds, const char* field) {
  std::vector<std::string> out;
  for (ds.First(); !ds.Eof(); ds.Next())
    out.push_back(ds.Value(field).ToText());
  return out;
}

TEST(FieldsTest, LookupIgnoresCaseAndRejectsDuplicates) {
  Fields f({{"CodCli", FieldType::kString, 6, {}}, {"importe", FieldType::kBcd, 4, {}}});
  EXPECT_EQ(f.IndexOf("codcli"), 0);
  EXPECT_EQ(f.IndexOf("IMPORTE"), 1);
  EXPECT_EQ(f.IndexOf("import"), -1);
  EXPECT_THROW(f.IndexOrThrow("nada"), DataSetError);
  // Without the second argument a name that differs only in case is a duplicate and throws; with
  // true it is kept, and IndexOf still returns the first match, 0.
  EXPECT_THROW(f.Add({"CODCLI", FieldType::kInteger, 0, {}}), DataSetError);
  f.Add({"CODCLI", FieldType::kInteger, 0, {}}, true);  // a query may repeat a name
  EXPECT_EQ(f.size(), 3u);
  EXPECT_EQ(f.IndexOf("codcli"), 0);
  EXPECT_EQ(f[2].name, "CODCLI");
}

// An empty expected value means CoerceToField refuses the input. "12.5" is refused for an integer
// because the whole text must parse, -1 is below a word's range of 0, and 3,000,000,000 is above a
// 32-bit integer's top. "5,6" is refused for a float because the parser stops at the comma. For
// the time case 10:20:30 gives (10*3600 + 20*60 + 30)*1000 = 37,230,000 ms.
TEST(CoerceTest, ConvertsToCanonicalKindsOrRefuses) {
  const struct {
    const char* name;
    FieldType type;
    Variant in;
    std::optional<Variant> out;
  } cases[] = {
      {"int from text", FieldType::kInteger, "42", Variant(42)},
      {"int refuses fraction text", FieldType::kInteger, "12.5", std::nullopt},
      {"int refuses words", FieldType::kInteger, "abc", std::nullopt},
      {"smallint range", FieldType::kSmallInt, 40000, std::nullopt},
      {"word refuses negative", FieldType::kWord, -1, std::nullopt},
      {"integer range", FieldType::kInteger, int64_t{3'000'000'000}, std::nullopt},
      {"largeint keeps 64 bits", FieldType::kLargeInt, int64_t{3'000'000'000},
       Variant(int64_t{3'000'000'000})},
      {"bool from True", FieldType::kBoolean, "True", Variant(true)},
      {"bool from -1", FieldType::kBoolean, "-1", Variant(true)},
      {"bool from 0", FieldType::kBoolean, "0", Variant(false)},
      {"bool refuses junk", FieldType::kBoolean, "quizas", std::nullopt},
      {"decimal exact from text", FieldType::kBcd, "0.1", Variant(*Decimal::Parse("0.1"))},
      {"currency from int", FieldType::kCurrency, 7, Variant(Decimal::FromInt(7))},
      {"float from text", FieldType::kFloat, "5.678949", Variant(5.678949)},
      {"float refuses junk", FieldType::kFloat, "5,6", std::nullopt},
      {"date drops time", FieldType::kDate, "20240131 10:20:30",
       Variant(*DateTime::FromDate(2024, 1, 31))},
      {"time drops date", FieldType::kTime, "2024-01-31 10:20:30",
       Variant(DateTime::FromMs((10 * 3600 + 20 * 60 + 30) * 1000LL))},
      {"text from number", FieldType::kString, 12, Variant("12")},
      {"blob from text", FieldType::kBlob, "ab", Variant(Bytes{'a', 'b'})},
      {"null stays null", FieldType::kInteger, Variant(), Variant()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CoerceToField(c.type, c.in), c.out);
  }
}

TEST(CompareValuesTest, OrdersAcrossKinds) {
  // Numbers of different kinds compare exactly: 1.9999 scales to 19999 and 2 to 20000
  // ten-thousandths. Texts compare byte by byte, so "100" sorts before "9" because '1' < '9'.
  EXPECT_LT(CompareValues(Variant(), Variant(0)), 0);                     // Null first
  EXPECT_EQ(CompareValues(Variant(2), Variant(Decimal::FromInt(2))), 0);  // int vs decimal
  EXPECT_LT(CompareValues(Variant(*Decimal::Parse("1.9999")), Variant(2)), 0);
  EXPECT_GT(CompareValues(Variant(2.5), Variant(2)), 0);
  EXPECT_LT(CompareValues(Variant("100"), Variant("9")), 0);  // text as text
}

TEST(DataSetTest, AppendPostAndNavigate) {
  DataSet ds = Customers();
  EXPECT_EQ(ds.RecordCount(), 4u);
  // Value(2) reads by field position; Next past the last row sets Eof but Value still reads that
  // last row.
  EXPECT_EQ(ds.RecNo(), 1u);
  EXPECT_EQ(ds.Value("CODIGO").ToText(), "10");
  EXPECT_EQ(ds.Value(2), Variant(*Decimal::Parse("5.5")));
  ds.Last();
  EXPECT_EQ(ds.RecNo(), 4u);
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.Value("codigo").ToText(), "2");  // Eof stays on the last row
  EXPECT_EQ(Column(ds, "codigo"), (std::vector<std::string>{"10", "9", "100", "2"}));
}

TEST(DataSetTest, EmptyTableHasNoCurrentRow) {
  DataSet ds;
  ds.AddField("a", FieldType::kInteger);
  // On an empty table First leaves both Bof and Eof set and RecNo at 0; Value returns Null, and
  // SetValue throws because the table is still browsing.
  ds.First();
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.RecNo(), 0u);
  EXPECT_TRUE(ds.Value(0).IsNull());
  EXPECT_THROW(ds.Edit(), DataSetError);
  EXPECT_THROW(ds.Delete(), DataSetError);
  EXPECT_THROW(ds.SetValue(0, 1), DataSetError);  // not editing
}

TEST(DataSetTest, EditCancelAndBadValues) {
  DataSet ds = Customers();
  ds.Edit();
  ds.SetValue("nombre", "Otro");
  // Cancel restores the stored values, and Next posts a pending edit before moving, leaving the
  // table browsing.
  EXPECT_EQ(ds.Value("nombre").ToText(), "Otro");  // the pending row is what readers see
  ds.Cancel();
  EXPECT_EQ(ds.Value("nombre").ToText(), "Zeta");

  ds.Edit();
  EXPECT_THROW(ds.SetValue("saldo", "mucho"), DataSetError);
  EXPECT_THROW(ds.SetValue("nada", 1), DataSetError);
  ds.SetValue("saldo", 3);
  ds.Next();  // moving posts the pending row
  EXPECT_EQ(ds.state(), DataSet::State::kBrowse);
  ds.First();
  EXPECT_EQ(ds.Value("saldo"), Variant(Decimal::FromInt(3)));

  ds.Append();
  ds.SetValue("codigo", "77");
  // Cancelling an Append drops the new row, so the count stays 4 and the cursor returns to row 1.
  ds.Cancel();
  EXPECT_EQ(ds.RecordCount(), 4u);
  EXPECT_EQ(ds.RecNo(), 1u);
}

TEST(DataSetTest, DeleteMovesToFollowingRow) {
  DataSet ds = Customers();
  // SetRecNo is 1-based, so row 2 is code "9"; Delete then moves to the following row "100".
  // Deleting the last row moves to the new last row.
  ds.SetRecNo(2);
  ds.Delete();
  EXPECT_EQ(ds.Value("codigo").ToText(), "100");
  ds.Last();
  ds.Delete();
  EXPECT_EQ(ds.Value("codigo").ToText(), "100");  // the new last row
  EXPECT_EQ(Column(ds, "codigo"), (std::vector<std::string>{"10", "100"}));
}

TEST(DataSetTest, SortByIndexFields) {
  DataSet ds = Customers();
  const struct {
    const char* index;
    std::vector<std::string> codes;
  } cases[] = {
      {"codigo", {"10", "100", "2", "9"}},  // text compares as text
      {"saldo; codigo", {"9", "2", "10", "100"}},
      {" SALDO ;nombre", {"9", "2", "100", "10"}},
      {"", {"10", "9", "100", "2"}},  // insertion order again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    ds.SetIndexFieldNames(c.index);
    EXPECT_EQ(Column(ds, "codigo"), c.codes);
  }
  EXPECT_THROW(ds.SetIndexFieldNames("nada"), DataSetError);
}

// The order SetIndexFieldNames must give: a stable sort of the stored rows by CompareValues.
std::vector<size_t> ReferenceOrder(const DataSet& ds, const std::vector<size_t>& keys,
                                   const std::vector<bool>& desc) {
  // stable_sort keeps stored order among rows that tie on every key, also under a DESC key, so the
  // test expects SetIndexFieldNames to keep that order. The comparator returns on the first key
  // that differs and flips it for DESC.
  std::vector<size_t> rows(ds.StoredRowCount());
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i] = i;
  std::stable_sort(rows.begin(), rows.end(), [&](size_t a, size_t b) {
    for (size_t k = 0; k < keys.size(); ++k) {
      int c = CompareValues(ds.StoredRow(a).Value(keys[k]), ds.StoredRow(b).Value(keys[k]));
      if (c != 0)
        return desc[k] ? c > 0 : c < 0;
    }
    return false;
  });
  return rows;
}

// The visible order as stored row numbers (the "n" column holds each row's number).
std::vector<size_t> VisibleOrder(const DataSet& ds) {
  // RowAt walks the visible rows without moving the cursor; column 0 ("n") holds each row's stored
  // position.
  std::vector<size_t> out;
  for (size_t r = 0; r < ds.RecordCount(); ++r)
    out.push_back(static_cast<size_t>(*ds.RowAt(r).Value(0).AsIntPtr()));
  return out;
}

// Values that sit where a shortcut over the first bytes or the sign of a number goes wrong:
// texts equal in their first eight bytes, one a prefix of another, bytes above 0x7F, an embedded
// NUL, the empty text; extreme and negative integers and decimals; dates before 1970; Nulls.
TEST(DataSetTest, SortAgreesWithValueComparisonOnAwkwardValues) {
  // The repeated "CLIENTE 0001" makes equal keys. The embedded NUL is kept by passing the length
  // of 4 to std::string, which a plain char pointer would cut at the NUL.
  const std::vector<Variant> texts = {Variant("CLIENTE 0002"),
                                      Variant("CLIENTE 0001"),
                                      Variant("CLIENTE"),
                                      Variant(""),
                                      Variant("CLIENTE 00011"),
                                      Variant("Ñandú"),
                                      Variant("zeta"),
                                      Variant(std::string("AB\0C", 4)),
                                      Variant("AB"),
                                      Variant(),
                                      Variant("CLIENTE 0001"),
                                      Variant("\xC3\xA1rbol")};
  const std::vector<Variant> ints = {
      Variant(int64_t{5}), Variant(int64_t{-1}), Variant(INT64_MIN),  Variant(INT64_MAX),
      Variant(),           Variant(int64_t{0}),  Variant(int64_t{-1})};
  const std::vector<Variant> decimals = {
      Variant(*Decimal::Parse("-0.0001")), Variant(*Decimal::Parse("12.5")), Variant(),
      Variant(*Decimal::Parse("-12.5")), Variant(*Decimal::Parse("0"))};
  const std::vector<Variant> dates = {Variant(*DateTime::FromDate(1969, 12, 31)),
                                      Variant(*DateTime::FromDate(2024, 5, 1)), Variant(),
                                      Variant(*DateTime::FromDate(1800, 1, 1))};
  const std::vector<Variant> floats = {Variant(2.5), Variant(-3.0), Variant(), Variant(2.5)};
  const struct {
    const char* name;
    FieldType type;
    const std::vector<Variant>* values;
  } columns[] = {{"texto", FieldType::kString, &texts},
                 {"entero", FieldType::kLargeInt, &ints},
                 {"importe", FieldType::kBcd, &decimals},
                 {"fecha", FieldType::kDateTime, &dates},
                 {"real", FieldType::kFloat, &floats}};
  DataSet ds;
  ds.AddField("n", FieldType::kLargeInt);
  for (const auto& c : columns)
    ds.AddField(c.name, c.type);
  // Every combination of values over 300 rows, so both keys of a two-field order tie often.
  for (int64_t r = 0; r < 300; ++r) {
    // Column c+1 of row r takes value (r*(2c+3) + r/7) mod the list size. For texto (c = 0, 12
    // values) and r = 10 that is (30 + 1) mod 12 = 7, the text with the NUL. Each column uses a
    // different multiplier, so its values pair differently with the other columns.
    std::vector<Variant> row = {Variant(r)};
    for (size_t c = 0; c < std::size(columns); ++c)
      row.push_back((*columns[c].values)[static_cast<size_t>(r * (2 * c + 3) + r / 7) %
                                         columns[c].values->size()]);
    ds.AppendRow(std::move(row));
  }
  // Keys are field positions: n 0, texto 1, entero 2, importe 3, fecha 4, real 5.
  const struct {
    const char* index;
    std::vector<size_t> keys;
    std::vector<bool> desc;
  } cases[] = {
      {"texto", {1}, {false}},
      {"texto DESC", {1}, {true}},
      {"entero", {2}, {false}},
      {"[entero] DESC", {2}, {true}},
      {"importe", {3}, {false}},
      {"fecha DESC", {4}, {true}},
      {"real", {5}, {false}},
      {"texto; entero DESC", {1, 2}, {false, true}},
      {"fecha DESC; importe; texto", {4, 3, 1}, {true, false, false}},
      {"n DESC", {0}, {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    ds.SetIndexFieldNames(c.index);
    EXPECT_EQ(VisibleOrder(ds), ReferenceOrder(ds, c.keys, c.desc));
  }
  // Rows already in order are left as they are, and a filter keeps the order in force.
  ds.SetIndexFieldNames("n");
  // Sorting by n, which equals each row's stored position, must give the stored order unchanged.
  EXPECT_EQ(VisibleOrder(ds), ReferenceOrder(ds, {0}, {false}));
  ds.SetIndexFieldNames("texto");
  // Only rows whose n is a multiple of 3 stay visible, and they must keep the texto order; the
  // expected list is the reference order with the other rows removed.
  ds.SetFilter([](const RowView& row) { return *row.Value(0).AsIntPtr() % 3 == 0; });
  std::vector<size_t> expected;
  for (size_t r : ReferenceOrder(ds, {1}, {false}))
    if (r % 3 == 0)
      expected.push_back(r);
  EXPECT_EQ(VisibleOrder(ds), expected);
}

// A column whose rows were appended with values of different kinds (AppendRow does not convert)
// still sorts as CompareValues orders them: numbers before texts.
TEST(DataSetTest, SortOfMixedKindsFollowsValueComparison) {
  DataSet ds;
  ds.AddField("n", FieldType::kLargeInt);
  ds.AddField("v", FieldType::kString);
  const std::vector<Variant> values = {Variant("b"),
                                       Variant(int64_t{7}),
                                       Variant("a"),
                                       Variant(),
                                       Variant(*Decimal::Parse("6.5")),
                                       Variant(int64_t{-2})};
  for (size_t r = 0; r < values.size(); ++r)
    ds.AppendRow({Variant(static_cast<int64_t>(r)), values[r]});
  ds.SetIndexFieldNames("v");
  // Null comes first, then the numbers -2 (row 5), 6.5 (row 4) and 7 (row 1), then the texts "a"
  // (row 2) and "b" (row 0). DESC reverses this whole order, putting Null last.
  EXPECT_EQ(VisibleOrder(ds), (std::vector<size_t>{3, 5, 4, 1, 2, 0}));
  ds.SetIndexFieldNames("v DESC");
  EXPECT_EQ(VisibleOrder(ds), (std::vector<size_t>{0, 2, 1, 4, 5, 3}));
}

TEST(DataSetTest, SortedTableKeepsOrderThroughEdits) {
  DataSet ds = Customers();
  ds.SetIndexFieldNames("codigo");
  ds.Append();
  ds.SetValue("codigo", "05");
  ds.Post();
  // "05" sorts before "10" as text, so the posted row lands at position 1 and stays current.
  EXPECT_EQ(ds.RecNo(), 1u);  // the new row is current, at its sorted place
  ds.Locate("codigo", {"9"});
  ds.Edit();
  ds.SetValue("codigo", "0");
  ds.Post();
  // After the edit moves code "0" to the front, the cursor follows the edited row. AppendRow
  // places "1" between "05" and "10".
  EXPECT_EQ(ds.Value("codigo").ToText(), "0");
  EXPECT_EQ(Column(ds, "codigo"), (std::vector<std::string>{"0", "05", "10", "100", "2"}));
  ds.AppendRow({Variant("1"), Variant(), Variant(), Variant()});
  EXPECT_EQ(Column(ds, "codigo"), (std::vector<std::string>{"0", "05", "1", "10", "100", "2"}));
}

TEST(DataSetTest, FilterHidesRowsUntilCleared) {
  DataSet ds = Customers();
  ds.SetFilter([](const RowView& r) { return r.Value("activo").ToBool(); });
  EXPECT_EQ(ds.RecordCount(), 3u);
  EXPECT_EQ(Column(ds, "codigo"), (std::vector<std::string>{"10", "100", "2"}));
  // Editing a row so that it fails the filter hides it.
  ds.First();
  ds.Edit();
  ds.SetValue("activo", false);
  ds.Post();
  // Row "10" no longer passes the filter, so only 100 and 2 stay visible while all 4 rows stay
  // stored; RowAt(1) is therefore "2".
  EXPECT_EQ(ds.RecordCount(), 2u);
  EXPECT_EQ(ds.StoredRowCount(), 4u);
  EXPECT_EQ(ds.RowAt(1).Value("codigo").ToText(), "2");  // visible rows, cursor untouched
  EXPECT_EQ(ds.RecNo(), 1u);
  // Passing nullptr removes the filter and every stored row is visible again.
  ds.SetFilter(nullptr);
  EXPECT_EQ(ds.RecordCount(), 4u);
}

TEST(DataSetTest, Locate) {
  DataSet ds = Customers();
  const struct {
    const char* name;
    const char* fields;
    std::vector<Variant> values;
    LocateOptions options;
    const char* found;  // code of the row found, nullptr when none
  } cases[] = {
      {"exact text", "codigo", {"100"}, {}, "100"},
      {"case differs", "nombre", {"ALFA"}, {}, nullptr},
      {"ignoring case", "nombre", {"ALFA"}, {true, false}, "9"},
      {"partial key", "codigo", {"10"}, {false, true}, "10"},
      {"two fields, number as text", "saldo;activo", {"5.50", true}, {}, "10"},
      {"two fields, second differs", "nombre; activo", {"Beta", false}, {}, nullptr},
      {"value that does not convert", "saldo", {"x"}, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the last row (code "2"), which is where the cursor must stay when
    // nothing is found. The first option ignores case and the second allows a partial key; "10" is
    // a prefix of "100" too, but the earlier row "10" is found. "5.50" converts to the decimal
    // 5.5, and "x" does not convert, which gives not found.
    ds.Last();
    bool found = ds.Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.found != nullptr);
    EXPECT_EQ(ds.Value("codigo").ToText(), c.found ? c.found : "2");  // stays put when not found
  }
  // Two field names with one value throws.
  EXPECT_THROW(ds.Locate("codigo;nombre", {"1"}), DataSetError);
}

TEST(DataSetTest, AddFieldToFilledTableGivesNull) {
  DataSet ds = Customers();
  // A field added after rows exist reads Null in every existing row.
  ds.AddField("IMPORTE_SIN_IMPUESTOS", FieldType::kFloat);
  for (ds.First(); !ds.Eof(); ds.Next())
    EXPECT_TRUE(ds.Value("importe_sin_impuestos").IsNull());
  ds.SetDisplayFormat("saldo", "#,##0.00");
  EXPECT_EQ(ds.fields()[2].display_format, "#,##0.00");
}

TEST(DataSetTest, WorksAsForwardCursor) {
  DataSet ds = Customers();
  // The DataSet is used only through its RowCursor base; Customers leaves it on the first row, so
  // the loop counts all 4.
  RowCursor& cursor = ds;
  int n = 0;
  for (; !cursor.Eof(); cursor.Next())
    ++n;
  EXPECT_EQ(n, 4);
}

}  // namespace
}  // namespace mg
