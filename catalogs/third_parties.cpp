#include "catalogs/third_parties.h"

#include <chrono>
#include <thread>

#include "catalogs/texts.h"
#include "core/auth.h"
#include "core/chart.h"
#include "core/helpers.h"
#include "core/line_rows.h"
#include "core/nit.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::catalogs {

using core::W;

namespace {

bool blank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// The NIT part of a chart code: characters 11 to 25.
// A row lock, waiting briefly for another station's short write.
bool lockRow(xbase::Table& table) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (table.lockRecord()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// The usage counter of a city or group row raised or lowered; false when the code is not
// there. A row that cannot be locked keeps its counter.
bool count(xbase::Table& table, const char* counter, std::string_view code, int delta) {
  table.setOrder(1);
  table.refresh();
  if (!table.seek(platform::AllTrim(code), xbase::SeekMode::Exact)) return false;
  if (!lockRow(table)) return true;
  table.refresh();
  table.putInt(counter, table.getInt(counter) + delta);
  table.commit();
  table.unlockAll();
  return true;
}

// A city or group left for another: the old one lowered, the new one raised. Blank codes are
// never sought.
void moveCounter(xbase::Table& table, const char* counter, const std::string& before,
                 const std::string& after) {
  if (platform::AllTrim(before) == platform::AllTrim(after)) return;
  if (!blank(before)) count(table, counter, before, -1);
  if (!blank(after)) count(table, counter, after, +1);
}

std::string cut(std::string_view text, std::size_t width) {
  return std::string(text.substr(0, std::min(width, text.size())));
}

// GRABATER step 3 on the locked current row: the buffers, the audit stamp.
void writeRow(xbase::Table& HTER, const core::Session& s, const std::string& nit, bool created) {
  const core::TINICIA& Bas = s.Bas;
  if (created) {
    // Counters start at zero, not blank, for every program that reads the row.
    for (const xbase::FieldDef& f : HTER.structure())
      if (f.type == 'N') HTER.putMoney(f.name, xbase::Money());
  }
  const bool person = personalNames(Bas.GTtipo);
  const auto name = [person](const std::string& v) { return person ? v : std::string(); };
  HTER.putString("HTCODIGO", nit);
  putCut(HTER, "HTNOMBRE", Bas.GTnomb);
  putCut(HTER, "HTNOMBR1", name(Bas.GTape1));
  putCut(HTER, "HTNOMBR2", name(Bas.GTape2));
  putCut(HTER, "HTNOMBR3", name(Bas.GTnom1));
  putCut(HTER, "HTNOMBR4", name(Bas.GTnom2));
  putCut(HTER, "HTSIGLAC", Bas.GTsigl);
  putCut(HTER, "HTTELEFO", Bas.GTtele);
  putCut(HTER, "HTFAXTEL", Bas.GTfaxt);
  putCut(HTER, "HTCORREO", Bas.GTmail);
  putCut(HTER, "HTDIRECC", Bas.GTdire);
  putCut(HTER, "HTCIUDAD", Bas.GTciud);
  putCut(HTER, "HTREGIME", cut(Bas.GTregi, 1));
  putCut(HTER, "HTGRUPOS", Bas.GTgrup);
  putCut(HTER, "HTCLASES", cut(Bas.GTtipo, 2));
  putCut(HTER, "HTDIGITO", Bas.GTdigi);
  core::SELLAREG(HTER, s.Pub);
  HTER.commit();
}

Saved refuse(const core::TPUBLICA& Pub, ui::Messages& msgs, const char* text, int focus) {
  msgs.alert(u(text), q(Pub.MINFOR));
  return {Outcome::Refused, focus};
}

}  // namespace

std::optional<ThirdPartyTables> openThirdPartyTables(const core::TPUBLICA& Pub,
                                                     ui::Messages& msgs) {
  ThirdPartyTables t;
  const std::pair<std::unique_ptr<xbase::Table>*, const std::string*> opens[] = {
      {&t.HMAE, &Pub.HMAE}, {&t.HGRU, &Pub.HGRU}, {&t.HCIU, &Pub.HCIU}, {&t.HTER, &Pub.HTER}};
  for (const auto& [table, path] : opens) {
    *table = core::openTable(Pub, *path, msgs);
    if (!*table) return std::nullopt;
    (*table)->setOrder(1);
  }
  return t;
}

std::string itemFor(const std::vector<std::string>& list, std::string_view code) {
  const std::string key = platform::RTrim(code);
  if (key.empty()) return {};
  for (const std::string& item : list)
    if (item.compare(0, key.size(), key) == 0) return item;
  return {};
}

bool personalNames(std::string_view typeItem) {
  return typeItem.substr(0, 2) != "31";
}

std::string documentKind(std::string_view HTCLASES) {
  if (HTCLASES.empty()) return {};
  switch (HTCLASES.front()) {
    case 'C':
      return W("Código Interno");
    case 'I':
      return "Nit";
    case 'N':
      return W("Cédula");
  }
  return {};
}

std::string composeName(const core::TINICIA& Bas) {
  const std::string parts[] = {Bas.GTape1, Bas.GTape2, Bas.GTnom1, Bas.GTnom2};
  bool any = false;
  for (const std::string& p : parts) any = any || !blank(p);
  if (!any || !personalNames(Bas.GTtipo)) return platform::AllTrim(Bas.GTnomb);
  std::string name;
  for (const std::string& p : parts) name += platform::AllTrim(p) + " ";
  return platform::AllTrim(name);
}

std::optional<std::string> cityName(xbase::Table& HCIU, std::string_view code) {
  if (blank(code)) return std::nullopt;
  HCIU.setOrder(1);
  if (!HCIU.seek(platform::AllTrim(code), xbase::SeekMode::Exact)) return std::nullopt;
  return HCIU.getString("QORCIUNOM");
}

std::optional<std::string> groupName(xbase::Table& HGRU, std::string_view code) {
  if (blank(code)) return std::nullopt;
  HGRU.setOrder(1);
  if (!HGRU.seek(platform::AllTrim(code), xbase::SeekMode::Exact)) return std::nullopt;
  return HGRU.getString("QORGRUNOM");
}

void loadThirdParty(core::Session& s, ThirdPartyTables& t) {
  core::TINICIA& Bas = s.Bas;
  const xbase::Table& HTER = *t.HTER;
  const std::string nit = platform::AllTrim(HTER.getString("HTCODIGO"));
  Bas.GTcodi = nit.empty() ? 0 : std::int64_t(platform::Val(nit));
  Bas.GTdigi = HTER.getString("HTDIGITO");
  Bas.GTnomb = HTER.getString("HTNOMBRE");
  Bas.GTape1 = HTER.getString("HTNOMBR1");
  Bas.GTape2 = HTER.getString("HTNOMBR2");
  Bas.GTnom1 = HTER.getString("HTNOMBR3");
  Bas.GTnom2 = HTER.getString("HTNOMBR4");
  Bas.GTsigl = HTER.getString("HTSIGLAC");
  Bas.GTtele = HTER.getString("HTTELEFO");
  Bas.GTfaxt = HTER.getString("HTFAXTEL");
  Bas.GTdire = HTER.getString("HTDIRECC");
  Bas.GTmail = HTER.getString("HTCORREO");
  Bas.GTciud = Bas.ATciud = HTER.getString("HTCIUDAD");
  Bas.GTgrup = Bas.ATgrup = HTER.getString("HTGRUPOS");
  // A stored code that begins no item (rows of other programs) stays as it is, so that a save
  // keeps it.
  auto item = [](const std::vector<std::string>& list, const std::string& code) {
    std::string found = itemFor(list, code);
    return found.empty() ? code : found;
  };
  Bas.GTtipo = item(Bas.Ttipo, HTER.getString("HTCLASES"));
  Bas.GTregi = item(Bas.Tregi, HTER.getString("HTREGIME"));
  s.Pub.PasoCiu = s.Pub.PasoGru = true;
  Bas.STciud = cityName(*t.HCIU, Bas.GTciud).value_or(std::string());
  Bas.STgrup = groupName(*t.HGRU, Bas.GTgrup).value_or(std::string());
}

bool EXISTETER(core::Session& s, xbase::Table& HTER, ui::Messages& msgs) {
  core::TINICIA& Bas = s.Bas;
  const std::string nit = platform::PadL(std::to_string(Bas.GTcodi), core::kNitWidth);
  HTER.setOrder(1);
  HTER.refresh();
  if (Bas.GTcodi > 0 && HTER.seek(nit, xbase::SeekMode::Exact)) {
    msgs.alert(q(existingCodeText(HTER.getString("HTCODIGO"), HTER.getString("HTNOMBRE"))),
               u(kDataError));
    Bas.SNter = false;
    return false;
  }
  // A number the field cannot hold gets no digit; Accept refuses it.
  const std::optional<char> digit = core::DIGITO(Bas.GTcodi);
  Bas.GTdigi = digit ? std::string(1, *digit) : std::string(" ");
  Bas.SNter = true;
  return true;
}

Renamed copyNameToChart(xbase::Table& HMAE, std::string_view nit, std::string_view name) {
  Renamed r;
  const std::uint32_t back = HMAE.recno();
  const std::string value = platform::AllTrim(name);
  HMAE.refresh();
  const std::uint32_t rows = HMAE.recordCount();
  // By record number: a filter or scope of the table hides no row of the NIT.
  for (std::uint32_t recno = 1; recno <= rows; ++recno) {
    if (!HMAE.go(recno) || HMAE.isDeleted()) continue;
    if (core::nitPart(HMAE.getString("HMCODIGO")) != nit) continue;
    if (!lockRow(HMAE)) {
      ++r.kept;
      continue;
    }
    HMAE.refresh();
    if (!HMAE.isDeleted() && core::nitPart(HMAE.getString("HMCODIGO")) == nit) {
      putCut(HMAE, "HMCUENTA", value);
      HMAE.commit();
      ++r.renamed;
    }
    HMAE.unlockAll();
  }
  HMAE.go(back);
  return r;
}

bool chartHasTotals(xbase::Table& HMAE, std::string_view nit) {
  const std::uint32_t back = HMAE.recno();
  HMAE.refresh();
  const std::uint32_t rows = HMAE.recordCount();
  bool found = false;
  for (std::uint32_t recno = 1; recno <= rows && !found; ++recno) {
    if (!HMAE.go(recno) || HMAE.isDeleted()) continue;
    if (core::nitPart(HMAE.getString("HMCODIGO")) != nit) continue;
    found = !HMAE.getMoney("HMSALDOS").isZero();
    for (int p = 1; p <= 13 && !found; ++p)
      found = !HMAE.getMoney(core::periodField("HMDEBI", core::twoDigits(p))).isZero() ||
              !HMAE.getMoney(core::periodField("HMCRED", core::twoDigits(p))).isZero();
  }
  HMAE.go(back);
  return found;
}

Saved GRATER(core::Session& s, ThirdPartyTables& t, Mode mode, std::uint32_t recno,
             ui::Messages& msgs) {
  core::TPUBLICA& Pub = s.Pub;
  core::TINICIA& Bas = s.Bas;
  xbase::Table& HTER = *t.HTER;
  Pub.GRABAR = mode == Mode::Create ? "CreTer" : "ModTer";
  Pub.Vcomb = W("Código");
  HTER.setOrder(1);
  Bas.GTnomb = composeName(Bas);

  const std::optional<std::string> nit = core::nitText(Bas.GTcodi);
  if (!nit) return refuse(Pub, msgs, core::kNitEmpty, 113);
  if (Bas.GTnomb.empty()) return refuse(Pub, msgs, "EL CAMPO NOMBRE ESTA VACIO", 115);
  if (blank(Bas.GTciud)) return refuse(Pub, msgs, "EL CAMPO CIUDAD ESTA VACIO", 124);
  if (blank(Bas.GTgrup)) return refuse(Pub, msgs, "EL CAMPO GRUPO ESTA VACIO", 125);
  if (mode == Mode::Create && blank(Bas.GTdigi)) Bas.GTdigi = std::string(1, *core::DIGITO(*nit));

  auto duplicate = [&] {
    HTER.goTop();
    return refuse(Pub, msgs, "EL TERCERO DIGITADO YA EXISTE", 113);
  };
  std::string cityBefore, groupBefore, nameBefore;
  HTER.refresh();
  if (mode == Mode::Create) {
    if (HTER.seek(*nit, xbase::SeekMode::Exact)) return duplicate();
    if (!lockTable(HTER)) {
      tellBusy(Pub, msgs);
      return {Outcome::Busy};
    }
    // Two stations may append the same NIT: the seek counts only under the append lock.
    HTER.refresh();
    const bool found = HTER.seek(*nit, xbase::SeekMode::Exact);
    const bool appended = !found && HTER.append();
    if (appended) writeRow(HTER, s, *nit, true);
    HTER.unlockAll();
    if (found) return duplicate();
    if (!appended) {
      tellBusy(Pub, msgs);
      return {Outcome::Busy};
    }
  } else {
    if (!HTER.go(recno) || HTER.isDeleted()) {
      msgs.alert(u("El registro fue borrado por otra estación."), q(Pub.MINFOR));
      return {Outcome::Refused};
    }
    if (!lockRow(HTER)) {
      tellBusy(Pub, msgs);
      return {Outcome::Busy};
    }
    // The counters follow what the row holds now, also when another station changed it.
    HTER.refresh();
    cityBefore = HTER.getString("HTCIUDAD");
    groupBefore = HTER.getString("HTGRUPOS");
    nameBefore = platform::AllTrim(HTER.getString("HTNOMBRE"));
    writeRow(HTER, s, HTER.getString("HTCODIGO"), false);
    HTER.unlockAll();
  }
  const std::uint32_t written = HTER.recno();
  moveCounter(*t.HCIU, "QORCIUREG", cityBefore, Bas.GTciud);
  moveCounter(*t.HGRU, "QORGRUREG", groupBefore, Bas.GTgrup);

  Saved saved{Outcome::Written};
  if (Bas.GTnomb != nameBefore) {
    const Renamed r = copyNameToChart(*t.HMAE, HTER.getString("HTCODIGO"), Bas.GTnomb);
    saved.chartRenamed = r.renamed;
    saved.chartKept = r.kept;
    if (r.kept > 0)
      msgs.alert(u("El nombre no se actualizó en %1 cuenta(s) del tercero en el Plan de "
                   "Cuentas:\r\nestán en uso por otra estación. Grabe de nuevo el tercero.")
                     .arg(r.kept),
                 q(Pub.MINFOR));
  }
  HTER.go(written);
  core::HTERINI(Bas);
  return saved;
}

Deletion BORTER(core::Session& s, ThirdPartyTables& t, ui::Messages& msgs) {
  const core::TPUBLICA& Pub = s.Pub;
  xbase::Table& HTER = *t.HTER;
  if (HTER.eof()) return Deletion::Cancelled;
  if (!msgs.yesNo(u("Está seguro que desea Borrar"), u("Seleccione"), false))
    return Deletion::Cancelled;
  if (!lockRow(HTER)) {
    tellBusy(Pub, msgs);
    return Deletion::Kept;
  }
  // Read under the lock: a line posted meanwhile on another station counts.
  HTER.refresh();
  std::int64_t lines = 0;
  for (int p = 1; p <= 13; ++p) lines += HTER.getInt("HTNUM" + core::twoDigits(p));
  const bool moved = lines != 0 || chartHasTotals(*t.HMAE, HTER.getString("HTCODIGO"));
  const std::string city = HTER.getString("HTCIUDAD");
  const std::string group = HTER.getString("HTGRUPOS");
  if (!moved) {
    HTER.deleteRecord();
    HTER.commit();
  }
  HTER.unlockAll();
  if (moved) {
    msgs.alert(u("No se puede borrar; El Tercero posee movimiento"), q(Pub.MINFOR));
    return Deletion::Kept;
  }
  if (!blank(city) && !count(*t.HCIU, "QORCIUREG", city, -1))
    msgs.info(u("HTER=ERROR CIUDAD BORRADO"), QString());
  if (!blank(group) && !count(*t.HGRU, "QORGRUREG", group, -1))
    msgs.info(u("HTER=ERROR GRUPO BORRADO"), QString());
  HTER.goTop();
  return Deletion::Deleted;
}

void searchThirdParty(xbase::Table& HTER, std::string_view typed) {
  if (HTER.order() == 1) {
    const std::string digits = platform::AllTrim(typed);
    core::SEARCH(HTER, digits.empty() ? std::string() : platform::PadL(digits, core::kNitWidth));
  } else {
    core::SEARCH(HTER, typed);
  }
}

std::pair<std::string, std::string> TGRUP(xbase::Table& HGRU, const xbase::Table& HTER) {
  const std::string code = HTER.eof() ? std::string() : HTER.getString("HTGRUPOS");
  if (auto name = groupName(HGRU, code)) return {HGRU.getString("QORGRUCOD"), *name};
  return {"   ", "No definido"};
}

void TREGIS(core::TINICIA& Bas, const xbase::Table& HTER) {
  if (HTER.eof()) {
    for (int p = 1; p <= 13; ++p) Bas.Slines(p) = " ";
    Bas.Stot = " ";
    return;
  }
  std::int64_t total = 0;
  for (int p = 1; p <= 13; ++p) {
    const std::int64_t n = HTER.getInt("HTNUM" + core::twoDigits(p));
    Bas.Slines(p) = std::to_string(n);
    total += n;
  }
  Bas.Stot = std::to_string(total);
}

}  // namespace qor::catalogs
