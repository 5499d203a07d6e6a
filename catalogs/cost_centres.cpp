#include "catalogs/cost_centres.h"

#include "catalogs/catalog.h"
#include "catalogs/texts.h"
#include "core/line_rows.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::catalogs {

using xbase::Money;
using xbase::Table;

namespace {

std::string cls(const Table& t) {
  return core::padRight(t.getString("HSCLASES"), 4);
}
std::string code29(const Table& t) {
  return core::padRight(t.getString("HSCODIGO"), 29);
}
char flagOf(const Table& t, const char* field) {
  const std::string v = t.getString(field);
  return v.empty() ? ' ' : v[0];
}

// The table's order, filter and position, put back when the work on it is done.
class Keep {
 public:
  explicit Keep(Table& t) : t_(t), order_(t.order()), filter_(t.filter()), recno_(t.recno()) {
    if (filter_) t_.clearFilter();
    if (t_.order() != 1) t_.setOrder(1);
  }
  ~Keep() {
    if (t_.order() != order_) t_.setOrder(order_);
    if (filter_) t_.setFilter(filter_);
    t_.go(recno_);
  }
  Keep(const Keep&) = delete;
  Keep& operator=(const Keep&) = delete;

 private:
  Table& t_;
  int order_;
  xbase::Filter filter_;
  std::uint32_t recno_;
};

bool anyTotal(const Table& t) {
  if (!t.getMoney("HMSALDOS").isZero()) return true;
  for (int p = 1; p <= 13; ++p)
    if (!t.getMoney("HMDEBI" + core::twoDigits(p)).isZero() ||
        !t.getMoney("HMCRED" + core::twoDigits(p)).isZero())
      return true;
  return false;
}

void refuse(const char* text, const core::TPUBLICA& Pub, ui::Messages& msgs) {
  msgs.info(u(text), q(Pub.MINFOR));
}

}  // namespace

std::string centreCodeText(const Table& t) {
  const std::string c = code29(t);
  const std::string k = cls(t);
  auto cut = [&c](int head, int from, int to) {
    return c.substr(0, head) + "-" + c.substr(from - 1, to - from + 1);
  };
  if (k == "CA  ") return c.substr(0, 2);
  if (k == "CACL" || k == "CAGR" || k == "CACU" || k == "CASU" || k == "CATS") return cut(2, 3, 8);
  if (k == "CATA") return cut(2, 3, 10);
  if (k == "CAAA") return cut(2, 3, 12);
  if (k == "CAAB" || k == "CATB") return cut(2, 3, 14);
  if (k == "CB  ") return c.substr(0, 4);
  if (k == "CBCL" || k == "CBGR" || k == "CBCU" || k == "CBSU" || k == "CBTS") return cut(4, 5, 10);
  if (k == "CBTA") return cut(4, 5, 12);
  if (k == "CBAA") return cut(4, 5, 14);
  if (k == "CBAB" || k == "CBTB") return cut(4, 5, 18);
  return {};
}

std::optional<std::string> VERNIVC(const Table& t) {
  const std::string k = cls(t);
  const char n = flagOf(t, "HSN"), x = flagOf(t, "HSX");
  const std::string level = k.substr(2, 2);
  if (k == "CA  ") return core::W(n == 'S' ? "Costo con Sub-Costo" : "Costo");
  if (k == "CB  ") return core::W("Sub-Costo");
  if (k.substr(0, 2) != "CA" && k.substr(0, 2) != "CB") return std::nullopt;
  if (level == "CL") return core::W("Clase");
  if (level == "GR") return core::W("Grupo");
  if (level == "CU") return core::W("Cuenta");
  if (level == "SU") return core::W(n == 'S' ? "Sub-Cuenta con Auxiliar" : "Sub-Cuenta");
  if (level == "AA") return core::W(x == 'S' ? "Auxiliar con Sub-Auxiliar" : "Auxiliar");
  if (level == "AB") return core::W("Sub-Auxiliar");
  if (level == "TS") return core::W("Sub-Cuenta y Tercero");
  if (level == "TA") return core::W("Auxiliar y Tercero");
  if (level == "TB") return core::W("Sub-Auxiliar y Tercero");
  return std::nullopt;
}

bool isPartyRow(const Table& t) {
  const std::string k = cls(t);
  return (k.starts_with("CA") || k.starts_with("CB")) && k[2] == 'T';
}

bool isCentreRow(const Table& t) {
  const std::string k = cls(t);
  return k == "CA  " || k == "CB  ";
}

CentreResult GRACOS(Table& HCTO, const core::TPUBLICA& Pub, const std::string& codeEntry,
                    const std::string& name, bool withSubCentres, ui::Messages& msgs) {
  const std::string code = platform::AllTrim(codeEntry);
  if (codeEntry.empty() || codeEntry[0] == ' ') {
    refuse("EL CAMPO CODIGO ESTA VACIO", Pub, msgs);
    return {false, CentreField::Code};
  }
  if (name.empty() || name[0] == ' ') {
    refuse("EL CAMPO NOMBRE ESTA VACIO", Pub, msgs);
    return {false, CentreField::Name};
  }
  if (code.starts_with("00")) {
    refuse("EL CODIGO NO PUEDE SER CEROS", Pub, msgs);
    return {false, CentreField::Code};
  }
  if (code.size() == 1) {
    refuse("EL CENTRO DE COSTO ES DE DOS (2) DIGITOS", Pub, msgs);
    return {false, CentreField::Code};
  }
  if (code.size() == 3) {
    refuse("EL CENTRO DE SUB-COSTO ES DE CUATRO (4) DIGITOS", Pub, msgs);
    return {false, CentreField::Code};
  }
  const bool centre = code.size() == 2;
  const char* existing = centre ? "EL CENTRO DE COSTO YA EXISTE" : "EL SUB-COSTO YA EXISTE";

  Keep keep(HCTO);
  // A sub-centre belongs to a centre that was made to hold sub-centres.
  auto parentAllows = [&HCTO, &code] {
    const std::string parent = core::padRight(code.substr(0, 2), core::kCentreCodeWidth);
    if (!HCTO.seek(parent, xbase::SeekMode::Exact)) return false;
    for (; !HCTO.eof() && HCTO.getString("HSCODIGO") == parent; HCTO.skip())
      if (cls(HCTO) == "CA  ") return flagOf(HCTO, "HSN") == 'S';
    return false;
  };
  // The seek of a shorter key finds any row whose code begins with it.
  if (HCTO.seek(code, xbase::SeekMode::Prefix)) {
    refuse(existing, Pub, msgs);
    return {false, CentreField::Code};
  }
  if (!centre && !parentAllows()) {
    refuse("EL CENTRO DE COSTO NO ADMITE SUB-COSTOS", Pub, msgs);
    return {false, CentreField::Code};
  }
  if (!lockTable(HCTO)) {
    tellBusy(Pub, msgs);
    return {false, CentreField::Code};
  }
  HCTO.refresh();
  const bool taken = HCTO.seek(code, xbase::SeekMode::Prefix);
  const bool appended = !taken && HCTO.append();
  if (appended) {
    for (const xbase::FieldDef& f : HCTO.structure())
      if (f.type == 'N') HCTO.putMoney(f.name, Money());
    HCTO.putString("HSCODIGO", core::padRight(code, core::kCentreCodeWidth));
    HCTO.putString("HSCLASES", centre ? "CA  " : "CB  ");
    putCut(HCTO, "HSCUENTA", name);
    HCTO.putString("HSN", centre && withSubCentres ? "S" : "N");
    HCTO.putString("HSX", "N");
    HCTO.commit();
  }
  HCTO.unlockAll();
  if (taken) {
    refuse(existing, Pub, msgs);
    return {false, CentreField::Code};
  }
  if (!appended) {
    tellBusy(Pub, msgs);
    return {false, CentreField::Code};
  }
  return {true, CentreField::Code};
}

bool GRABAMODC(Table& HCTO, const core::TPUBLICA& Pub, std::uint32_t recno, const std::string& name,
               ui::Messages& msgs) {
  if (name.empty() || name[0] == ' ') {
    refuse("EL CAMPO NOMBRE ESTA VACIO", Pub, msgs);
    return false;
  }
  Keep keep(HCTO);
  HCTO.go(recno);
  if (!HCTO.lockRecord(recno)) {
    tellBusy(Pub, msgs);
    return false;
  }
  putCut(HCTO, "HSCUENTA", name);
  HCTO.commit();
  HCTO.unlockRecord(recno);
  return true;
}

std::vector<std::uint32_t> rowsUnder(Table& HCTO) {
  std::vector<std::uint32_t> out;
  if (HCTO.eof()) return out;
  const std::string prefix = platform::AllTrim(HCTO.getString("HSCODIGO"));
  const std::string family = cls(HCTO).substr(0, 2);
  const bool wholeCentre = cls(HCTO) == "CA  ";
  Keep keep(HCTO);
  if (prefix.empty()) return out;
  HCTO.seek(prefix, xbase::SeekMode::Prefix);
  for (; !HCTO.eof() && HCTO.getString("HSCODIGO").starts_with(prefix); HCTO.skip())
    if (wholeCentre || cls(HCTO).substr(0, 2) == family) out.push_back(HCTO.recno());
  return out;
}

bool hasBalances(Table& HCTO, const std::vector<std::uint32_t>& rows) {
  Keep keep(HCTO);
  for (std::uint32_t r : rows) {
    HCTO.go(r);
    if (anyTotal(HCTO)) return true;
  }
  return false;
}

CentreDeletion BORCOS(Table& HCTO, const core::TPUBLICA& Pub, ui::Messages& msgs) {
  if (HCTO.eof()) return CentreDeletion::Cancelled;
  std::vector<std::uint32_t> rows = rowsUnder(HCTO);
  if (hasBalances(HCTO, rows)) {
    refuse("NO PUEDE BORRAR CUENTA CON SALDOS", Pub, msgs);
    return CentreDeletion::Refused;
  }
  if (!msgs.yesNo(u("Esta seguro que desea Borrar"), q(Pub.MINFOR), false))
    return CentreDeletion::Cancelled;
  if (!lockTable(HCTO)) {
    tellBusy(Pub, msgs);
    return CentreDeletion::Busy;
  }
  // Under the lock the rows are taken again: a line posted meanwhile keeps them.
  HCTO.refresh();
  rows = rowsUnder(HCTO);
  const bool balances = hasBalances(HCTO, rows);
  if (!balances) {
    Keep keep(HCTO);
    for (std::uint32_t r : rows) {
      HCTO.go(r);
      HCTO.deleteRecord();
    }
    HCTO.commit();
  }
  HCTO.unlockAll();
  if (balances) {
    refuse("NO PUEDE BORRAR CUENTA CON SALDOS", Pub, msgs);
    return CentreDeletion::Refused;
  }
  return CentreDeletion::Deleted;
}

int BASURAC(Table& HCTO, const core::TPUBLICA& Pub, ui::Messages& msgs) {
  msgs.info(u("Limpia todos los terceros que no tengan\r\nmovimiento en el Catálogo de Costos    "),
            u("Depuración"));
  if (!lockTable(HCTO)) {
    tellBusy(Pub, msgs);
    return -1;
  }
  HCTO.refresh();
  int deleted = 0;
  {
    Keep keep(HCTO);
    std::vector<std::uint32_t> rows;
    for (HCTO.goTop(); !HCTO.eof(); HCTO.skip())
      if (isPartyRow(HCTO) && !anyTotal(HCTO)) rows.push_back(HCTO.recno());
    for (std::uint32_t r : rows) {
      HCTO.go(r);
      HCTO.deleteRecord();
      ++deleted;
    }
    HCTO.commit();
  }
  HCTO.unlockAll();
  return deleted;
}

}  // namespace qor::catalogs
