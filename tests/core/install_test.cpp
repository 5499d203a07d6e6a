#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "core/company_files.h"
#include "core/password.h"
#include "core/shipped.h"
#include "core_fixture.h"
#include "platform/paths.h"
#include "platform/xtext.h"

using namespace qor::core;
using xbase::Table;
namespace fs = std::filesystem;

namespace {

// python3-dbfread: one line per table, "name|record length|rows|FIELD:T:len:dec,..."
const char* kDbfReader = R"PY(
import sys
from dbfread import DBF
for path in sys.argv[1:]:
    t = DBF(path, load=False, raw=True)
    fields = ",".join("%s:%s:%d:%d" % (f.name, f.type, f.length, f.decimal_count) for f in t.fields)
    print("%s|%d|%d|%s" % (path, t.header.recordlen, len(t), fields))
)PY";

// python3-dbfread: the keys of one character field in byte order, as hex, one per line.
const char* kSortedKeys = R"PY(
import sys
from dbfread import DBF
t = DBF(sys.argv[1], raw=True)
keys = sorted(r[sys.argv[2]].rstrip(b" ") for r in t)
for k in keys: print(k.hex())
)PY";

// Perl XBase::Index: "tag|key expression|keys|hex keys in index order..."
const char* kCdxReader = R"PL(
use XBase::Index;
my $file = shift;
my $i = XBase::Index->new($file, type => "C");
for my $t ($i->tags) {
  my $x = XBase::Index->new($file, type => "C", tag => $t);
  $x->prepare_select;
  my @keys;
  while (my ($k, $r) = $x->fetch) { $k =~ s/ +$//; push @keys, unpack("H*", $k); }
  print join("|", $t, $x->{key_string}, scalar(@keys), @keys), "\n";
}
)PL";

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(s);
  while (std::getline(in, item, sep)) out.push_back(item);
  return out;
}

std::string fieldList(const xbase::Structure& s) {
  std::string out;
  for (const auto& f : s) {
    if (!out.empty()) out += ",";
    out +=
        f.name + ":" + f.type + ":" + std::to_string(f.length) + ":" + std::to_string(f.decimals);
  }
  return out;
}

int recordLength(const xbase::Structure& s) {
  int n = 1;
  for (const auto& f : s) n += f.length;
  return n;
}

}  // namespace

TEST(Installer, IndependentReadersConfirmEveryShippedTable) {
  qortest::InstalledRoot root;
  ASSERT_TRUE(root.result.ok);
  const TPUBLICA& Pub = root.session.Pub;
  const auto tables = shippedTables(Pub);
  ASSERT_EQ(tables.size(), 17u);

  std::vector<std::string> argv = {"/usr/bin/python3", "-c", kDbfReader};
  for (const auto& t : tables) argv.push_back(qor::platform::resolve(t.path, ".DBF").string());
  const auto dbf = qortest::run(argv);
  ASSERT_EQ(dbf.status, 0) << dbf.output;
  const auto lines = split(dbf.output, '\n');
  ASSERT_EQ(lines.size(), tables.size()) << dbf.output;

  const std::map<std::string, int> rows = {{"QORUSUA", 1},   {"QORUSUB", 0},     {"QOREMPR", 0},
                                           {"QORACTI", 502}, {"QORCIUD", 1122},  {"QORGRUP", 8},
                                           {"QORTRME", 0},   {"QORPUC01", 2502}, {"HCONFIG", 1}};
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const auto parts = split(lines[i], '|');
    ASSERT_EQ(parts.size(), 4u) << lines[i];
    EXPECT_EQ(std::stoi(parts[1]), recordLength(tables[i].fields)) << tables[i].name;
    EXPECT_EQ(std::stoi(parts[2]), rows.count(tables[i].name) ? rows.at(tables[i].name) : 0)
        << tables[i].name;
    EXPECT_EQ(parts[3], fieldList(tables[i].fields)) << tables[i].name;
  }

  // What the system itself reads of the shipped tables, as it reads it.
  struct Fixed {
    const char* table;
    const char* field;
    char type;
    int length;
  } fixed[] = {{"QORUSUA", "ZKCODI", 'C', 3},     {"QORUSUA", "ZKUSUA", 'C', 15},
               {"QORUSUA", "ZKCLAV", 'C', 6},     {"QORUSUA", "ZKNOMB", 'C', 40},
               {"QORUSUA", "ZKENTR", 'L', 1},     {"QORUSUA", "ZKENHO", 'C', 8},
               {"QORUSUB", "DMMENU", 'C', 10},    {"QORUSUB", "DM1CAMB", 'C', 1},
               {"QOREMPR", "QORECODI", 'C', 2},   {"QOREMPR", "QOREDIGI", 'C', 1},
               {"QOREMPR", "QORECLAV", 'C', 6},   {"QOREMPR", "QOREFECH", 'D', 8},
               {"QORCIUD", "QORCIUCOD", 'C', 5},  {"QORCIUD", "QORCIUNOM", 'C', 35},
               {"QORCIUD", "QORCIUQOR", 'L', 1},  {"QORGRUP", "QORGRUCOD", 'C', 3},
               {"QORACTI", "QORACTNOM", 'C', 70}, {"QORTRME", "QORTRMDIA", 'D', 8},
               {"QORPUC01", "HMCODIGO", 'C', 25}, {"QORPUC01", "HMCUENTA", 'C', 35}};
  for (const auto& f : fixed) {
    const auto t =
        std::find_if(tables.begin(), tables.end(), [&](auto& s) { return s.name == f.table; });
    ASSERT_NE(t, tables.end());
    const auto field = std::find_if(t->fields.begin(), t->fields.end(),
                                    [&](auto& d) { return d.name == f.field; });
    ASSERT_NE(field, t->fields.end()) << f.field;
    EXPECT_EQ(field->type, f.type) << f.field;
    EXPECT_EQ(field->length, f.length) << f.field;
  }
  for (const char* stamped : {"QOREMPR", "QORACTI", "QORGRUP"}) {
    const auto t =
        std::find_if(tables.begin(), tables.end(), [&](auto& s) { return s.name == stamped; });
    EXPECT_EQ(t->fields.back().name, "HUSUTIM") << stamped;
  }

  // Tags: names, expressions and key order as another reader sees them.
  const std::map<std::string, std::vector<std::pair<std::string, std::string>>> tags = {
      {"QORUSUA", {{"IUCOD", "ZKCODI"}, {"IUNOM", "ZKNOMB"}}},
      {"QORUSUB", {{"DMMENU", "DMMENU"}}},
      {"QOREMPR", {{"IECOD", "QORECODI"}, {"IENOM", "QOREEMPR"}}},
      {"QORACTI", {{"HACCOD", "QORACTCOD"}, {"HACNOM", "QORACTNOM"}}},
      {"QORCIUD", {{"HCICOD", "QORCIUCOD"}, {"HCINOM", "QORCIUNOM"}}},
      {"QORGRUP", {{"HGRCOD", "QORGRUCOD"}, {"HGRNOM", "QORGRUNOM"}}},
      {"QORTRME", {{"HTMCOD", "QORTRMDIA"}}},
      {"QORPUC01", {{"HSDCOD", "HMCODIGO"}}}};
  for (const auto& t : tables) {
    const fs::path cdx = qor::platform::resolve(t.path, ".CDX");
    if (!tags.count(t.name)) {
      EXPECT_FALSE(fs::exists(cdx)) << t.name;
      continue;
    }
    const auto perl = qortest::run({"/usr/bin/perl", "-e", kCdxReader, cdx.string()});
    ASSERT_EQ(perl.status, 0) << perl.output;
    const auto tagLines = split(perl.output, '\n');
    const auto& want = tags.at(t.name);
    ASSERT_EQ(tagLines.size(), want.size()) << t.name << "\n" << perl.output;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const auto parts = split(tagLines[i], '|');
      ASSERT_GE(parts.size(), 3u);
      EXPECT_EQ(parts[0], want[i].first) << t.name;
      EXPECT_EQ(parts[1], want[i].second) << t.name;
      EXPECT_EQ(std::stoi(parts[2]), rows.at(t.name)) << t.name << " " << parts[0];
      if (want[i].second == "QORTRMDIA") continue;
      const auto sorted =
          qortest::run({"/usr/bin/python3", "-c", kSortedKeys,
                        qor::platform::resolve(t.path, ".DBF").string(), want[i].second});
      ASSERT_EQ(sorted.status, 0) << sorted.output;
      const std::vector<std::string> inIndex(parts.begin() + 3, parts.end());
      EXPECT_EQ(inIndex, split(sorted.output, '\n')) << t.name << " " << parts[0];
    }
  }
}

TEST(Installer, ShippedRowsComeFromTheProjectData) {
  qortest::InstalledRoot root;
  const TPUBLICA& Pub = root.session.Pub;
  auto cities = Table::openOrThrow(qor::platform::resolve(Pub.HCIU, ".DBF"));
  cities->setOrder(1);
  ASSERT_TRUE(cities->seek("05001"));
  EXPECT_EQ(qor::platform::AllTrim(cities->getString("QORCIUNOM")), "MEDELL\xCDN");
  EXPECT_TRUE(cities->getBool("QORCIUQOR"));
  EXPECT_EQ(cities->getInt("QORCIUREG"), 0);
  ASSERT_TRUE(cities->seek("88001"));
  // Cut to the field's width, not refused.
  EXPECT_EQ(cities->getString("QORCIUDEP"),
            std::string("ARCHIPI\xC9LAGO DE SAN ANDR\xC9S, PROVIDE"));

  auto acts = Table::openOrThrow(qor::platform::resolve(Pub.HACE, ".DBF"));
  for (acts->goTop(); !acts->eof(); acts->skip()) {
    EXPECT_EQ(qor::platform::AllTrim(acts->getString("QORACTCOD")).size(), 4u);
    EXPECT_TRUE(acts->getBool("QORACTQOR"));
    EXPECT_EQ(acts->getString("HUSUCOD"), "00");
  }

  auto puc = Table::openOrThrow(qor::platform::resolve(Pub.HPUC, ".DBF"));
  puc->setOrder(1);
  struct Row {
    const char* code;
    const char* cls;
    const char* open;
  } expected[] = {{"1", "CL", " "},      {"11", "GR", " "},   {"1105", "CU", " "},
                  {"110505", "SU", " "}, {"2205", "CU", "S"}, {"2408", "CU", "S"},
                  {"121595", "SU", "S"}, {"1295", "CU", " "}, {"129595", "SU", "S"}};
  for (const auto& r : expected) {
    ASSERT_TRUE(puc->seek(r.code)) << r.code;
    EXPECT_EQ(puc->getString("HMCLASES"), r.cls) << r.code;
    EXPECT_EQ(puc->getString("HMCONTRO"), r.open) << r.code;
  }
  int open = 0;
  for (puc->goTop(); !puc->eof(); puc->skip()) open += puc->getString("HMCONTRO") == "S";
  EXPECT_EQ(open, 76 + 123);

  auto config = Table::openOrThrow(qor::platform::resolve(Pub.HCFG, ".DBF"));
  config->goTop();
  EXPECT_EQ(qor::platform::AllTrim(config->getString("HRUTA")), "");
  EXPECT_EQ(config->getString("HFOND"), "S");
  EXPECT_TRUE(fs::is_directory(qor::platform::resolve(Pub.DirRep)));
  for (int i = 0; i <= 7; ++i) {
    const std::string name = i == 0 ? "HTEMPMOV" : "HTEMPM" + twoDigits(i);
    auto work = Table::openOrThrow(qor::platform::resolve(Pub.DirTem + "\\" + name, ".DBF"),
                                   {xbase::OpenMode::Exclusive});
    EXPECT_EQ(work->structure().size(), 20u) << name;
    EXPECT_EQ(work->recordLength(), 192) << name;
  }
}

TEST(Installer, SetupProgramReportsTheAdministratorAndNeverOverwrites) {
  qortest::DriveRoot root;
  ::setenv("QORDENAN_DATA", qortest::dataDir().c_str(), 1);
  const std::string setup = std::string(QOR_BINARY_DIR) + "/app/qordenan-setup";
  const auto first = qortest::run({setup, "--demo", "--admin-alias", "JEFE"});
  ASSERT_EQ(first.status, 0) << first.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(first.output, m, std::regex("alias JEFE, password ([A-Z0-9]{6})")))
      << first.output;
  const std::string password = m[1];

  TPUBLICA Pub;
  Pub.Rutas("");
  auto HUSU = Table::openOrThrow(qor::platform::resolve(Pub.HUSU, ".DBF"));
  HUSU->goTop();
  EXPECT_EQ(qor::platform::AllTrim(HUSU->getString("ZKUSUA")), "JEFE");
  EXPECT_EQ(checkUserPassword(Pub, *HUSU, password).check, PasswordCheck::Ok);
  EXPECT_EQ(HUSU->getString("ZKCLAV"), std::string(6, ' '));

  // --demo: company 01 of the current year, made by company creation.
  const std::string yy = twoDigits(xbase::Date::today().year() % 100);
  EXPECT_TRUE(fs::exists(qor::platform::resolve("\\QORDENAn\\QOR01\\HM01" + yy, ".DBF")));
  EXPECT_TRUE(fs::exists(qor::platform::resolve("\\QORDENAn\\QOR01\\HO01" + yy + "13", ".CDX")));
  auto HEMP = Table::openOrThrow(qor::platform::resolve(Pub.HEMP, ".DBF"));
  ASSERT_EQ(HEMP->recordCount(), 1u);
  HEMP->goTop();
  EXPECT_EQ(HEMP->getString("QORECODI"), "01");
  EXPECT_EQ(HEMP->getString("QOREDIGI"), "2");  // 900000001 carries its check digit
  EXPECT_EQ(qor::platform::AllTrim(HEMP->getString("QOREANOS")),
            std::to_string(xbase::Date::today().year()));

  const std::string usersBefore = qortest::readFile(qor::platform::resolve(Pub.HUSU, ".DBF"));
  const auto second = qortest::run({setup, "--admin-password", "otra"});
  EXPECT_NE(second.status, 0);
  EXPECT_NE(second.output.find("already exists"), std::string::npos) << second.output;
  EXPECT_EQ(qortest::readFile(qor::platform::resolve(Pub.HUSU, ".DBF")), usersBefore);
  ::unsetenv("QORDENAN_DATA");
}

TEST(Installer, SetupProgramDoesNotEchoAGivenPassword) {
  qortest::DriveRoot root;
  ::setenv("QORDENAN_DATA", qortest::dataDir().c_str(), 1);
  const std::string setup = std::string(QOR_BINARY_DIR) + "/app/qordenan-setup";
  const auto r = qortest::run({setup, "--admin-alias", "JEFE", "--admin-password", "Kq7Zx2"});
  ::unsetenv("QORDENAN_DATA");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("Kq7Zx2"), std::string::npos) << r.output;
  TPUBLICA Pub;
  Pub.Rutas("");
  auto HUSU = Table::openOrThrow(qor::platform::resolve(Pub.HUSU, ".DBF"));
  HUSU->goTop();
  EXPECT_EQ(checkUserPassword(Pub, *HUSU, "Kq7Zx2").check, PasswordCheck::Ok);
}

TEST(Installer, RefusesBadAdministratorDataAndLeavesNothing) {
  qortest::DriveRoot root;
  InstallOptions o;
  o.dataDir = qortest::dataDir();
  o.adminPassword = "toolong7";
  EXPECT_FALSE(installDataRoot(o).ok);
  o.adminPassword = "";
  EXPECT_FALSE(installDataRoot(o).ok);
  o.adminPassword = "ok";
  o.adminAlias = "   ";
  EXPECT_FALSE(installDataRoot(o).ok);
  // Missing sources: the half-made root is removed again.
  o.adminAlias = "ADMIN";
  o.dataDir = root.path() / "nowhere";
  const InstallResult r = installDataRoot(o);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("nothing was left"), std::string::npos) << r.message;
  EXPECT_FALSE(fs::exists(root.path() / "QORDENAn"));
}

TEST(Configuration, ReadSharedAndReadOnlyAndClearWhenMissingOrEmpty) {
  qortest::InstalledRoot root;
  const fs::path file = qor::platform::resolve("\\QORDENAn\\TEMPORAL\\ARC\\HCONFIG", ".DBF");

  // Several stations at once: a copy holding the table open does not stop another start.
  auto held = Table::openOrThrow(file);
  Session s;
  EXPECT_FALSE(startSession(s).has_value());
  EXPECT_EQ(s.Pub.Rut, "");
  EXPECT_EQ(s.Pub.HUSU, "\\QORDENAn\\SYS\\DBF\\QORUSUA");
  held.reset();
  {
    // A copy that holds it exclusively (an old station) is named, not waited for.
    auto exclusive = Table::openOrThrow(file, {xbase::OpenMode::Exclusive});
    const ConfigRead busy = readConfig("\\QORDENAn\\TEMPORAL\\ARC\\HCONFIG");
    ASSERT_FALSE(busy.config.has_value());
    EXPECT_EQ(busy.error.message, "Archivo bloqueado por otro USUARIO");
    EXPECT_EQ(busy.error.title, file.string());
  }

  {
    auto t = Table::openOrThrow(file, {xbase::OpenMode::Exclusive});
    t->goTop();
    t->putString("HRUTA", "  /srv/qor  ");
  }
  ConfigRead read = readConfig("\\QORDENAn\\TEMPORAL\\ARC\\HCONFIG");
  ASSERT_TRUE(read.config.has_value());
  EXPECT_EQ(qor::platform::AllTrim(read.config->HRUTA), "/srv/qor");
  EXPECT_EQ(read.config->HFOND, "S");
  Session trimmed;
  ASSERT_FALSE(startSession(trimmed).has_value());
  EXPECT_EQ(trimmed.Pub.Rut, "/srv/qor");
  EXPECT_EQ(trimmed.Pub.HEMP, "/srv/qor\\QORDENAn\\SYS\\DBF\\QOREMPR");

  {
    auto t = Table::openOrThrow(file, {xbase::OpenMode::Exclusive});
    t->zap();
  }
  Session empty;
  auto error = startSession(empty);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->message.find(file.string()), std::string::npos) << error->message;
  EXPECT_NE(error->message.find("no tiene registros"), std::string::npos) << error->message;

  fs::remove(file);
  Session missing;
  error = startSession(missing);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->title, "Error de Archivo");
  EXPECT_NE(error->message.find(file.string()), std::string::npos) << error->message;
  EXPECT_NE(error->message.find("No existe"), std::string::npos) << error->message;
}
