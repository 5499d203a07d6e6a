#include "catalogs/chart.h"

#include <cctype>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "catalogs/texts.h"
#include "core/chart.h"
#include "core/helpers.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::catalogs {

using xbase::Money;
using xbase::Table;

namespace {

// The chart in code order without its filter for one operation; order, filter and position
// come back afterwards.
class Unfiltered {
 public:
  explicit Unfiltered(Table& t)
      : t_(t), order_(t.order()), filter_(t.filter()), recno_(t.recno()), eof_(t.eof()) {
    if (filter_) t_.clearFilter();
    t_.setOrder(1);
  }
  ~Unfiltered() {
    t_.setOrder(order_);
    if (filter_) t_.setFilter(filter_);
    if (eof_ || !t_.go(recno_) || t_.isDeleted()) t_.goTop();
  }
  Unfiltered(const Unfiltered&) = delete;
  Unfiltered& operator=(const Unfiltered&) = delete;

 private:
  Table& t_;
  int order_;
  xbase::Filter filter_;
  std::uint32_t recno_;
  bool eof_;
};

QString title(const core::TPUBLICA& Pub) {
  return q(Pub.MINFOR);
}

// The rows under a trimmed code in code order; an empty code stands for the rows whose
// account part is blank.
std::vector<std::uint32_t> recnosUnder(Table& HMAE, std::string_view code) {
  std::string prefix = core::trimRight(code);
  if (prefix.empty()) prefix.assign(core::kAccountWidth, ' ');
  std::vector<std::uint32_t> out;
  HMAE.seek(prefix, xbase::SeekMode::Prefix);
  for (; !HMAE.eof() && HMAE.getString("HMCODIGO").starts_with(prefix); HMAE.skip())
    out.push_back(HMAE.recno());
  return out;
}

bool seekCode(Table& HMAE, std::string_view code) {
  return HMAE.seek(core::chartKey(code), xbase::SeekMode::Exact);
}

// Runs `work` with the chart's file lock and append lock held by a write set, the chart
// without its filter and re-read: everything it writes lands, or nothing. False after the box
// that says the chart is in use (another station posting or editing).
bool underChartLock(Table& HMAE, const core::TPUBLICA& Pub, ui::Messages& msgs,
                    const std::function<void(xbase::WriteSet&)>& work) {
  const std::filesystem::path folder = HMAE.path().parent_path();
  for (int attempt = 0; attempt < 20; ++attempt) {
    xbase::WriteSet ws(folder);
    if (!ws.lockFile(HMAE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    try {
      ws.reserveAppend(HMAE);
      ws.begin();
      Unfiltered all(HMAE);
      HMAE.refresh();
      work(ws);
      ws.commit();
      return true;
    } catch (const xbase::Error& e) {
      if (e.info().genCode != xbase::EG_LOCK) throw;
      break;  // the write set rolls back what it began
    }
  }
  tellBusy(Pub, msgs);
  return false;
}

// A new chart row: totals zero, flags and texts as given, the audit stamp.
void appendRow(xbase::WriteSet& ws, Table& HMAE, const core::TPUBLICA& Pub,
               const std::vector<std::pair<const char*, std::string>>& texts) {
  if (!ws.append(HMAE))
    throw xbase::Error(
        {"DBFCDX", xbase::EG_LOCK, 0, 0, "Append lock", "APPEND", HMAE.path().string()});
  for (const xbase::FieldDef& f : HMAE.structure())
    if (f.type == 'N') HMAE.putMoney(f.name, Money());
  for (const auto& [field, value] : texts) putCut(HMAE, field, value);
  core::SELLAREG(HMAE, Pub);
}

// A template row copied: its code, class, name and flags; HMN as given.
void appendTemplateRow(xbase::WriteSet& ws, Table& HMAE, const Table& HPUC,
                       const core::TPUBLICA& Pub, const std::string& HMN) {
  appendRow(ws, HMAE, Pub,
            {{"HMCODIGO", HPUC.getString("HMCODIGO")},
             {"HMCLASES", HPUC.getString("HMCLASES")},
             {"HMCUENTA", HPUC.getString("HMCUENTA")},
             {"HMN", HMN},
             {"HMI", HPUC.getString("HMI")},
             {"HMC", HPUC.getString("HMC")},
             {"HMAJUST1", HPUC.getString("HMAJUST1")},
             {"HMAJUST2", HPUC.getString("HMAJUST2")},
             {"HMB", "S"}});
}

char flag(const Table& t, const char* field) {
  return t.getString(field).front();
}

}  // namespace

bool chartShown(const Table& HMAE) {
  return HMAE.getString("HMB") != "N";
}

void setChartFilter(Table& HMAE) {
  HMAE.setFilter(chartShown);
}

Money rowMeasure(const Table& row) {
  Money sum = row.getMoney("HMSALDOS").abs();
  for (int p = 1; p <= 13; ++p) {
    sum += row.getMoney("HMDEBI" + core::twoDigits(p)).abs();
    sum += row.getMoney("HMCRED" + core::twoDigits(p)).abs();
  }
  return sum;
}

Money SUMAR(Table& HMAE, std::string_view code, core::TINICIA& Bas) {
  Bas.SUMSD = Bas.SUMDB = Bas.SUMCR = Money();
  Unfiltered all(HMAE);
  for (std::uint32_t r : recnosUnder(HMAE, code)) {
    HMAE.go(r);
    for (int p = 1; p <= 12; ++p) {
      Bas.SUMDB += HMAE.getMoney("HMDEBI" + core::twoDigits(p)).abs();
      Bas.SUMCR += HMAE.getMoney("HMCRED" + core::twoDigits(p)).abs();
    }
    Bas.SUMSD += rowMeasure(HMAE);
  }
  return Bas.SUMSD;
}

ChartEdit takeEdit(Table& HMAE, core::TPUBLICA& Pub, core::TINICIA& Bas) {
  ChartEdit e;
  if (HMAE.eof()) return e;
  HMAE.refresh();
  e.recno = HMAE.recno();
  Pub.regis = e.recno;
  e.cls = core::trimRight(HMAE.getString("HMCLASES"));
  e.code = core::trimRight(HMAE.getString("HMCODIGO"));
  e.name = HMAE.getString("HMCUENTA");
  e.HMC = flag(HMAE, "HMC");
  e.HMN = flag(HMAE, "HMN");
  e.HMX = flag(HMAE, "HMX");
  e.HMD = flag(HMAE, "HMD");
  e.moved = !SUMAR(HMAE, e.code, Bas).isZero();
  return e;
}

std::optional<ChartEdit> startModify(Table& HMAE, core::TPUBLICA& Pub, core::TINICIA& Bas,
                                     ui::Messages& msgs) {
  if (HMAE.eof()) return std::nullopt;
  ChartEdit e = takeEdit(HMAE, Pub, Bas);
  const int level = core::levelOfClass(e.cls);
  if (level == 1 || level == 2 || level == core::kThirdPartyLevel) {
    msgs.info(u("EL CODIGO ES DE TIPO CONTROL, NO SE PUEDE MODIFICAR."), title(Pub));
    return std::nullopt;
  }
  if (e.moved && level == 3)
    msgs.info(u("CENTRO DE COSTOS NO SE PUEDE MODIFICAR, POSEE MOVIMIENTO"), title(Pub));
  else if (e.moved && level >= 4)
    msgs.info(u("SUB-CUENTA NO SE PUEDE MODIFICAR, POSEE MOVIMIENTO"), title(Pub));
  // Rows of no class cannot be changed here either.
  if (level == 0) return std::nullopt;
  return e;
}

bool centreBoxEnabled(const ChartEdit& e) {
  return e.cls == "CU" && !e.moved;
}

bool thirdPartyBoxEnabled(const ChartEdit& e) {
  return (e.cls == "SU" || e.cls == "AA" || e.cls == "AB") && e.HMN != 'S' && e.HMX != 'S';
}

Outcome saveModify(Table& HMAE, core::TPUBLICA& Pub, core::TINICIA& Bas, const ChartEdit& e,
                   const std::string& name, bool HMC, bool HMD, ui::Messages& msgs) {
  const std::string yes = "S", no = "N";
  bool gone = false, movedMeanwhile = false;
  const bool done = underChartLock(HMAE, Pub, msgs, [&](xbase::WriteSet&) {
    if (!HMAE.go(e.recno) || HMAE.isDeleted() ||
        core::trimRight(HMAE.getString("HMCODIGO")) != e.code) {
      gone = true;
      return;
    }
    putCut(HMAE, "HMCUENTA", platform::RTrim(name));
    if (e.cls == "CU") {
      // A posting since the dialog opened fixes the cost-centre mark as well.
      if (!centreBoxEnabled(e)) return;
      if (!SUMAR(HMAE, e.code, Bas).isZero()) {
        movedMeanwhile = true;
        return;
      }
      for (std::uint32_t r : recnosUnder(HMAE, e.code)) {
        HMAE.go(r);
        if (chartShown(HMAE)) HMAE.putString("HMC", HMC ? yes : no);
      }
      return;
    }
    const std::string box = HMD ? yes : no;
    const bool changed = thirdPartyBoxEnabled(e) && (e.HMD == 'S') != HMD;
    if (thirdPartyBoxEnabled(e)) HMAE.putString("HMD", box);
    core::SELLAREG(HMAE, Pub);
    if (!changed) return;
    // Only the third party rows directly under this account follow its box.
    for (std::uint32_t r : recnosUnder(HMAE, e.code)) {
      HMAE.go(r);
      if (core::isThirdPartyKind(HMAE.getString("HMCLASES")) &&
          core::trimRight(core::accountPart(HMAE.getString("HMCODIGO"))) == e.code)
        HMAE.putString("HMB", box);
    }
  });
  if (!done) return Outcome::Busy;
  if (gone) {
    msgs.alert(u("El registro fue borrado por otra estación."), title(Pub));
    return Outcome::Refused;
  }
  if (movedMeanwhile)
    msgs.info(u("CENTRO DE COSTOS NO SE PUEDE MODIFICAR, POSEE MOVIMIENTO"), title(Pub));
  return Outcome::Written;
}

bool startCreateAux(const ChartEdit& e, const core::TPUBLICA& Pub, ui::Messages& msgs) {
  if (e.cls == "SU") {
    if (e.HMN == 'S') return true;
    msgs.info(u("La Creación del Nivel Auxiliar no se puede realizar,\r\n"
                "la Subcuenta NO tiene activado el nivel."),
              title(Pub));
  } else if (e.cls == "AA") {
    if (e.HMX == 'S') return true;
    msgs.info(u("La Creación del Nivel Sub-Auxiliar no se puede realizar,\r\n"
                "el Auxiliar NO tiene activado el nivel."),
              title(Pub));
  }
  return false;
}

Outcome GRAAUX(Table& HMAE, const core::TPUBLICA& Pub, const std::string& parent,
               const std::string& part, const std::string& name, bool subAux, int& focus,
               ui::Messages& msgs) {
  auto refuse = [&](const char* text, int id) {
    msgs.info(u(text), title(Pub));
    focus = id;
    return Outcome::Refused;
  };
  const std::string digits = core::trimBoth(part);
  const std::string code = core::trimRight(parent) + digits;
  if (name.empty() || name[0] == ' ') return refuse("El Campo nombre esta vacio,", 126);
  if (part.empty() || part[0] == ' ') return refuse("El Campo Auxiliar esta vacio o cero,", 125);
  const bool twoDigits = digits.size() == 2 &&
                         std::isdigit(static_cast<unsigned char>(digits[0])) &&
                         std::isdigit(static_cast<unsigned char>(digits[1]));
  const std::string_view cls = core::classOfLength(code.size());
  if (!twoDigits || digits == "00")
    return refuse(
        "El Campo Auxiliar no puede ser menor de dos dígitos,\r\no ser campo de ceros 00.", 125);
  if (cls != "AA" && cls != "AB") return Outcome::Refused;  // only under 6 or 8 characters
  focus = 125;
  HMAE.refresh();
  {
    Unfiltered all(HMAE);
    if (seekCode(HMAE, code)) return refuse("El Código ya Existe.", 125);
  }
  bool found = false;
  std::uint32_t made = 0;
  const bool done = underChartLock(HMAE, Pub, msgs, [&](xbase::WriteSet& ws) {
    found = seekCode(HMAE, code);
    if (found) return;
    appendRow(ws, HMAE, Pub,
              {{"HMCODIGO", code},
               {"HMCUENTA", name},
               {"HMN", "N"},
               {"HMB", "S"},
               {"HMX", subAux ? "S" : "N"},
               {"HMCLASES", std::string(cls)}});
    made = HMAE.recno();
  });
  if (!done) return Outcome::Busy;
  if (found) return refuse("El Código ya Existe.", 125);
  HMAE.go(made);
  return Outcome::Written;
}

Deletion BORPLA(Table& HMAE, core::TPUBLICA& Pub, core::TINICIA& Bas, ui::Messages& msgs) {
  if (HMAE.eof()) return Deletion::Cancelled;
  const ChartEdit e = takeEdit(HMAE, Pub, Bas);
  auto refuse = [&] {
    msgs.info(u("NO PUEDE BORRAR CUENTA CON SALDOS"), title(Pub));
    HMAE.go(e.recno);
    return Deletion::Kept;
  };
  if (e.moved) return refuse();
  if (!msgs.yesNo(u("Esta seguro que desea Borrar"), title(Pub), false)) {
    HMAE.goTop();
    return Deletion::Cancelled;
  }
  bool moved = false;
  const bool done = underChartLock(HMAE, Pub, msgs, [&](xbase::WriteSet&) {
    // Another station may have posted under the code since the measure above.
    moved = !SUMAR(HMAE, e.code, Bas).isZero();
    if (moved) return;
    for (std::uint32_t r : recnosUnder(HMAE, e.code)) {
      HMAE.go(r);
      HMAE.deleteRecord();
    }
  });
  if (!done) return Deletion::Kept;
  if (moved) return refuse();
  HMAE.goTop();
  return Deletion::Deleted;
}

std::optional<int> BASURA(Table& HMAE, const core::TPUBLICA& Pub, ui::Messages& msgs) {
  msgs.info(u("Limpia todos los terceros que no tengan\r\n"
              "movimiento en el Catálogo de Cuentas   "),
            u("Depuración"));
  int deleted = 0;
  const bool done = underChartLock(HMAE, Pub, msgs, [&](xbase::WriteSet&) {
    std::vector<std::uint32_t> empty;
    for (HMAE.goTop(); !HMAE.eof(); HMAE.skip())
      if (core::isThirdPartyKind(HMAE.getString("HMCLASES")) && rowMeasure(HMAE).isZero())
        empty.push_back(HMAE.recno());
    for (std::uint32_t r : empty) {
      HMAE.go(r);
      HMAE.deleteRecord();
      ++deleted;
    }
  });
  HMAE.goTop();
  if (!done) return std::nullopt;
  return deleted;
}

// ---- activation

bool seekTemplateLevel(Table& HPUC, std::string_view code, int length) {
  const std::string level = core::trimRight(core::levelCode(code, length));
  if (level.size() != static_cast<size_t>(length)) return false;
  return HPUC.seek(core::chartKey(level), xbase::SeekMode::Exact) &&
         core::trimRight(HPUC.getString("HMCODIGO")).size() == static_cast<size_t>(length);
}

namespace {

// The template's rows of the levels shorter than `code` that the chart lacks, appended.
void appendAncestors(xbase::WriteSet& ws, Table& HMAE, Table& HPUC, const core::TPUBLICA& Pub,
                     const std::string& code, std::uint32_t& last) {
  const int own = core::levelOfCode(code);
  for (int level = 1; level < own && level <= 4; ++level) {
    const int len = core::levelLength(level);
    if (!seekTemplateLevel(HPUC, code, len)) continue;
    if (seekCode(HMAE, core::levelCode(code, len))) continue;
    appendTemplateRow(ws, HMAE, HPUC, Pub, "N");
    last = HMAE.recno();
  }
}

}  // namespace

std::optional<std::uint32_t> PASOCTA(Table& HMAE, Table& HPUC, const core::TPUBLICA& Pub,
                                     const std::string& code, bool auxiliar, ui::Messages& msgs) {
  const std::string sub = core::trimRight(code);
  if (sub.size() != static_cast<size_t>(core::levelLength(4))) return std::nullopt;
  std::uint32_t last = 0;
  std::uint32_t subRow = 0;
  const bool done = underChartLock(HMAE, Pub, msgs, [&](xbase::WriteSet& ws) {
    appendAncestors(ws, HMAE, HPUC, Pub, sub, last);
    if (!seekTemplateLevel(HPUC, sub, 6) || seekCode(HMAE, sub)) return;
    appendTemplateRow(ws, HMAE, HPUC, Pub, auxiliar ? "S" : "N");
    subRow = HMAE.recno();
  });
  if (!done) return std::nullopt;
  if (subRow) return subRow;
  if (last) return last;
  return std::nullopt;
}

namespace {

std::string existsText(const std::string& code, const Table& HMAE) {
  return "La Cuenta " + core::trimBoth(code) + "=" + core::trimBoth(HMAE.getString("HMCUENTA")) +
         ", ya EXISTE.";
}

bool shortDigits(const core::TPUBLICA& Pub, const std::string& digits, ui::Messages& msgs) {
  if (core::trimBoth(digits).size() >= 2) return false;
  msgs.alert(u("Codigo no puede ser menor de dos (2) digitos."), title(Pub));
  return true;
}

}  // namespace

bool PASCU(Table& HMAE, const core::TPUBLICA& Pub, const std::string& prefix,
           const std::string& digits, AccountMust must, ui::Messages& msgs) {
  if (shortDigits(Pub, digits, msgs)) return false;
  const std::string code = prefix + core::trimBoth(digits);
  HMAE.refresh();
  Unfiltered all(HMAE);
  const bool found = seekCode(HMAE, code);
  if (must == AccountMust::NotExist && found) {
    msgs.info(q(existsText(code, HMAE)), title(Pub));
    return false;
  }
  if (must == AccountMust::Exist && !found) {
    msgs.info(u("La Cuenta ") + q(code) + u("=,NO existe.\r\nen el Catalogo de Cuentas"),
              title(Pub));
    return false;
  }
  return true;
}

bool PASSU(Table& HMAE, const core::TPUBLICA& Pub, const std::string& prefix,
           const std::string& digits, ui::Messages& msgs) {
  if (shortDigits(Pub, digits, msgs)) return false;
  const std::string code = prefix + core::trimBoth(digits);
  HMAE.refresh();
  Unfiltered all(HMAE);
  if (seekCode(HMAE, code)) {
    msgs.info(q(existsText(code, HMAE)), title(Pub));
    return false;
  }
  return true;
}

bool PASNO(const core::TPUBLICA& Pub, const std::string& name, ui::Messages& msgs) {
  if (!name.empty() && name[0] != ' ') return true;
  msgs.info(u("El NOMBRE esta en Blanco"), title(Pub));
  return false;
}

std::optional<std::uint32_t> writeOpenCode(Table& HMAE, Table& HPUC, const core::TPUBLICA& Pub,
                                           OpenCode kind, const std::string& target,
                                           const std::string& model, const std::string& name,
                                           bool auxiliar, ui::Messages& msgs) {
  std::uint32_t last = 0;
  const bool done = underChartLock(HMAE, Pub, msgs, [&](xbase::WriteSet& ws) {
    appendAncestors(ws, HMAE, HPUC, Pub, target, last);
    if (seekCode(HMAE, target)) return;
    if (kind == OpenCode::Account) {
      if (!seekTemplateLevel(HPUC, model, 4)) return;
      appendRow(ws, HMAE, Pub,
                {{"HMCODIGO", target},
                 {"HMCLASES", "CU"},
                 {"HMCUENTA", name},
                 {"HMN", HPUC.getString("HMN")},
                 {"HMI", HPUC.getString("HMI")},
                 {"HMC", HPUC.getString("HMC")},
                 {"HMAJUST1", HPUC.getString("HMAJUST1")},
                 {"HMAJUST2", HPUC.getString("HMAJUST2")},
                 {"HMB", "S"}});
    } else {
      appendRow(ws, HMAE, Pub,
                {{"HMCODIGO", target},
                 {"HMCLASES", "SU"},
                 {"HMCUENTA", name},
                 {"HMN", auxiliar ? "S" : "N"},
                 {"HMI", "N"},
                 {"HMC", "N"},
                 {"HMB", "S"}});
    }
    last = HMAE.recno();
  });
  if (!done || !last) return std::nullopt;
  return last;
}

}  // namespace qor::catalogs
