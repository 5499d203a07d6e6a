#include "admin/permissions.h"

#include <map>

#include "catalogs/texts.h"
#include "core/auth.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::admin {

namespace {

using core::W;

// Entries with a code of their own; every other one is stored under its top-level group's.
const std::map<std::string_view, std::string_view>& ownCodes() {
  static const std::map<std::string_view, std::string_view> codes = {
      {"CONTABILIDAD GENERAL", "1"},
      {"  Transacciones Contables", "101"},
      {"  CATALAGOS", "105"},
      {"    Catálogo de Cuentas", "10505"},
      {"    Catálogo de Terceros", "10510"},
      {"    Catálogo de Centro de Costos", "10515"},
      {"  Periodo", "106"},
      {"  USUARIOS", "107"},
      {"    Cambio Usuario", "10705"},
      {"    Catálogo Usuario", "10710"},
      {"  EMPRESAS", "108"},
      {"    Cambio Empresa", "10805"},
      {"    Catálogo Empresas", "10810"},
      {"  COPIAS", "109"},
      {"    Copias Datos Contables", "10905"},
      {"    Copias Formatos", "10910"},
      {"    Restauración Datos Contables", "10915"},
      {"    Restauración Formatos", "10920"},
      {"  REPORTES IMPRESORA", "110"},
      {"  CONSULTAR", "115"},
      {"    Terceros Orden Alfabetico", "120"},
      {"  FUNCIONES ESPECIALES", "125"},
      {"    Mantenimiento y Validación Información", "12505"},
      {"    ACTUALIZAR SALDOS INICIALES", "1251005"},
      {"      Saldos Iniciales Balance", "1251010"},
      {"      Cuentas por Cobrar", "1251015"},
      {"      Cuentas por Pagar", "1251020"},
      {"CONFIGURACION", "2"},
      {"  Plan de Cuentas (Maestro)", "200"},
      {"  Catálogo Comprobante de Diario", "205"},
      {"  Catálogo Actividades Económicas", "210"},
      {"  Catálogo Ciudades", "215"},
      {"  Catálogo de Grupos", "220"},
      {"  Catálogo de Conceptos", "225"},
      {"  Catálogo de Bancos", "230"},
      {"  Tasa Representativa del Mercado", "235"},
      {"UTILITARIOS", "3"},
  };
  return codes;
}

constexpr const char* kEntries[] = {
    "CONTABILIDAD GENERAL",
    "  Transacciones Contables",
    "  CATALAGOS",
    "    Catálogo de Cuentas",
    "    Catálogo de Terceros",
    "    Catálogo de Centro de Costos",
    "  Periodo",
    "  USUARIOS",
    "    Cambio Usuario",
    "    Catálogo Usuario",
    "  EMPRESAS",
    "    Cambio Empresa",
    "    Catálogo Empresas",
    "  COPIAS",
    "    Copias Datos Contables",
    "    Copias Formatos",
    "    Restauración Datos Contables",
    "    Restauración Formatos",
    "  REPORTES IMPRESORA",
    "    AUXILIARES",
    "      Subcuenta y Teceros",
    "      Clase, Grupo, Cuenta, Subcuenta, Auxiliar",
    "      Terceros Saldos",
    "      Tercero Movimiento",
    "    BALANCES",
    "      Balance de Prueba Tradicional",
    "      Saldos Iniciales",
    "      Libro Auxiliares",
    "    ESTADO DE RESULTADOS",
    "      Cuentas",
    "      Subcuenta",
    "      Subcuentas y Nivel Auxiliar",
    "      Subcuentas y Terceros",
    "      Terceros Detallados en Balance",
    "      Saldos Anteriores",
    "    LIBROS OFICIALES",
    "      Libro Mayor",
    "      Libro Diario",
    "      Inventario y Balance",
    "      Enumerar y Rotular Hojas",
    "    COMPROBANTES DE DIARIO",
    "    CENTRO DE COSTOS",
    "      Cuentas",
    "      Subcuenta",
    "      Terceros Detallados",
    "      Cuentas Saldos Anteriores",
    "      Sub-cuentas Saldos Anteriores",
    "      Terceros Detallados Saldos Anteriores",
    "      Libro Auxiliar de Costos",
    "      Auxiliar Teceros",
    "    RETENCIONES EN LA FUENTE",
    "      Listar Auxiliares",
    "      Generar Certificados",
    "    INFORMES ESPECIALES",
    "      Cuentas por Cobrar",
    "      Cuentas por Pagar",
    "  CONSULTAR",
    "    Movimiento del Mes",
    "    Cuadre Periodo",
    "    Cuadre Catalogo Contable",
    "    Terceros Orden Alfabetico",
    "  CIERRES",
    "    Cierre Cuentas de Resultado",
    "    Cierre Año Gravable",
    "  FUNCIONES ESPECIALES",
    "    Mantenimiento y Validación Información",
    "    ACTUALIZAR SALDOS INICIALES",
    "      Saldos Iniciales Balance",
    "      Cuentas por Cobrar",
    "      Cuentas por Pagar",
    "      Caja General",
    "    Unificar o Cambiar Tercero",
    "    Unificar o Cambiar Cuentas",
    "    Generar Archivos Indices",
    "  CONCILIACION BANCARIA",
    "    Generar Concialicion",
    "    Modificar o Corregir",
    "    Actualizar Cheques Pendientes de Cobro",
    "    Iniciar Cheques Pendientes de Cobro",
    "  ELABORACION DOCUMENTOS",
    "    Facturas de Ventas Servicios",
    "    Recibos de Caja",
    "    Comprobantes de Egreso",
    "CONFIGURACION",
    "  Plan de Cuentas (Maestro)",
    "  Catálogo Comprobante de Diario",
    "  Catálogo Actividades Económicas",
    "  Catálogo Ciudades",
    "  Catálogo de Grupos",
    "  Catálogo de Conceptos",
    "  Catálogo de Bancos",
    "  Tasa Representativa del Mercado",
    "UTILITARIOS",
    "  Seguridad Captura de Datos",
    "  Transferencia Interfase",
    "  Historia de Errores",
};

std::string entryKey(std::string_view userCode, std::string_view code) {
  return core::permissionKey(userCode, code);
}

}  // namespace

const std::vector<MenuEntry>& menuEntries() {
  static const std::vector<MenuEntry> entries = [] {
    std::vector<MenuEntry> list;
    std::string group;
    for (const char* text : kEntries) {
      const auto own = ownCodes().find(text);
      if (text[0] != ' ') group = own->second;
      list.push_back({platform::PadR(W(text), 47),
                      std::string(own != ownCodes().end() ? own->second : group)});
    }
    return list;
  }();
  return entries;
}

void showRowsOf(xbase::Table& HUSB, std::string_view userCode) {
  HUSB.setOrder(1);
  const std::string code = platform::PadR(userCode, 3);
  HUSB.setScope(code, code);
  HUSB.goTop();
}

catalogs::Outcome AGREUSUA(xbase::Table& HUSB, const core::TPUBLICA& Pub, std::string_view userCode,
                           std::size_t index, ui::Messages& msgs) {
  const MenuEntry& entry = menuEntries().at(index);
  const std::string key = entryKey(userCode, entry.code);
  return catalogs::appendUnique(
      HUSB, Pub, msgs, [&] { return HUSB.seek(key, xbase::SeekMode::Exact); },
      [&] {
        HUSB.putString("DMMENU", key);
        catalogs::putCut(HUSB, "DMNOMB", entry.text);
        HUSB.putString("DMAU01", " ");
        for (std::size_t i = 1; i < kFlagFields.size(); ++i) HUSB.putString(kFlagFields[i], "A");
        HUSB.commit();
      },
      [&] { msgs.alert(catalogs::u("!ATENCIÓN, Ya existe"), catalogs::q(Pub.MINFOR)); });
}

Flags flagsOf(const xbase::Table& HUSB) {
  Flags f{};
  for (std::size_t i = 0; i < kFlagFields.size(); ++i) f[i] = HUSB.getString(kFlagFields[i]) == "A";
  return f;
}

catalogs::Outcome GRABNIVE(xbase::Table& HUSB, std::uint32_t recno, const Flags& flags,
                           const core::TPUBLICA& Pub, ui::Messages& msgs) {
  return catalogs::rewriteRow(HUSB, recno, Pub, msgs, [&] {
    for (std::size_t i = 0; i < kFlagFields.size(); ++i)
      HUSB.putString(kFlagFields[i], flags[i] ? "A" : "N");
    HUSB.commit();
  });
}

}  // namespace qor::admin
