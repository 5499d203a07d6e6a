// Daily market exchange rates (Q32TAREM): TAREME on OBTRME01, edit dialog OBTRME02. The key is
// the date; the window searches by date (FILFEC) and has no order box, no F9 and no listing.
#include "catalogs/catalog.h"
#include "core/helpers.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::catalogs {

namespace {

// The long date text of FECHALET for a browse cell; the session's own date texts stay as the
// last message left them.
std::string longDate(xbase::Date d) {
  static core::TPUBLICA scratch;
  scratch.FHEHA = d;
  core::FECHALET(scratch);
  return scratch.HEHA1;
}

}  // namespace

const Catalog& exchangeRates() {
  static const Catalog c = [] {
    Catalog c;
    c.path = [](const core::TPUBLICA& Pub) { return Pub.HTRM; };
    c.title = "Catálogo Tasa Representativa del Mercado";
    c.createTitle = "Agrega Tasa Representativa Día";
    c.modifyTitle = "Modificar Tasa Representativa Día";
    c.columns = {
        {"Día", 150, [](const xbase::Table& t) { return longDate(t.getDate("QORTRMDIA")); }},
        {"Valor", 80,
         [](const xbase::Table& t) {
           return platform::Transform(t.getMoney("QORTRMVAL"), "999,999.99");
         },
         true},
        counterColumn("Registro", 42, "QORTRMREG")};
    c.fields = {{Slot::Day, 115, "Código:"}, {Slot::Rate, 110, "Valor:", 0, "999,999.99"}};
    c.orderBox = false;
    c.dateSearch = true;
    c.counterField = "QORTRMREG";
    c.createWord = "CreTrm";
    c.modifyWord = "ModTrm";
    c.clear = [](Entry& e) {
      e.day = xbase::Date::today();
      e.rate = xbase::Money();
    };
    c.load = [](const xbase::Table& t, Entry& e) {
      e.day = t.getDate("QORTRMDIA");
      e.rate = t.getMoney("QORTRMVAL");
    };
    c.store = [](xbase::Table& t, const Entry& e) {
      t.putDate("QORTRMDIA", e.day);
      t.putMoney("QORTRMVAL", e.rate);
    };
    c.validate = [](const Entry& e) -> std::optional<std::string> {
      if (e.day.isBlank()) return "Digite Fecha Tasa Representativa";
      if (e.rate.isZero()) return "Digite Valor Tasa Representativa";
      return std::nullopt;
    };
    // A rate already used by other programs keeps its value.
    c.fixedOnModify = [](const xbase::Table& t) { return t.getInt("QORTRMREG") != 0; };
    c.existingText = [](const xbase::Table& t, core::TPUBLICA& Pub) {
      Pub.FHEHA = t.getDate("QORTRMDIA");
      core::FECHALET(Pub);
      const std::string crlf(core::kCRLF);
      return core::W("Tasa Representativa Día Existente") + crlf + "<-------" + Pub.HEHA + "=" +
             platform::Transform(t.getMoney("QORTRMVAL"), "99,999.99") + "------->" + crlf +
             core::W("Intente otra opción");
    };
    c.acceptDuplicate = "Tasa Representativa Día Existente";
    c.inUseText = [](std::int64_t n) {
      return counterText("Tasa Representativa día con Movimiento", n);
    };
    return c;
  }();
  return c;
}

}  // namespace qor::catalogs
