// Groups of third parties (Q32GRUPO): GRUPOS on OBGRUP01, edit dialog OBGRUP02.
#include <algorithm>
#include <array>

#include "catalogs/catalog.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::catalogs {

namespace {

// Codes the system's own processes rely on.
bool reservedGroup(const xbase::Table& t) {
  static constexpr std::array<std::string_view, 8> kReserved = {"ACT", "CLI", "COD", "EMP",
                                                                "PRO", "COO", "SOC", "BCO"};
  const std::string code = platform::AllTrim(t.getString("QORGRUCOD"));
  return std::find(kReserved.begin(), kReserved.end(), code) != kReserved.end();
}

}  // namespace

const Catalog& groups() {
  static const Catalog c = [] {
    Catalog c;
    c.path = [](const core::TPUBLICA& Pub) { return Pub.HGRU; };
    c.title = "Catálogo de Grupos de Terceros";
    c.createTitle = "Crear Grupo de Terceros";
    c.modifyTitle = "Modificar Grupos";
    c.columns = {textColumn("Código", 42, "QORGRUCOD"), textColumn("Descripción", 280, "QORGRUNOM"),
                 counterColumn("Registros", 42, "QORGRUREG")};
    c.fields = {{Slot::Code, 115, "Código:", 3}, {Slot::Name, 110, "Nombre:", 35}};
    c.codeField = "QORGRUCOD";
    c.nameField = "QORGRUNOM";
    c.counterField = "QORGRUREG";
    c.codeWidth = 3;
    c.listing = "IMPGRU";
    c.createWord = "CreGru";
    c.modifyWord = "ModGru";
    c.audit = true;
    c.validate = textCodeChecks(3, "Tres dígitos mínimo, sin espacio");
    c.modifyRefused = reservedGroup;
    c.modifyRefusedText = "Códigos exclusivos de QORDENAn, no se pueden Modificar";
    c.existingText = [](const xbase::Table& t, core::TPUBLICA&) {
      return existingCodeText(t.getString("QORGRUCOD"), t.getString("QORGRUNOM"));
    };
    c.inUseText = [](std::int64_t) { return core::W("Código con Movimiento"); };
    c.reserved = reservedGroup;
    c.reservedText = "Códigos exclusivos de QORDENA, no se pueden Borrar";
    return c;
  }();
  return c;
}

}  // namespace qor::catalogs
