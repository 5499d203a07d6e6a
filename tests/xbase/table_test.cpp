// DBF and FPT files: values, navigation, maintenance, and files of other programs.
#include <gtest/gtest.h>

#include <cstring>

#include "support/support.h"
#include "xbase/table.h"

using namespace xbase;
using qortest::TempDir;

namespace {

const Structure kMovement = {{"HOCODIGO", 'C', 25, 0}, {"HODEBIT", 'N', 15, 2},
                             {"HOREGI", 'N', 7, 0},    {"HOFECHA", 'D', 8, 0},
                             {"HOOK", 'L', 1, 0},      {"HONOTA", 'M', 10, 0}};

std::unique_ptr<Table> openX(const std::filesystem::path& p) {
  return Table::openOrThrow(p, {OpenMode::Exclusive, false, true});
}

void addRow(Table& t, const std::string& code, std::int64_t cents, std::int64_t reg) {
  ASSERT_TRUE(t.append());
  t.putString("HOCODIGO", code);
  t.putMoney("HODEBIT", Money::fromCents(cents));
  t.putInt("HOREGI", reg);
  t.putDate("HOFECHA", *Date::fromYmd(2007, 3, static_cast<int>(reg % 28) + 1));
  t.putBool("HOOK", reg % 2 == 0);
}

std::string python(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = qortest::run(argv);
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

int errorCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.info().genCode;
  }
  return 0;
}

}  // namespace

TEST(Table, HeaderLayoutIsTheFoxProOne) {
  TempDir d;
  Table::create(d / "HO010703", kMovement);
  std::string h = qortest::readFile(d / "HO010703.DBF");
  ASSERT_EQ(h.size(), 32u + 32 * 6 + 1 + 1);
  EXPECT_EQ(static_cast<unsigned char>(h[0]), 0xF5);  // memo present
  EXPECT_EQ(h[28], 0);                                // no tags, no structural flag
  EXPECT_EQ(h[29], 3);
  EXPECT_EQ(static_cast<unsigned char>(h[8]) | (static_cast<unsigned char>(h[9]) << 8), 225);
  EXPECT_EQ(static_cast<unsigned char>(h[10]), 1 + 25 + 15 + 7 + 8 + 1 + 10);
  EXPECT_EQ(std::string(h.data() + 32, 8), "HOCODIGO");
  EXPECT_EQ(h[32 + 11], 'C');
  EXPECT_EQ(h[64 + 12], 26);  // offset of HODEBIT filled in
  EXPECT_EQ(h[224], 0x0D);
  EXPECT_EQ(static_cast<unsigned char>(h[225]), 0x1A);
  EXPECT_TRUE(std::filesystem::exists(d / "HO010703.FPT"));
  EXPECT_EQ(errorCode([&] { Table::create(d / "HO010703", kMovement); }), EG_CREATE);
  EXPECT_EQ(errorCode([&] { Table::create(d / "BAD", {{"A", 'N', 5, 4}}); }), EG_CREATE);
  EXPECT_EQ(Table::open(d / "NONE").status, OpenStatus::Missing);
}

TEST(Table, FieldsAreFoundByNameInAnyCaseAndOnlyByTheirWholeName) {
  TempDir d;
  Structure wide;
  for (int i = 1; i <= 60; ++i) wide.push_back({"HMDEBI" + std::to_string(i), 'N', 5, 0});
  wide.push_back({"ABCDEFGHIJ", 'C', 3, 0});
  Table::create(d / "W", wide);
  auto t = openX(d / "W");
  for (int i = 1; i <= 60; ++i) {
    EXPECT_EQ(t->fieldIndex("HMDEBI" + std::to_string(i)), i - 1);
    EXPECT_EQ(t->fieldIndex("hmDebi" + std::to_string(i) + "  "), i - 1);
  }
  EXPECT_EQ(t->fieldIndex("abcdefghij"), 60);
  ASSERT_TRUE(t->append());
  t->putString("ABCDEFGHIJ", "ab");
  EXPECT_TRUE(t->fieldEquals("abcdefghij", "ab "));  // raw and blank padded, as getString()
  EXPECT_EQ(t->fieldView("abcdefghij"), "ab ");
  EXPECT_FALSE(t->fieldEquals("ABCDEFGHIJ", "ab"));
  for (std::string_view absent : std::vector<std::string_view>{
           "", " ", "HMDEBI", "HMDEBI61", "ABCDEFGHI", "ABCDEFGHIJK", "HMDEBI0",
           std::string_view("HMDEBI1\0", 8), "ABCDEFGHI{", "ABCDEFGHI\xEA", "`BCDEFGHIJ"})
    EXPECT_EQ(t->fieldIndex(absent), -1) << absent;
}

TEST(Table, FieldsByNumberAreTheFieldsByNameAndATableReopenedIsAnotherOne) {
  TempDir d;
  Table::create(d / "HO", kMovement);
  auto t = openX(d / "HO");
  ASSERT_TRUE(t->append());
  const int code = t->fieldIndex("HOCODIGO"), debit = t->fieldIndex("HODEBIT"),
            date = t->fieldIndex("HOFECHA");
  t->putString(code, "1105");
  t->putMoney(debit, Money::fromCents(-1234));
  t->putDate(date, *Date::fromYmd(2007, 3, 9));
  EXPECT_EQ(t->getString("HOCODIGO"), t->fieldView(code));
  EXPECT_EQ(t->fieldView(code), "1105" + std::string(21, ' '));
  EXPECT_EQ(t->getMoney(debit), Money::fromCents(-1234));
  EXPECT_EQ(t->getMoney("HODEBIT"), Money::fromCents(-1234));
  EXPECT_EQ(t->getDate("HOFECHA"), *Date::fromYmd(2007, 3, 9));
  EXPECT_EQ(t->recordBytes().substr(t->fieldOffset(debit), 15), t->fieldView(debit));
  EXPECT_EQ(t->fieldOffset(code), 1u);
  // Out of range or of another type: as by a name that is not there, or of another type.
  EXPECT_EQ(errorCode([&] { t->putMoney(-1, Money()); }), EG_NOVAR);
  EXPECT_EQ(errorCode([&] { (void)t->fieldView(6); }), EG_NOVAR);
  EXPECT_EQ(errorCode([&] { t->putMoney(code, Money()); }), EG_DATATYPE);
  EXPECT_EQ(errorCode([&] { t->putString(debit, "1"); }), EG_DATATYPE);
  EXPECT_EQ(errorCode([&] { (void)t->getMoney(date); }), EG_DATATYPE);
  EXPECT_EQ(errorCode([&] { t->putString(code, std::string(26, 'X')); }), EG_DATAWIDTH);
  // A number is written as Money::toField formats it, or refused when that does not fit.
  for (std::int64_t cents :
       std::vector<std::int64_t>{0, 5, -5, 99, 100, -100, 123456789, 99999999999999, -9999999999999,
                                 100000000000000, -99999999999999, INT64_MIN + 1}) {
    const std::optional<std::string> want = Money::fromCents(cents).toField(15, 2);
    if (want) {
      t->putMoney(debit, Money::fromCents(cents));
      EXPECT_EQ(t->fieldView(debit), *want) << cents;
    } else {
      EXPECT_EQ(errorCode([&] { t->putMoney(debit, Money::fromCents(cents)); }), EG_DATAWIDTH)
          << cents;
    }
  }
  const std::uint64_t first = t->serial();
  t.reset();
  t = openX(d / "HO");
  EXPECT_NE(t->serial(), first);
}

TEST(Table, TypedValuesRoundTripAndRefuseWhatDoesNotFit) {
  TempDir d;
  Table::create(d / "T", kMovement);
  {
    auto t = openX(d / "T");
    ASSERT_TRUE(t->append());
    t->putString("hocodigo", "1105");
    t->putMoney("HODEBIT", Money::fromCents(-25050));
    t->putInt("HOREGI", 1234567);
    t->putDate("HOFECHA", *Date::fromYmd(2007, 3, 1));
    t->putBool("HOOK", true);
    t->putMemo("HONOTA", std::string(300, 'x') + "fin");
    EXPECT_EQ(errorCode([&] { t->putInt("HOREGI", 12345678); }), EG_DATAWIDTH);
    EXPECT_EQ(errorCode([&] { t->putMoney("HODEBIT", Money::fromUnits(1000000000000)); }),
              EG_DATAWIDTH);
    EXPECT_EQ(errorCode([&] { t->putString("HOCODIGO", std::string(26, 'A')); }), EG_DATAWIDTH);
    t->putString("HOCODIGO", "1105" + std::string(30, ' '));  // blanks beyond the width fit
    EXPECT_EQ(errorCode([&] { t->putString("NOFIELD", "x"); }), EG_NOVAR);
    EXPECT_EQ(errorCode([&] { t->getDate("HOOK"); }), EG_DATATYPE);
    ASSERT_TRUE(t->append());  // a second row left blank
  }
  auto t = openX(d / "T.DBF");
  EXPECT_EQ(t->recordCount(), 2u);
  EXPECT_EQ(t->getString("HOCODIGO"), "1105" + std::string(21, ' '));
  EXPECT_EQ(t->getString("HODEBIT"), "        -250.50");
  EXPECT_EQ(t->getMoney("HODEBIT"), Money::fromCents(-25050));
  EXPECT_EQ(t->getInt("HOREGI"), 1234567);
  EXPECT_DOUBLE_EQ(t->getDouble("HODEBIT"), -250.5);
  EXPECT_EQ(t->getDate("HOFECHA"), *Date::fromYmd(2007, 3, 1));
  EXPECT_TRUE(t->getBool("HOOK"));
  EXPECT_EQ(t->getMemo("HONOTA"), std::string(300, 'x') + "fin");
  std::string field = "HOREG";
  EXPECT_EQ(t->getInt(field + "I"), 1234567);  // names built at run time

  t->skip();
  EXPECT_TRUE(t->getMoney("HODEBIT").isZero());
  EXPECT_TRUE(t->getDate("HOFECHA").isBlank());
  EXPECT_FALSE(t->getBool("HOOK"));
  EXPECT_EQ(t->getMemo("HONOTA"), "");
  t->putDouble("HODEBIT", 2.675);  // half away from zero on the decimal value
  EXPECT_EQ(t->getString("HODEBIT"), "           2.68");
  t->putDouble("HODEBIT", -0.125);
  EXPECT_EQ(t->getString("HODEBIT"), "          -0.13");

  // The stored texts of numbers at the edges of their fields; one that does not fit leaves
  // the field as it was.
  struct Put {
    std::int64_t cents, reg;
    const char *debit, *regText;
  } puts[] = {{0, 0, "           0.00", "      0"},
              {-1, -1, "          -0.01", "     -1"},
              {5, 9999999, "           0.05", "9999999"},
              {-10, -999999, "          -0.10", "-999999"},
              {99999999999999, 42, "999999999999.99", "     42"},
              {-9999999999999, -7, "-99999999999.99", "     -7"}};
  for (const Put& p : puts) {
    t->putMoney("HODEBIT", Money::fromCents(p.cents));
    t->putInt("HOREGI", p.reg);
    EXPECT_EQ(t->getString("HODEBIT"), p.debit) << p.cents;
    EXPECT_EQ(t->getString("HOREGI"), p.regText) << p.reg;
  }
  EXPECT_EQ(errorCode([&] { t->putMoney("HODEBIT", Money::fromCents(-99999999999999)); }),
            EG_DATAWIDTH);
  EXPECT_EQ(errorCode([&] { t->putInt("HOREGI", -1000000); }), EG_DATAWIDTH);
  EXPECT_EQ(t->getString("HODEBIT"), "-99999999999.99");
  EXPECT_EQ(t->getString("HOREGI"), "     -7");
}

TEST(Table, NavigationHidesDeletedRowsAndFollowsFilters) {
  TempDir d;
  Table::create(d / "T", kMovement);
  auto t = openX(d / "T");
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(t->bof());
  for (int i = 1; i <= 6; ++i) addRow(*t, "C" + std::to_string(i), i * 100, i);
  t->go(2);
  t->deleteRecord();
  t->go(6);
  t->deleteRecord();
  auto visit = [&] {
    std::vector<std::uint32_t> seen;
    for (t->goTop(); !t->eof(); t->skip()) seen.push_back(t->recno());
    return seen;
  };
  EXPECT_EQ(visit(), (std::vector<std::uint32_t>{1, 3, 4, 5}));
  t->goBottom();
  EXPECT_EQ(t->recno(), 5u);
  t->skip();
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recno(), 7u);
  t->skip(-1);
  EXPECT_EQ(t->recno(), 5u);
  t->goTop();
  t->skip(-1);
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 1u);
  t->setFilter([](const Table& r) { return r.getInt("HOREGI") % 2 == 1; });
  EXPECT_EQ(visit(), (std::vector<std::uint32_t>{1, 3, 5}));
  EXPECT_EQ(t->keyCount(), 3u);
  t->go(5);
  EXPECT_EQ(t->keyPosition(), 3u);
  EXPECT_TRUE(t->goPosition(2));
  EXPECT_EQ(t->recno(), 3u);
  Filter saved = t->filter();
  t->clearFilter();
  t->setShowDeleted(true);
  EXPECT_EQ(visit().size(), 6u);
  t->setShowDeleted(false);
  t->setFilter(saved);
  EXPECT_EQ(visit().size(), 3u);
  t->clearFilter();
  t->go(2);
  EXPECT_TRUE(t->isDeleted());
  t->recall();
  EXPECT_EQ(visit().size(), 5u);
  EXPECT_FALSE(t->go(99));
  EXPECT_TRUE(t->eof());
}

TEST(Table, PackZapAppendFromAndCopyTo) {
  TempDir d;
  Table::create(d / "T", kMovement);
  auto t = openX(d / "T");
  for (int i = 1; i <= 5; ++i) addRow(*t, "C" + std::to_string(i), i, i);
  t->putMemo("HONOTA", "last memo");
  t->go(3);
  t->deleteRecord();
  t.reset();
  // Another structure: a field less, a field more, a narrower text.
  Table::create(d / "OTHER", {{"HOCODIGO", 'C', 3, 0},
                              {"HOREGI", 'N', 7, 0},
                              {"EXTRA", 'C', 5, 0},
                              {"HONOTA", 'M', 10, 0}});
  {
    auto o = openX(d / "OTHER");
    EXPECT_EQ(o->appendFrom(d / "T", [](const Table& r) { return r.getInt("HOREGI") > 1; }), 3u);
    o->goTop();
    EXPECT_EQ(o->getString("HOCODIGO"), "C2 ");
    EXPECT_EQ(o->getString("EXTRA"), "     ");
    o->goBottom();
    EXPECT_EQ(o->getMemo("HONOTA"), "last memo");
  }
  t = openX(d / "T");
  {
    auto o = openX(d / "OTHER");
    t->go(2);
    EXPECT_EQ(o->appendFrom(*t), 4u);  // the source open exclusively here
    EXPECT_EQ(t->recno(), 2u);
    EXPECT_EQ(o->recordCount(), 7u);
  }
  EXPECT_EQ(t->copyTo(d / "COPY"), 4u);
  {
    auto c = openX(d / "COPY");
    EXPECT_EQ(c->structure().size(), kMovement.size());
    EXPECT_EQ(c->recordCount(), 4u);
    c->goBottom();
    EXPECT_EQ(c->getMemo("HONOTA"), "last memo");
  }
  t->pack();
  EXPECT_EQ(t->recordCount(), 4u);
  t->go(3);
  EXPECT_EQ(t->getInt("HOREGI"), 4);
  t->zap();
  EXPECT_EQ(t->recordCount(), 0u);
  EXPECT_TRUE(t->eof());
  t.reset();
  EXPECT_EQ(qortest::readFile(d / "T.DBF").size(), 225u + 1);
}

TEST(Table, IndependentReaderSeesValuesDeletedFlagAndCodePage) {
  if (!qortest::haveProgram("python3")) GTEST_SKIP();
  TempDir d;
  Table::create(d / "T", kMovement);
  {
    auto t = openX(d / "T");
    addRow(*t, "Cami\xF1o", -25050, 7);
    t->putMemo("HONOTA", "memo \xE1rbol");
    addRow(*t, "BORRADO", 1, 8);
    t->deleteRecord();
  }
  std::string out = python(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], load=True)
print(t.encoding)
for r in t.records: print(r['HOCODIGO'], r['HODEBIT'], r['HOREGI'], r['HOFECHA'], r['HOOK'], r['HONOTA'])
for r in t.deleted: print('deleted', r['HOCODIGO'])
)",
                           {(d / "T.DBF").string()});
  EXPECT_EQ(out, "cp1252\nCamiño -250.5 7 2007-03-08 False memo árbol\ndeleted BORRADO\n");
}

TEST(Table, ReadsTablesWrittenByAnotherProgram) {
  if (!qortest::haveProgram("python3")) GTEST_SKIP();
  // FoxPro with a memo; Visual FoxPro (a 263-byte backlink after the fields); dBase III
  // (the year stored as year - 1900).
  for (const char* type : {"fp", "vfp", "db3"}) {
    TempDir d;
    const bool memo = std::string(type) == "fp";
    python(R"(
import sys, dbf, datetime
memo = sys.argv[2] == 'fp'
t = dbf.Table(sys.argv[1], 'NOMBRE C(20); VALOR N(12,2); FECHA D; ACTIVO L' + ('; NOTA M' if memo else ''),
              dbf_type=sys.argv[2], codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('Peña', -250.5, datetime.date(2007, 3, 1), True) + (('una nota',) if memo else ()))
t.append(('Otro', 12, None, False) + (('',) if memo else ()))
dbf.delete(t[1])
t.close()
)",
           {(d / "foreign.dbf").string(), type});
    auto t = Table::openOrThrow(d / "foreign.dbf", {OpenMode::Shared, true, true});
    EXPECT_EQ(t->recordCount(), 2u) << type;
    EXPECT_EQ(t->getString("NOMBRE"),
              "Pe\xF1"
              "a" +
                  std::string(16, ' '))
        << type;
    EXPECT_EQ(t->getMoney("VALOR"), Money::fromCents(-25050)) << type;
    EXPECT_EQ(t->getDate("FECHA"), *Date::fromYmd(2007, 3, 1)) << type;
    EXPECT_TRUE(t->getBool("ACTIVO")) << type;
    if (memo) {
      EXPECT_EQ(t->getMemo("NOTA"), "una nota");
    }
    t->skip();
    EXPECT_TRUE(t->eof()) << type;  // the second row is deleted
  }
}

TEST(Table, RefusesBrokenFiles) {
  TempDir d;
  Table::create(d / "GOOD", {{"A", 'C', 5, 0}, {"B", 'N', 5, 0}});
  {
    auto t = openX(d / "GOOD");
    t->append();
    t->putString("A", "x");
  }
  const std::string good = qortest::readFile(d / "GOOD.DBF");
  auto patched = [&](std::size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"short", good.substr(0, 20)},
      {"version", patched(0, "\x07")},
      {"header length beyond the file", patched(8, std::string("\xFF\x7F", 2))},
      {"no terminator", patched(96, "A")},
      {"field type", patched(32 + 11, "X")},
      {"record length too small", patched(10, std::string("\x03\x00", 2))},
      {"zero field length", patched(32 + 16, std::string("\x00", 1))},
  };
  for (const auto& c : cases) {
    qortest::writeFile(d / "BAD.DBF", c.bytes);
    EXPECT_EQ(errorCode([&] { Table::open(d / "BAD.DBF"); }), EG_CORRUPTION) << c.what;
  }
  // A count in the header that disagrees with the file: the file size holds.
  qortest::writeFile(d / "BAD.DBF", patched(4, std::string("\x09\x00", 2)));
  EXPECT_EQ(Table::openOrThrow(d / "BAD.DBF")->recordCount(), 1u);
}
