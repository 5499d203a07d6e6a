// Cities (Q32CIUDA): CIUDADES on OBCIUD01, edit dialog OBCIUD02.
#include "catalogs/catalog.h"
#include "core/text.h"

namespace qor::catalogs {

const Catalog& cities() {
  static const Catalog c = [] {
    Catalog c;
    c.path = [](const core::TPUBLICA& Pub) { return Pub.HCIU; };
    c.title = "Catálogo de Ciudades";
    c.createTitle = "Crear códigos de Ciudades";
    c.modifyTitle = "Modificar Ciudad";
    c.columns = {textColumn("Código", 42, "QORCIUCOD"), textColumn("Municipio", 245, "QORCIUNOM"),
                 textColumn("Departamento", 180, "QORCIUDEP"),
                 counterColumn("Registro", 42, "QORCIUREG")};
    c.fields = {{Slot::Code, 115, "Código:", 5},
                {Slot::Name, 110, "Municipio:", 35},
                {Slot::Department, 114, "Departamento:", 35}};
    c.sharedOrder = false;
    c.codeField = "QORCIUCOD";
    c.nameField = "QORCIUNOM";
    c.counterField = "QORCIUREG";
    c.codeWidth = 5;
    c.listing = "IMPCIU";
    c.createWord = "CreCiu";
    c.modifyWord = "ModCiu";
    // LIMPIACIU: the department keeps what was last entered or loaded in this window.
    c.load = [](const xbase::Table& t, Entry& e) { e.department = t.getString("QORCIUDEP"); };
    c.store = [](xbase::Table& t, const Entry& e) { putCut(t, "QORCIUDEP", e.department); };
    c.validate = textCodeChecks(5, "Cinco digitos mínimo, sin espacio");
    c.existingText = [](const xbase::Table&, core::TPUBLICA&) {
      return core::W("Código Existente");
    };
    c.inUseText = [](std::int64_t n) { return counterText("Código con Movimiento", n); };
    c.reserved = [](const xbase::Table& t) { return t.getBool("QORCIUQOR"); };
    c.reservedText = "Códigos exclusivos de QORMAVELT, no se pueden Borrar";
    c.firstRowAfterDelete = false;
    return c;
  }();
  return c;
}

}  // namespace qor::catalogs
