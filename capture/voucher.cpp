#include "capture/voucher.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/company_files.h"
#include "core/helpers.h"
#include "core/text.h"
#include "platform/paths.h"
#include "platform/xtext.h"

namespace qor::capture {

using xbase::Money;
using xbase::Table;

namespace {

int toInt(const std::string& s) {
  return static_cast<int>(platform::Val(s));
}

int typeNumber(const std::string& type) {
  const std::string t = platform::AllTrim(type);
  if (t.size() != 2 || t[0] < '0' || t[0] > '9' || t[1] < '0' || t[1] > '9') return -1;
  return toInt(t);
}

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

char flag(const Table& t, std::string_view field) {
  const std::string v = t.getString(field);
  return v.empty() ? ' ' : v[0];
}

// The first row of the table's first order whose code equals `code` (blank padded) and whose
// class, when given, equals `cls`; the table stands on it.
bool seekRow(Table& t, std::string_view codeField, const std::string& code,
             std::string_view classField = {}, std::string_view cls = {}) {
  if (t.order() != 1) t.setOrder(1);
  const std::string key = padRight(code, static_cast<size_t>(t.getString(codeField).size()));
  if (!t.seek(key, xbase::SeekMode::Exact)) return false;
  for (; !t.eof() && t.getString(codeField) == key; t.skip())
    if (cls.empty() || t.getString(classField) == cls) return true;
  return false;
}

std::string yearOf(const core::TPUBLICA& Pub) {
  return platform::AllTrim(Pub.AnoNom);
}

}  // namespace

// ---- work tables

std::optional<WorkTable> takeWorkTable(const core::TPUBLICA& Pub) {
  for (int i = 0; i < 8; ++i) {
    const std::string name = i == 0 ? "HTEMPMOV" : "HTEMPM" + core::twoDigits(i);
    xbase::OpenOptions o;
    o.mode = xbase::OpenMode::Exclusive;
    try {
      Table::OpenResult r = Table::open(platform::resolve(Pub.DirTem + "\\" + name, ".DBF"), o);
      if (r.status != xbase::OpenStatus::Ok) continue;
      r.table->zap();
      return WorkTable{std::move(r.table), "HTEM" + core::twoDigits(i)};
    } catch (const xbase::Error&) {
      continue;  // a broken work table is passed over like a busy one
    }
  }
  return std::nullopt;
}

std::string noWorkTableText(const core::TPUBLICA& Pub) {
  return "LAS OCHO TABLAS DE TRABAJO DE " + Pub.DirTem +
         " ESTAN EN USO POR OTRAS VENTANAS DE CAPTURA. CIERRE UNA E INTENTE DE NUEVO";
}

// ---- voucher types

std::string headerTableOf(const core::TPUBLICA& Pub, const std::string& type) {
  const int n = typeNumber(type);
  const std::string* byType[7] = {&Pub.HCP1, &Pub.HCP1, &Pub.HCP2, &Pub.HCP3,
                                  &Pub.HCP4, &Pub.HCP5, &Pub.HCP6};
  if (n >= 0 && n <= 6) return *byType[n];
  if (n >= 8 && n <= 15) return Pub.HCP7;
  if (n >= 16 && n <= 25) return Pub.HCP8;
  if (n >= 26 && n <= 35) return Pub.HCP9;
  if (n >= 36 && n <= 45) return Pub.HCP0;
  return {};
}

std::string headerKeyField(const std::string& type) {
  const int n = typeNumber(type);
  return n <= 6 ? "HCDCTO" : "HCDC" + core::twoDigits(n);
}

std::string headerKeyTag(const std::string& type) {
  const int n = typeNumber(type);
  return n <= 6 ? "HC" + core::twoDigits(std::max(n, 1)) : "DC" + core::twoDigits(n);
}

std::optional<VoucherType> readType(Table& HCPD, const std::string& code) {
  if (blank(code) || !seekRow(HCPD, "HCCODIGO", code)) return std::nullopt;
  VoucherType v;
  v.code = HCPD.getString("HCCODIGO");
  v.name = HCPD.getString("HCNOMBRE");
  v.control = HCPD.getString("HCCONTRO");
  v.prefix = HCPD.getBool("HCPREFIJ");
  v.consecutive = HCPD.getBool("HCCONSEC");
  v.counter = static_cast<std::int64_t>(platform::Val(HCPD.getString("HCDCOULT").substr(0, 10)));
  return v;
}

// ---- day check

int daysOfMonth(const std::string& Mes, int year) {
  const int m = typeNumber(Mes);
  if (m >= 1 && m <= 12) return xbase::Date::daysInMonth(year, m);
  return 28;
}

DayCheck CFECHAS(int day, const std::string& Mes, int year) {
  const int days = daysOfMonth(Mes, year);
  if (day >= 1 && day <= days) return DayCheck::Ok;
  return days == 28 ? DayCheck::Error28 : DayCheck::Error;
}

// ---- the window's document

Voucher::Voucher(core::Session& session, CaptureTables& t, Mode mode)
    : session_(session), t_(t), mode_(mode) {
  workingPeriod();
}

void Voucher::workingPeriod() {
  const core::TPUBLICA& Pub = session_.Pub;
  DMES = Pub.Mes;
  DANO = Pub.Ano;
  MESDCTO = Pub.MesNom;
  ANODCTO = yearOf(Pub);
}

std::string Voucher::key() const {
  return document().key();
}

VoucherDocument Voucher::document() const {
  return VoucherDocument{COMPNUM, COMPCTR, NUMDCTO, PREFNUM, DIADCTO};
}

int Voucher::documentYear() const {
  return toInt(ANODCTO);
}

std::string Voucher::unbalancedText() const {
  return std::string(kMsgUnbalanced) + platform::Transform(totals.CUADRE, "999,999,999.99");
}

const PostedLine* Voucher::lineAt(std::uint32_t workRow) const {
  auto it = lines_.find(workRow);
  return it == lines_.end() ? nullptr : &it->second;
}

bool Voucher::openingDocument() const {
  return mode_ == Mode::OpeningBalances || (NUMDCTO == 0 && blank(PREFNUM));
}

bool Voucher::chooseType(const std::string& code, std::string* failedPath) {
  const core::TPUBLICA& Pub = session_.Pub;
  if (mode_ == Mode::OpeningBalances) {
    VoucherType v;
    v.code = "00";
    v.name = "SALDOS INICIALES";
    v.consecutive = true;
    type = v;
  } else {
    type = readType(*t_.HCPD, code);
    if (!type) return false;
  }
  COMPNUM = type->code;
  t_.HCOM.reset();
  const std::string path = headerTableOf(Pub, COMPNUM);
  if (path.empty()) return true;  // a type without documents: nothing to navigate
  Table::OpenResult r = Table::open(platform::resolve(path, ".DBF"));
  if (r.status != xbase::OpenStatus::Ok) {
    if (failedPath) *failedPath = path;
    return false;
  }
  if (!r.table->setOrder(headerKeyTag(COMPNUM))) r.table->setOrder(1);
  t_.HCOM = std::move(r.table);
  return true;
}

std::string Voucher::movementPath(const std::string& yy, const std::string& mm) const {
  const core::TPUBLICA& Pub = session_.Pub;
  return core::companyTable(core::companyFolder(Pub, Pub.CodEmp), "HO", Pub.CodEmp, yy, mm);
}

void Voucher::loadLines(const std::string& path, const std::string& key, bool opening) {
  xbase::OpenOptions o;
  o.readOnly = true;
  Table::OpenResult r = Table::open(platform::resolve(path, ".DBF"), o);
  if (r.status != xbase::OpenStatus::Ok) return;
  Table& MOV = *r.table;
  // The tag on HOC3 (HOOC3 in the month tables, HIOC3 in the opening table).
  for (const xbase::TagInfo& tag : MOV.tags())
    if (tag.def.keyExpr == "HOC3") MOV.setOrder(tag.def.name);
  const std::string number = key.substr(0, 10);
  const std::string prefix = key.substr(10, 2);
  // The type of a line is in HOCOMPR, which the pseudo type "00" leaves blank.
  const std::string vtype = opening || blank(key) ? "  " : padRight(COMPNUM, 2);
  Table& HTEM = *t_.HTEM;
  auto take = [&] {
    if (MOV.getString("HOC31") != prefix) return;
    if (!opening && MOV.getString("HOCOMPR").substr(0, 2) != vtype) return;
    HTEM.append();
    copyLineToWork(MOV, HTEM);
    PostedLine line = readPosted(MOV);
    line.workRow = HTEM.recno();
    totals.SUMADEB += line.HODEBIT;
    totals.SUMACRE += line.HOCREDI;
    lines_[line.workRow] = std::move(line);
  };
  // Equal keys of an index stand in record order, which is posting order.
  if (MOV.order() != 0) {
    if (MOV.seek(number, xbase::SeekMode::Exact))
      for (; !MOV.eof() && MOV.getString("HOC3") == number; MOV.skip()) take();
  } else {
    for (MOV.goTop(); !MOV.eof(); MOV.skip())
      if (MOV.getString("HOC3") == number) take();
  }
  HTEM.flush();
  totals.CUADRE = totals.SUMADEB - totals.SUMACRE;
}

bool Voucher::recall(const std::string& key) {
  const core::TPUBLICA& Pub = session_.Pub;
  totals = {};
  lines_.clear();
  t_.HTEM->zap();
  if (mode_ == Mode::OpeningBalances) {
    NUMDCTO = 1;
    PREFNUM = "  ";
    DIADCTO = 1;
    DMES = "01";
    DANO = Pub.Ano;
    MESDCTO = Pub.Meses.empty() ? std::string("Enero") : Pub.Meses.front();
    ANODCTO = yearOf(Pub);
    // The opening lines are January's movements without document fields.
    loadLines(movementPath(Pub.Ano, "01"), std::string(12, ' '), true);
    ACTIVOSINO = "S";
    return true;
  }
  NUMDCTO = static_cast<std::int64_t>(platform::Val(key.substr(0, 10)));
  PREFNUM = padRight(key.size() > 10 ? key.substr(10, 2) : std::string(), 2);
  if (!t_.HCOM || !t_.HCOM->seek(padRight(key, 12), xbase::SeekMode::Exact)) return false;
  t_.HCOM->refresh();
  const bool dated = t_.HCOM->hasField("HFEC");
  const xbase::Date date = dated ? t_.HCOM->getDate("HFEC") : xbase::Date();
  if (!dated) {
    // The header layouts of the other types keep no date: their documents are the period's.
    workingPeriod();
    DIADCTO = 1;
  } else if (date.isBlank()) {
    // A header without a date is of the closing period, which has no calendar date.
    DMES = "13";
    DANO = Pub.Ano;
    DIADCTO = 1;
    MESDCTO = Pub.Meses.size() > 12 ? Pub.Meses[12] : std::string("Cierre");
    ANODCTO = yearOf(Pub);
  } else {
    DMES = core::twoDigits(date.month());
    DANO = core::twoDigits(date.year() % 100);
    DIADCTO = date.day();
    MESDCTO = platform::MonthName(date.month());
    ANODCTO = std::to_string(date.year());
  }
  const std::string path = ANODCTO == yearOf(Pub) ? movementPath(DANO, DMES) : Pub.HINI;
  loadLines(path, padRight(key, 12), false);
  return true;
}

void Voucher::reload() {
  const std::string k = mode_ == Mode::OpeningBalances ? std::string(12, ' ') : key();
  const std::string keepMode = ACTIVOSINO;
  const int day = DIADCTO;
  if (!recall(k)) {
    // A created document without lines yet has no header: it stays as it was.
    workingPeriod();
    DIADCTO = day;
  }
  ACTIVOSINO = keepMode;
}

std::string Voucher::createQuestion(const std::string& key) {
  core::TPUBLICA& Pub = session_.Pub;
  std::string lastNumber;
  Pub.FHEHA = xbase::Date();
  if (t_.HCOM) {
    t_.HCOM->refresh();
    t_.HCOM->goBottom();
    if (!t_.HCOM->eof()) {
      lastNumber = t_.HCOM->getString(headerKeyField(COMPNUM)).substr(0, 10);
      if (t_.HCOM->hasField("HFEC")) Pub.FHEHA = t_.HCOM->getDate("HFEC");
    }
  }
  core::FECHALET(Pub);
  const std::string nl(core::kCRLF);
  const std::int64_t counter = type ? type->counter : 0;
  return "El documento numero " + key + " NO existe " + nl + " " + nl +
         core::W("El último Documento digitado es...") + lastNumber + " de " + Pub.HEHA1 + nl +
         " " + nl + "Control consecutivo " + padLeft(std::to_string(counter + 1), 10) + nl + "  " +
         nl + "Desea CREAR el Documento" + key;
}

void Voucher::createEmpty(const std::string& key) {
  NUMDCTO = static_cast<std::int64_t>(platform::Val(key.substr(0, 10)));
  PREFNUM = padRight(key.size() > 10 ? key.substr(10, 2) : std::string(), 2);
  totals = {};
  lines_.clear();
  t_.HTEM->zap();
  workingPeriod();
  DIADCTO = 1;
  ACTIVOSINO = "S";
}

void Voucher::declineCreate(const std::string& key) {
  createEmpty(key);
  ACTIVOSINO = "N";
}

Voucher::Reserved Voucher::reserveNext() {
  Reserved out;
  if (!t_.HCOM) return out;
  Table& HCOM = *t_.HCOM;
  const std::string field = headerKeyField(COMPNUM);
  // Under the header table's append lock no other station can add a header, so the last one
  // read here is the last one there is when the new one is written.
  for (int attempt = 0; attempt < 40; ++attempt) {
    xbase::WriteSet ws(t_.HMOV->path().parent_path());
    if (!ws.reserveAppend(HCOM)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      continue;
    }
    try {
      ws.begin();
      HCOM.refresh();
      HCOM.goBottom();
      std::int64_t number = 1;
      std::string prefix = "  ";
      if (!HCOM.eof()) {
        const std::string last = HCOM.getString(field);
        number = static_cast<std::int64_t>(platform::Val(last.substr(0, 10))) + 1;
        prefix = padRight(last.substr(10, 2), 2);
      }
      out.key = padLeft(std::to_string(number), 10) + prefix;
      out.question = createQuestion(out.key);
      if (!ws.append(HCOM)) {
        ws.rollback();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        continue;
      }
      putText(HCOM, field, out.key);
      const core::TPUBLICA& Pub = session_.Pub;
      if (HCOM.hasField("HFEC")) {
        std::optional<xbase::Date> d = lineDate(Pub.Mes, toInt(yearOf(Pub)), 1);
        HCOM.putDate("HFEC", d.value_or(xbase::Date()));
      }
      if (HCOM.hasField("HUSUCOD")) core::SELLAREG(HCOM, Pub);
      ws.commit();
      out.ok = true;
      return out;
    } catch (const xbase::Error& e) {
      if (e.info().genCode != xbase::EG_LOCK) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  return out;
}

void Voucher::releaseReserved(const std::string& key) {
  if (!t_.HCOM) return;
  Table& HCOM = *t_.HCOM;
  HCOM.refresh();
  if (!HCOM.seek(key, xbase::SeekMode::Exact)) return;
  // A line posted meanwhile (from another window) keeps the number taken.
  if (HCOM.hasField("HNIT") && !blank(HCOM.getString("HNIT"))) return;
  if (!HCOM.lockRecord()) return;
  HCOM.refresh();
  if (!HCOM.hasField("HNIT") || blank(HCOM.getString("HNIT"))) HCOM.deleteRecord();
  HCOM.unlockAll();
  HCOM.flush();
}

Voucher::NavTarget Voucher::navigate(Nav where) {
  NavTarget out;
  if (!t_.HCOM) return out;
  Table& HCOM = *t_.HCOM;
  const std::string field = headerKeyField(COMPNUM);
  HCOM.refresh();
  const std::string current = key();
  switch (where) {
    case Nav::First:
      HCOM.goTop();
      break;
    case Nav::Last:
      HCOM.goBottom();
      break;
    case Nav::Previous:
      if (!HCOM.seek(current, xbase::SeekMode::Exact)) {
        HCOM.goBottom();
      } else {
        HCOM.skip(-1);
        if (HCOM.bof()) HCOM.goTop();
      }
      break;
    case Nav::Next:
      if (!HCOM.seek(current, xbase::SeekMode::Exact)) {
        HCOM.goBottom();
      } else {
        HCOM.skip(1);
        if (HCOM.eof()) {
          out.pastLast = true;
          out.key = current;
          return out;
        }
      }
      break;
  }
  if (!HCOM.eof()) out.key = HCOM.getString(field);
  return out;
}

std::optional<std::string> Voucher::find(std::int64_t number) {
  if (!t_.HCOM) return std::nullopt;
  const std::string k = padLeft(std::to_string(number), 10) + padRight(PREFNUM, 2);
  t_.HCOM->refresh();
  if (!t_.HCOM->seek(k, xbase::SeekMode::Exact)) return std::nullopt;
  return k;
}

std::string Voucher::notEditableText() const {
  const core::TPUBLICA& Pub = session_.Pub;
  const std::string nl(core::kCRLF);
  return "El documento numero " + std::to_string(NUMDCTO) + " NO se puede editar" + nl + " " + nl +
         "pertenece a " + MESDCTO + " de " + ANODCTO + nl + " " + nl +
         "Mes Activo : " + Pub.MesNom + " de " + yearOf(Pub);
}

bool Voucher::editable(std::string* why) const {
  const core::TPUBLICA& Pub = session_.Pub;
  if (mode_ == Mode::Vouchers && openingDocument()) {
    if (why) *why = kMsgOpeningOnly;
    return false;
  }
  if (DMES != Pub.Mes || DANO != Pub.Ano) {
    if (why) *why = notEditableText();
    return false;
  }
  return true;
}

PostResult Voucher::post(const VoucherLine& line, const std::optional<PostedLine>& old) {
  std::string why;
  if (!editable(&why)) return {PostStatus::Refused, why, {}};
  if (!t_.HCOM) return {PostStatus::Refused, kMsgNoNavigation, {}};
  PostingTables pt = t_.tables();
  PostResult r = GRABA(session_, pt, document(), line, old, totals);
  if (r.status == PostStatus::Posted)
    lines_[r.line.workRow] = r.line;
  else if (r.status == PostStatus::Changed)
    reload();
  return r;
}

PostResult Voucher::remove(const PostedLine& line,
                           const std::function<bool(const std::string&)>& ask) {
  std::string why;
  if (!editable(&why)) return {PostStatus::Refused, why, {}};
  if (!t_.HCOM) return {PostStatus::Refused, kMsgNoNavigation, {}};
  PostingTables pt = t_.tables();
  PostResult r = BORRAR(session_, pt, document(), line, ask);
  if (r.status == PostStatus::Posted)
    lines_.erase(line.workRow);
  else if (r.status == PostStatus::Changed)
    reload();
  return r;
}

// ---- line checks

std::optional<std::string> Voucher::postableAccount(const std::string& code) {
  const std::string c = trimRight(code);
  if (c.size() != 6 && c.size() != 8 && c.size() != 10) return std::nullopt;
  Table& HMAE = *t_.HMAE;
  if (!seekRow(HMAE, "HMCODIGO", c)) return std::nullopt;
  const std::string cls = HMAE.getString("HMCLASES");
  if (cls == "SU" && flag(HMAE, "HMN") == 'N') return cls;
  if ((cls == "AA" || cls == "AB") && flag(HMAE, "HMX") == 'N') return cls;
  return std::nullopt;
}

std::optional<std::string> Voucher::partyName(const std::string& nit) {
  const std::string n = platform::AllTrim(nit);
  if (n.empty()) return std::nullopt;
  Table& HTER = *t_.HTER;
  if (!seekRow(HTER, "HTCODIGO", padLeft(n, kNitWidth))) return std::nullopt;
  return HTER.getString("HTNOMBRE");
}

bool Voucher::postableCentre(const std::string& code) {
  const std::string c = trimRight(code);
  if (c.size() != 2 && c.size() != 4) return false;
  Table& HCTO = *t_.HCTO;
  for (const char* cls : {"CA  ", "CB  "})
    if (seekRow(HCTO, "HSCODIGO", c, "HSCLASES", cls)) return flag(HCTO, "HSN") == 'N';
  return false;
}

bool Voucher::needsCentre(const std::string& account) {
  const std::string a = trimRight(account);
  if (a.size() < 4) return false;
  return seekRow(*t_.HMAE, "HMCODIGO", a.substr(0, 4)) && flag(*t_.HMAE, "HMC") == 'S';
}

Panel Voucher::MOSTRAR(const std::string& lineCode, const std::string& lineClass,
                       const std::string& costCentre) {
  Panel p;
  const std::string code = padRight(lineCode, kLineCodeWidth);
  const std::string cls = lineClass.substr(0, std::min<size_t>(2, lineClass.size()));
  const bool aux = cls == "TA" || cls == "AA" || cls == "TB" || cls == "AB";
  const bool subAux = cls == "TB" || cls == "AB";
  const int lengths[6] = {1, 2, 4, 6, 8, 10};
  Table& HMAE = *t_.HMAE;
  for (int i = 0; i < 6; ++i) {
    if ((i == 4 && !aux) || (i == 5 && !subAux)) continue;
    const std::string c = trimRight(code.substr(0, static_cast<size_t>(lengths[i])));
    if (c.size() < static_cast<size_t>(lengths[i])) continue;
    p.codes[static_cast<size_t>(i)] = c;
    if (seekRow(HMAE, "HMCODIGO", c)) p.names[static_cast<size_t>(i)] = HMAE.getString("HMCUENTA");
  }
  p.needsCentre = needsCentre(code.substr(0, 4));
  const std::string cc = padRight(costCentre, 4);
  Table& HCTO = *t_.HCTO;
  if (!blank(cc.substr(0, 2))) {
    p.codes[6] = cc.substr(0, 2);
    if (seekRow(HCTO, "HSCODIGO", p.codes[6], "HSCLASES", "CA  "))
      p.names[6] = HCTO.getString("HSCUENTA");
    if (!blank(cc.substr(2, 2))) {
      p.codes[7] = cc;
      if (seekRow(HCTO, "HSCODIGO", cc, "HSCLASES", "CB  "))
        p.names[7] = HCTO.getString("HSCUENTA");
    }
  }
  p.nit = code.substr(kAccountWidth);
  if (!blank(p.nit) && seekRow(*t_.HTER, "HTCODIGO", p.nit))
    p.party = t_.HTER->getString("HTNOMBRE");
  if (!blank(p.nit) && seekRow(HMAE, "HMCODIGO", code)) {
    const std::string leaf = HMAE.getString("HMCLASES");
    if (leaf == "TS" || leaf == "TA" || leaf == "TB") {
      static const char* kNames[13] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul",
                                       "Ago", "Sep", "Oct", "Nov", "Dic", "Cie"};
      const std::string m = session_.Pub.MesNom.substr(0, 3);
      for (int i = 0; i < 13; ++i)
        if (m == kNames[i]) {
          const core::PeriodBalance b = core::rollForward(HMAE)[static_cast<size_t>(i)];
          p.opening = b.opening;
          p.debits = b.debits;
          p.credits = b.credits;
          p.closing = b.closing;
        }
    }
  }
  return p;
}

}  // namespace qor::capture
