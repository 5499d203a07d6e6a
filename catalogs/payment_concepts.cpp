// Payment concepts of the working company and year (Q32PAGOS): CONPAGOS on OBPAGO01, edit
// dialog OBPAGO02.
#include "catalogs/catalog.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::catalogs {

const Catalog& paymentConcepts() {
  static const Catalog c = [] {
    Catalog c;
    c.path = [](const core::TPUBLICA& Pub) { return Pub.HPAG; };
    c.title = "Catálogo Conceptos de Pago";
    c.createTitle = "Crear Conceptos de Pago";
    c.modifyTitle = "Modificar Conceptos ";
    c.columns = {textColumn("Código", 42, "HDCODIG"), textColumn("Nombre", 245, "HDNOMBR")};
    c.fields = {{Slot::Code, 115, "Código:", 4},
                {Slot::Name, 110, "Nombre:", 40},
                {Slot::Account, 117, "Cuenta:", 10},
                {Slot::Nit, 119, "Tercero:", 0, "999999999999999"},
                {Slot::Type, 114, ""}};
    c.codeField = "HDCODIG";
    c.nameField = "HDNOMBR";
    c.counterField = "HDREGIS";
    c.codeWidth = 4;
    c.listing = "IMPPAG";
    c.createWord = "CrePag";
    c.modifyWord = "ModPag";
    c.clear = [](Entry& e) {
      e.account = std::string(10, ' ');
      e.nit = 0;
      e.type = 1;
    };
    c.load = [](const xbase::Table& t, Entry& e) {
      e.account = t.getString("HDCUENT");
      e.nit = std::int64_t(platform::Val(t.getString("HDTERCE")));
      e.type = t.getInt("HDTIPCO") == 2 ? 2 : 1;
    };
    c.store = [](xbase::Table& t, const Entry& e) {
      putCut(t, "HDCUENT", e.account);
      t.putString("HDTERCE", platform::PadL(std::to_string(e.nit), 15));
      t.putInt("HDTIPCO", e.type == 2 ? 2 : 1);
    };
    c.validate = textCodeChecks(4, "Cuatro dígitos mínimo, sin espacio");
    c.existingText = [](const xbase::Table& t, core::TPUBLICA&) {
      return existingCodeText(t.getString("HDCODIG"), t.getString("HDNOMBR"));
    };
    c.inUseText = [](std::int64_t) { return core::W("Código con Movimiento"); };
    c.keepOnRefusal = true;
    return c;
  }();
  return c;
}

}  // namespace qor::catalogs
