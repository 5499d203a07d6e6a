#include "core/login.h"

#include <QTime>
#include <algorithm>

#include "core/aliases.h"
#include "core/auth.h"
#include "core/company_files.h"
#include "core/password.h"
#include "core/text.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/xtext.h"

namespace qor::core {

namespace {

QString q(std::string_view cp1252) {
  return platform::fromCp1252(cp1252);
}

const QString kDataError = QString::fromLatin1(kDataErrorTitle);

bool emptyTable(xbase::Table& t) {
  const std::uint32_t recno = t.recno();
  t.goTop();
  const bool empty = t.eof();
  t.go(recno);
  return empty;
}

bool startsWithS(std::string_view s) {
  return !s.empty() && s[0] == 'S';
}

}  // namespace

std::string mainTitle(const TPUBLICA& Pub) {
  return W("QORDENAn®..EMPRESA->") + Pub.NomEmp + "->" + Pub.MesNom + " " + Pub.AnoNom +
         "...USUARIO->" + Pub.AliUsu;
}

bool openLoginTables(const TPUBLICA& Pub, ui::Messages& msgs, LoginTables& out) {
  out.HUSU = openTable(Pub, Pub.HUSU, msgs);
  if (out.HUSU) out.HEMP = openTable(Pub, Pub.HEMP, msgs);
  if (!out.HUSU || !out.HEMP) {
    out = {};
    return false;
  }
  out.HUSU->setOrder(1);
  out.HEMP->setOrder(1);
  return true;
}

std::vector<std::string> yearsOf(std::string_view QOREANOS) {
  const std::string all = platform::AllTrim(QOREANOS);
  std::vector<std::string> years;
  for (std::size_t i = 0; i + 4 <= all.size(); i += 4) years.push_back(all.substr(i, 4));
  return years;
}

bool PIDECLAVE(TPUBLICA& Pub, const xbase::Table& HEMP) {
  Pub.ClaveSN = HEMP.eof() ? std::string() : HEMP.getString("QORESINO");
  return startsWithS(Pub.ClaveSN);
}

Verdict checkCompany(TPUBLICA& Pub, xbase::Table& HEMP, std::string_view companyPassword,
                     ui::Messages& msgs) {
  HEMP.setOrder(1);
  if (!HEMP.seek(Pub.CodEmp, xbase::SeekMode::Exact)) return Verdict::NoCompany;
  Pub.NomEmp = HEMP.getString("QOREEMPR");
  Pub.NitEmp = HEMP.getString("QORENITC");
  Pub.DigEmp = HEMP.getString("QOREDIGI");
  Pub.Anos = yearsOf(HEMP.getString("QOREANOS"));
  if (startsWithS(Pub.ClaveSN) &&
      checkCompanyPassword(HEMP, companyPassword).check != PasswordCheck::Ok) {
    msgs.info(QStringLiteral("CLAVE DE EMPRESA ERRADA"), kDataError);
    return Verdict::WrongCompanyPassword;
  }
  return Verdict::Ok;
}

Verdict VERIFICA(TPUBLICA& Pub, LoginTables& tables, const LoginInput& input, ui::Messages& msgs) {
  xbase::Table& HUSU = *tables.HUSU;
  Pub.cPrivile = "ADMON";
  Pub.aStack.clear();

  // The typed alias is six characters, blanks included: a stored alias is found by its first
  // six characters. Where older data holds several such users, the one whose whole alias is
  // the typed one is meant.
  const std::string alias = platform::PadR(input.alias, 6);
  HUSU.refresh();
  std::uint32_t found = 0;
  for (HUSU.goTop(); !HUSU.eof(); HUSU.skip(1)) {
    const std::string stored = HUSU.getString("ZKUSUA");
    if (loginAliasKey(stored) != alias) continue;
    if (found == 0) found = HUSU.recno();
    if (platform::RTrim(stored) == platform::RTrim(alias)) {
      found = HUSU.recno();
      break;
    }
  }
  if (found == 0) {
    msgs.info(QStringLiteral("USUARIO NO EXISTE"), kDataError);
    return Verdict::NoUser;
  }
  HUSU.go(found);
  Pub.CodUsu = HUSU.getString("ZKCODI");
  Pub.AliUsu = HUSU.getString("ZKUSUA");
  Pub.cUsuario = Pub.AliUsu;
  if (checkUserPassword(Pub, HUSU, input.password).check != PasswordCheck::Ok) {
    msgs.info(QStringLiteral("CLAVE DE USUARIO ERRADA"), kDataError);
    return Verdict::WrongUserPassword;
  }
  tables.HEMP->refresh();
  if (emptyTable(*tables.HEMP)) return Verdict::NoCompanies;
  return checkCompany(Pub, *tables.HEMP, input.companyPassword, msgs);
}

bool mayCreateCompanies(TPUBLICA& Pub, ui::Messages& msgs) {
  const std::string entry = Pub.CtrMenu;
  Pub.CtrMenu = "10810";
  const bool opened = AUTO(Pub, msgs) != nullptr;
  Pub.CtrMenu = entry;
  return opened && Pub.EnCrea == "A";
}

bool ARCHIV(TPUBLICA& Pub, ui::Messages& msgs) {
  const std::string* required[] = {
      &Pub.HMAE, &Pub.HTER, &Pub.HCTO, &Pub.HVRF, &Pub.HMOV, &Pub.HCPD, &Pub.HCLC, &Pub.HCLA,
      &Pub.HCII, &Pub.HUSU, &Pub.HCHE, &Pub.HINI, &Pub.HCP1, &Pub.HCP2, &Pub.HCP3, &Pub.HCP4,
      &Pub.HCP5, &Pub.HCP6, &Pub.HCP7, &Pub.HCP8, &Pub.HCP9, &Pub.HCP0, &Pub.HPAG, &Pub.HUSB};
  for (const std::string* path : required) {
    if (!platform::exists(*path, ".DBF")) {
      msgs.alert(q(missingFileText(*path)), q(kMissingFileTitle));
      Pub.Salir = false;
      return false;
    }
  }
  Pub.Salir = true;
  return true;
}

void stampLogin(const TPUBLICA& Pub, xbase::Table& HUSU) {
  HUSU.setOrder(1);
  if (!HUSU.seek(Pub.CodUsu, xbase::SeekMode::Exact) || !HUSU.lockRecord()) return;
  HUSU.putBool("ZKENTR", true);
  HUSU.putDate("ZKENFE", xbase::Date::today());
  HUSU.putString("ZKENHO", QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toStdString());
  HUSU.unlockAll();
}

bool GENERA(TPUBLICA& Pub, xbase::Table& HUSU, ui::Messages& msgs) {
  if (buildPeriodPaths(Pub)) {
    ARCHIV(Pub, msgs);
  } else {
    // A company code or year that cannot name a file: nothing of it can be opened.
    Pub.Salir = false;
    msgs.alert(
        q(W("EMPRESA O PERIODO NO VÁLIDO: ") + Pub.CodEmp + " " + platform::AllTrim(Pub.AnoNom)),
        q(kMissingFileTitle));
  }
  stampLogin(Pub, HUSU);
  return Pub.Salir;
}

int matchingItem(const std::vector<std::string>& items, std::string_view value) {
  const std::string want = platform::Upper(platform::AllTrim(value));
  for (std::size_t i = 0; i < items.size(); ++i)
    if (platform::Upper(platform::AllTrim(items[i])) == want) return int(i);
  return -1;
}

}  // namespace qor::core
