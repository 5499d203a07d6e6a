#include "core/shipped.h"

#include <sodium.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "core/chart.h"
#include "core/aliases.h"
#include "core/company.h"
#include "core/fields.h"
#include "core/helpers.h"
#include "core/nit.h"
#include "core/password.h"
#include "core/session.h"
#include "core/text.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/xtext.h"

namespace qor::core {

namespace fs = std::filesystem;

namespace {

using namespace fields;

xbase::Structure withAudit(xbase::Structure s) {
  addAudit(s);
  return s;
}

xbase::TagDef tag(const char* name, const char* key) {
  return {name, key, "", false, false};
}

// RFC 4180 rows of a UTF-8 file; the first row (the header) is dropped.
std::vector<std::vector<std::string>> readCsv(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  bool any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        field += ch;
      }
      continue;
    }
    if (ch == '"') {
      quoted = true;
      any = true;
    } else if (ch == ',') {
      row.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (ch == '\n' || ch == '\r') {
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !field.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
      }
      row.clear();
      field.clear();
      any = false;
    } else {
      field += ch;
      any = true;
    }
  }
  if (any || !field.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  if (quoted) throw std::runtime_error("unterminated quote in " + file.string());
  if (!rows.empty()) rows.erase(rows.begin());
  return rows;
}

// A CSV text in Windows-1252, cut to the field's width.
void putText(xbase::Table& t, std::string_view field, const std::string& utf8) {
  const std::string bytes = W(utf8);
  const auto len = static_cast<std::size_t>(t.structure().at(t.fieldIndex(field)).length);
  t.putString(field, bytes.substr(0, std::min(len, bytes.size())));
}

std::string randomPassword() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
  static constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string pw;
  for (int i = 0; i < 6; ++i) pw += alphabet[randombytes_uniform(sizeof alphabet - 1)];
  return pw;
}

struct Filler {
  const TPUBLICA& Pub;
  const fs::path& dataDir;
  const InstallOptions& options;
  std::string adminPassword;

  void fill(const ShippedTable& t, xbase::Table& table) const {
    if (t.name == "QORUSUA") {
      // The login tells users apart by six characters of the alias.
      if (auto other = aliasTakenBy(table, W(platform::AllTrim(options.adminAlias))))
        throw std::runtime_error(aliasTakenText(options.adminAlias, *other));
      table.append();
      table.putString("ZKCODI", "000");
      table.putString("ZKUSUA", W(platform::AllTrim(options.adminAlias)));
      table.putString("ZKNOMB", "ADMINISTRADOR");
      table.putDate("ZKFECH", options.today);
      table.putBool("ZKENTR", false);
      setUserPassword(table, adminPassword);
    } else if (t.name == "QORACTI") {
      for (const auto& r : readCsv(dataDir / "ciiu.csv")) {
        if (r.size() < 2 || r[0].size() != 4 ||
            r[0].find_first_not_of("0123456789") != std::string::npos)
          continue;  // sections, divisions and groups are not activities
        table.append();
        putText(table, "QORACTCOD", r[0]);
        putText(table, "QORACTNOM", r[1]);
        table.putInt("QORACTREG", 0);
        table.putBool("QORACTQOR", true);
        SELLAREG(table, Pub);
      }
    } else if (t.name == "QORCIUD") {
      for (const auto& r : readCsv(dataDir / "divipola.csv")) {
        if (r.size() < 3) throw std::runtime_error("divipola.csv: a row without three fields");
        table.append();
        putText(table, "QORCIUCOD", r[0]);
        putText(table, "QORCIUNOM", r[1]);
        putText(table, "QORCIUDEP", r[2]);
        table.putInt("QORCIUREG", 0);
        table.putBool("QORCIUQOR", true);
      }
    } else if (t.name == "QORGRUP") {
      for (const auto& r : readCsv(dataDir / "groups.csv")) {
        if (r.size() < 2) throw std::runtime_error("groups.csv: a row without two fields");
        table.append();
        putText(table, "QORGRUCOD", r[0]);
        putText(table, "QORGRUNOM", r[1]);
        table.putInt("QORGRUREG", 0);
        SELLAREG(table, Pub);
      }
    } else if (t.name == "QORPUC01") {
      const auto rows = readCsv(dataDir / "puc.csv");
      std::set<std::string> codes;
      for (const auto& r : rows) codes.insert(r.at(0));
      for (const auto& r : rows) {
        // The template holds the four official levels only.
        const std::string_view cls = classOfLength(r.at(0).size());
        if (cls.empty() || levelOfClass(cls) > 4 || r.size() < 2)
          throw std::runtime_error("puc.csv: bad row " + r.at(0));
        table.append();
        putText(table, "HMCODIGO", r[0]);
        putText(table, "HMCUENTA", r[1]);
        table.putString("HMCLASES", cls);
        for (const char* flag : {"HMN", "HMC", "HMI", "HMA"}) table.putString(flag, "N");
        table.putString("HMCONTRO", openCodeMark(r[0], codes));
      }
    } else if (t.name == "HCONFIG") {
      table.append();
      table.putString("HRUTA", "");
      table.putString("HFOND", "S");
    }
  }
};

}  // namespace

fs::path defaultDataDir() {
  if (auto dir = platform::setting("QORDENAN_DATA")) return *dir;
  return QOR_DATA_DIR;
}

std::string openCodeMark(const std::string& code, const std::set<std::string>& allCodes) {
  if (code.size() == 6) return code.compare(4, 2, "95") == 0 ? "S" : " ";
  if (code.size() != 4) return " ";
  for (auto it = allCodes.upper_bound(code); it != allCodes.end() && it->starts_with(code); ++it)
    if (it->size() == 6) return " ";
  return "S";
}

std::vector<ShippedTable> shippedTables(const TPUBLICA& Pub) {
  std::vector<ShippedTable> t;
  t.push_back(
      {"QORUSUA",
       Pub.HUSU,
       {C("ZKCODI", 3), C("ZKUSUA", 15), C("ZKCLAV", 6), C("ZKNIVE", 2), C("ZKNOMB", 40),
        C("ZKDIRE", 40), C("ZKTELE", 15), D("ZKFECH"), L("ZKENTR"), D("ZKENFE"), C("ZKENHO", 8),
        D("ZKSAFE"), C("ZKSAHO", 8), C(std::string(kUserHashField), kHashFieldLength)},
       {tag("IUCOD", "ZKCODI"), tag("IUNOM", "ZKNOMB")}});
  t.push_back({"QORUSUB",
               Pub.HUSB,
               {C("DMMENU", 10), C("DMNOMB", 47), C("DMAU01", 1), C("DM1CREA", 1), C("DM1MODI", 1),
                C("DM1BORR", 1), C("DM1IMPR", 1), C("DM1CAMB", 1)},
               {tag("DMMENU", "DMMENU")}});
  t.push_back({"QOREMPR",
               Pub.HEMP,
               withAudit({C("QORECODI", 2),
                          C("QOREEMPR", 48),
                          C("QORENITC", 10),
                          C("QOREDIGI", 1),
                          C("QORETELE", 28),
                          C("QORETFAX", 12),
                          C("QOREDIRE", 38),
                          C("QOREGERE", 40),
                          C("QOREDOMI", 30),
                          C("QORECLAV", 6),
                          C(std::string(kCompanyHashField), kHashFieldLength),
                          C("QORESINO", 2),
                          C("QOREACTI", 8),
                          C("QOREPUCS", 3),
                          C("QOREPERS", 8),
                          C("QOREIMPR", 2),
                          C("QOREREGI", 25),
                          D("QOREFECH"),
                          C("QOREANOS", 200),
                          N("QORPERIO", 2)}),
               {tag("IECOD", "QORECODI"), tag("IENOM", "QOREEMPR")}});
  t.push_back(
      {"QORACTI",
       Pub.HACE,
       withAudit({C("QORACTCOD", 8), C("QORACTNOM", 70), N("QORACTREG", 5), L("QORACTQOR")}),
       {tag("HACCOD", "QORACTCOD"), tag("HACNOM", "QORACTNOM")}});
  t.push_back({"QORCIUD",
               Pub.HCIU,
               {C("QORCIUCOD", 5), C("QORCIUNOM", 35), C("QORCIUDEP", 35), N("QORCIUREG", 5),
                L("QORCIUQOR")},
               {tag("HCICOD", "QORCIUCOD"), tag("HCINOM", "QORCIUNOM")}});
  t.push_back({"QORGRUP",
               Pub.HGRU,
               withAudit({C("QORGRUCOD", 3), C("QORGRUNOM", 35), N("QORGRUREG", 5)}),
               {tag("HGRCOD", "QORGRUCOD"), tag("HGRNOM", "QORGRUNOM")}});
  t.push_back({"QORTRME",
               Pub.HTRM,
               {D("QORTRMDIA"), N("QORTRMVAL", 10, 2), N("QORTRMREG", 5)},
               {tag("HTMCOD", "QORTRMDIA")}});
  t.push_back({"QORPUC01",
               Pub.HPUC,
               {C("HMCODIGO", 25), C("HMCUENTA", 35), C("HMCLASES", 2), C("HMN", 1), C("HMC", 1),
                C("HMI", 1), C("HMA", 1), C("HMCONTRO", 1), C("HMAJUST1", 15), C("HMAJUST2", 15)},
               {tag("HSDCOD", "HMCODIGO")}});
  t.push_back({"HCONFIG", Pub.HCFG, {C("HRUTA", 80), C("HFOND", 1)}, {}});
  TINICIA bas;
  bas.Structuras();
  t.push_back({"HTEMPMOV", Pub.DirTem + "\\HTEMPMOV", bas.TEMP, {}});
  for (int i = 1; i <= 7; ++i) {
    const std::string name = "HTEMPM" + twoDigits(i);
    t.push_back({name, Pub.DirTem + "\\" + name, bas.TEMP, {}});
  }
  return t;
}

InstallResult installDataRoot(const InstallOptions& options,
                              const std::function<void(const std::string&)>& log) {
  auto say = [&](const std::string& s) {
    if (log) log(s);
  };
  InstallResult result;
  result.adminAlias = options.adminAlias;
  const fs::path drive = platform::driveRoot();
  if (platform::exists("\\QORDENAn")) {
    result.message = "A data root already exists at " + platform::resolve("\\QORDENAn").string() +
                     "; nothing was changed.";
    return result;
  }
  const std::string alias = platform::AllTrim(options.adminAlias);
  if (alias.empty() || W(alias).size() > 15) {
    result.message = "The administrator alias must have 1 to 15 characters.";
    return result;
  }
  if (options.adminPassword) {
    const std::string pw = normalizePassword(W(*options.adminPassword));
    if (pw.empty() || pw.size() > 6) {
      result.message =
          "The administrator password must have 1 to 6 characters (the login field "
          "holds six).";
      return result;
    }
    result.adminPassword = *options.adminPassword;
  } else {
    result.adminPassword = randomPassword();
    result.passwordGenerated = true;
  }

  std::error_code ec;
  fs::create_directories(drive, ec);
  const fs::path root = drive / "QORDENAn";
  if (!fs::create_directory(root, ec)) {
    result.message = "Cannot create " + root.string() + (ec ? ": " + ec.message() : " (it exists)");
    return result;
  }
  try {
    for (const char* dir : {"SYS", "SYS/DBF", "SYS/PUC", "TEMPORAL", "TEMPORAL/ARC", "REPORTES"})
      fs::create_directory(root / dir);

    Session session;
    startSession(session, "", options.today);
    session.Pub.CodUsu = "000";
    Filler filler{session.Pub, options.dataDir, options, W(result.adminPassword)};
    for (const ShippedTable& t : shippedTables(session.Pub)) {
      say("  " + platform::resolve(t.path, ".DBF").string());
      const fs::path file = platform::resolve(t.path, ".DBF");
      xbase::Table::create(file, t.fields, t.tags);
      auto table = xbase::Table::openOrThrow(file, {xbase::OpenMode::Exclusive});
      filler.fill(t, *table);
      table->commit(true);
    }

    if (options.demo) {
      Session demo;
      if (auto error = startSession(demo, options.today))
        throw std::runtime_error(platform::cp1252ToUtf8(error->message));
      demo.Pub.CodUsu = "000";
      NewCompany c;
      c.QORECODI = "01";
      c.QORENITC = 900000001;
      c.QOREDIGI = std::string(1, *DIGITO(c.QORENITC));
      c.QOREEMPR = W("EMPRESA DE DEMOSTRACIÓN");
      c.QOREREGI = W("C. Régimen Común");
      c.year = options.today.year();
      c.QORPERIO = 1;
      say("  company 01, year " + std::to_string(c.year));
      const CreationResult created = CREARCHI(demo.Pub, demo.Bas, c);
      if (!created.ok) throw std::runtime_error(platform::cp1252ToUtf8(created.message));
    }
  } catch (const std::exception& e) {
    fs::remove_all(root, ec);
    result.message = std::string("Installation failed, nothing was left: ") + e.what();
    return result;
  }
  result.ok = true;
  result.message = "Data root laid out at " + root.string();
  return result;
}

}  // namespace qor::core
