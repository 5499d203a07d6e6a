// Economic activities (Q32ACECO): ACTIVIDADES on OBACEC01, edit dialog OBACEC02.
#include "catalogs/catalog.h"
#include "core/text.h"

namespace qor::catalogs {

const Catalog& activities() {
  static const Catalog c = [] {
    Catalog c;
    c.path = [](const core::TPUBLICA& Pub) { return Pub.HACE; };
    c.title = "Catálogo de Actividades Económicas";
    c.createTitle = "Crear Actividades Económicas";
    c.modifyTitle = "Modificar Actividades Económicas";
    c.columns = {textColumn("Código", 42, "QORACTCOD"), textColumn("Descripción", 430, "QORACTNOM"),
                 counterColumn("Registros", 42, "QORACTREG")};
    // Eight characters: the width of the code in the table and in the company's row.
    c.fields = {{Slot::Code, 115, "Código:", 8}, {Slot::Name, 110, "Nombre:", 70}};
    c.codeField = "QORACTCOD";
    c.nameField = "QORACTNOM";
    c.counterField = "QORACTREG";
    c.codeWidth = 8;
    c.listing = "IMPACE";
    c.createWord = "CreAce";
    c.modifyWord = "ModAce";
    c.audit = true;
    c.validate = textCodeChecks(2, "Dos digitos mínimo, sin espacio");
    c.existingText = [](const xbase::Table&, core::TPUBLICA&) {
      return core::W("Código Existente");
    };
    c.inUseText = [](std::int64_t) { return core::W("Código con Movimiento"); };
    c.reserved = [](const xbase::Table& t) { return t.getBool("QORACTQOR"); };
    c.reservedText = "Códigos exclusivos de QORMAVELT, no se pueden Borrar";
    return c;
  }();
  return c;
}

}  // namespace qor::catalogs
