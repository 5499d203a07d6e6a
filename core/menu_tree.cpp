#include "core/menu_tree.h"

#include "core/error_hook.h"
#include "core/session.h"
#include "platform/codepage.h"

namespace qor::core {

namespace {

using Kind = MenuEntry::Kind;
constexpr LockCheck kNone = LockCheck::None;
constexpr LockCheck kCierre = LockCheck::Cierre;
constexpr LockCheck kBloqueo = LockCheck::Bloqueo;

QString u(const char* utf8) {
  return QString::fromUtf8(utf8);
}

MenuEntry item(const char* text, std::string code, LockCheck lock, std::string module) {
  MenuEntry e;
  e.text = u(text);
  e.action = MenuAction{std::move(code), lock, std::move(module)};
  return e;
}

// An entry that is present and does nothing.
MenuEntry none(const char* text, const char* bitmapFile = nullptr) {
  MenuEntry e;
  e.text = u(text);
  if (bitmapFile) e.bitmapFile = u(bitmapFile);
  return e;
}

MenuEntry sub(const char* text, std::vector<MenuEntry> children, const char* bitmapFile = nullptr) {
  MenuEntry e;
  e.kind = Kind::Submenu;
  e.text = u(text);
  e.children = std::move(children);
  if (bitmapFile) e.bitmapFile = u(bitmapFile);
  return e;
}

MenuEntry separator() {
  MenuEntry e;
  e.kind = Kind::Separator;
  return e;
}

std::vector<MenuEntry> each(std::initializer_list<const char*> texts, const char* bitmapFile) {
  std::vector<MenuEntry> v;
  for (const char* t : texts) v.push_back(none(t, bitmapFile));
  return v;
}

MenuEntry reportsMenu() {
  const char* boto1 = "C:\\QOR32\\BOTO1.BMP";
  const char* boto2 = "C:\\QOR32\\BOTO2.BMP";
  return sub(
      "&REPORTES IMPRESORA",
      {
          sub("Auxiliares",
              each({"Subcuenta y Teceros", "Clase, Grupo, Cuenta, Subcuenta, Auxiliar",
                    "Terceros Saldos", "Tercero Movimiento"},
                   nullptr)),
          sub("Balances", {item("Balance de Prueba Tradicional", "1", kNone, "Q32BAL01"),
                           none("Saldos Iniciales"), none("Libro Auxiliares")}),
          sub("Estado de Resultados",
              each({"Cuentas", "Subcuenta", "Subcuentas y Nivel Auxiliar", "Subcuentas y Terceros",
                    "Terceros Detallados en Balance", "Saldos Anteriores"},
                   boto1)),
          sub("Libros Oficiales",
              {item("Libro Mayor", "1", kNone, "Q32OFI01"),
               item("Libro Diario", "1", kNone, "Q32OFI02"), none("Inventario y Balance"),
               item("Enumerar y Rotular Hojas", "1", kNone, "Q32OFI04")}),
          none("Comprobantes de Diario"),
          sub("Centro de Costos",
              each({"Cuentas", "Subcuenta", "Terceros Detallados", "Cuentas Saldos Anteriores",
                    "Sub-cuentas Saldos Anteriores", "Terceros Detallados Saldos Anteriores",
                    "Libro Auxiliar de Costos", "Auxiliar Teceros"},
                   boto2)),
          sub("Retenciones en la Fuente",
              each({"Listar Auxiliares", "Generar Certificados"}, nullptr)),
          sub("Informes Especiales", each({"Cuentas por Cobrar", "Cuentas por Pagar"}, nullptr)),
      },
      "C:\\FWH\\bitmaps\\16x16\\favorite.bmp");
}

MenuEntry accountingMenu() {
  MenuEntry exit = none("&Salida");
  exit.statusTip = u("Salir Programa");
  exit.special = Special::Exit;
  return sub(
      "&CONTABILIDAD GENERAL",
      {
          item("&Transacciones Contables", "101", kCierre, "Q32CAPT1"),
          sub("CATÁLOGOS", {item("Catágolo Cuentas", "10505", kCierre, "Q32CATA0"),
                            item("Catágolo Terceros", "10510", kCierre, "Q32CATA1"),
                            item("Catágolo Centro de Costos", "10515", kCierre, "Q32CATA2")}),
          item("Periodo", "106", kCierre, "Q32PERIO"),
          sub("USUARIOS", {item("Cambio Usuario  ", "10705", kCierre, "Q32USUA2"),
                           item("Catágolo Usuarios", "10710", kCierre, "Q32USUA0")}),
          sub("EMPRESAS", {item("Cambio Empresa  ", "10805", kCierre, "Q32EMPR1"),
                           item("Catágolo Empresas", "10810", kCierre, "Q32EMPR0")}),
          sub("COPIAS", {item("Copias Datos Contables", "10905", kBloqueo, "COPIAS"),
                         item("Copias Formatos       ", "10910", kNone, ""), separator(),
                         item("Restauración Datos Contables", "10915", kBloqueo, "UNZIPDATOS"),
                         item("Restauración Formatos       ", "10920", kBloqueo, "UNZIPDATOS")}),
          reportsMenu(),
          sub("C&onsultar", each({"Movimiento del Mes", "Cuadre Periodo ",
                                  "Cuadre Catalogo Contable", "Terceros Orden Alfabetico"},
                                 nullptr)),
          sub("C&ierres", each({"Cierre Cuentas de Resultado", "Cierre Año Gravable"}, nullptr)),
          sub("FUNCIONES ESPECIALES",
              {item("Mantenimiento y Validación Información", "12505", kCierre, "Q32FUNC2"),
               sub("ACTUALIZACION SALDOS INICIALES",
                   {item("Saldos Iniciales Balance", "1251010", kCierre, "Q32FUNC1"),
                    none("Cuentas por Cobrar"), none("Cuentas por Pagar"), none("Caja General")}),
               none("Unificar o Cambiar Tercero"), none("Unificar o Cambiar Cuentas"),
               item("Generar Archivos Indices", "1", kNone, "Q32FUNC0")}),
          sub("Conciliación &Bancaria", each({"Generar Concialicion", "Modificar o Corregir",
                                              "Actualizar Cheques Pendientes de Cobro",
                                              "Iniciar Cheques Pendientes de Cobro"},
                                             nullptr)),
          sub("&Elaboración Documentos",
              each({"Facturas de Ventas Servicios", "Recibos de Caja", "Comprobantes de Egreso"},
                   nullptr)),
          separator(),
          exit,
      });
}

MenuEntry configurationMenu() {
  return sub("CON&FIGURACION",
             {none("Plan de Cuentas (Maestro)"),
              item("Catálogo Comprobante de Diario", "205", kNone, "Q32COMP0"), separator(),
              item("Catálogo Actividades Económicas", "210", kNone, "Q32ACECO"),
              item("Catálogo Ciudades", "215", kNone, "Q32CIUDA"),
              item("Catálogo de Grupos", "220", kNone, "Q32GRUPO"), separator(),
              item("Catálogo de Conceptos", "225", kNone, "Q32PAGOS"),
              item("Catálogo de Bancos", "230", kNone, "Q32BANCO"),
              item("Tasa Representativa del Mercado", "235", kNone, "Q32TAREM")});
}

MenuEntry utilitiesMenu() {
  MenuEntry transfer;
  // The one text the menu converts from the OEM to the Windows character set.
  transfer.text = platform::fromCp1252(platform::cp850ToCp1252("Transferencia Interfase"));
  return sub("&UTILITARIOS", {item("Seguridad Captura de Datos", "3", kNone, "Q32UTIL0"), transfer,
                              separator(), item("Historia de Errores", "3", kNone, "Q32UTIL1")});
}

}  // namespace

std::vector<MenuEntry> MENUZK() {
  return {accountingMenu(), configurationMenu(), utilitiesMenu()};
}

std::vector<BarButton> barButtons() {
  auto button = [](const char* bitmap, const char* caption, const char* tooltip) {
    BarButton b;
    b.bitmap = u(bitmap);
    b.caption = u(caption);
    b.tooltip = u(tooltip);
    return b;
  };
  std::vector<BarButton> bar;

  BarButton capture = button("101Captura", "Captura",
                             "Facturas de Ventas\nRecibos de Caja\nConsignaciones Bancarias\n"
                             "Comprobantes de Egreso\nNotas Bancarias\nCuentas por Pagar");
  capture.action = MenuAction{"101", kCierre, "Q32CAPT1"};
  bar.push_back(capture);

  BarButton catalogues = button("102Catalogo", "CATÁLOGOS",
                                "Catálogo Cuentas\nCatálogo Terceros\nCatálogo Centro de Costos");
  catalogues.popup = {item("Catálogo Cuentas ", "10505", kCierre, "Q32CATA0"),
                      item("Catálogo Terceros", "10510", kCierre, "Q32CATA1"),
                      item("Catálogo Centro de Costos", "10515", kCierre, "Q32CATA2")};
  bar.push_back(catalogues);

  BarButton period = button("103Periodo", "Periodo", "Abrir Nuevo Periodo");
  period.action = MenuAction{"106", kNone, "Q32PERIO"};
  bar.push_back(period);

  BarButton users =
      button("106Camusu", "USUARIOS", "Cambiar Usuario\nCatálogo Usuarios\nNiveles de Seguridad");
  users.popup = {item("Cambio Usuario", "10705", kNone, "Q32USUA2"),
                 item("Catálogo Usuarios", "10710", kNone, "Q32USUA0")};
  bar.push_back(users);

  BarButton companies = button("105Camemp", "EMPRESAS", "Cambiar Empresa\nCatálogo Empresas");
  companies.popup = {item("Cambiar Empresa", "10805", kNone, "Q32EMPR1"),
                     item("Catálogo Empresas", "10810", kCierre, "Q32EMPR0")};
  bar.push_back(companies);

  BarButton copies = button("104Copias", "COPIAS", "Hacer copias de respaldo");
  copies.popup = {item("Copias Datos Contables      ", "10905", kNone, "COPIAS"),
                  item("Copias Formatos             ", "10910", kNone, ""), separator(),
                  item("Restauración Datos Contables   ", "10915", kNone, "UNZIPDATOS"),
                  item("Restauración Formatos          ", "10920", kNone, "UNZIPDATOS")};
  bar.push_back(copies);

  BarButton calculator = button("108Calc", "Calculadora", "Calculadora");
  calculator.special = Special::Calculator;
  bar.push_back(calculator);

  BarButton exit = button("109Fin", "Salir  ", "Salir de QORDENAn");
  exit.special = Special::Exit;
  bar.push_back(exit);
  return bar;
}

const ModuleTable::Entry* ModuleTable::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

ActionResult runAction(Session& session, const MenuAction& action, const ModuleTable& modules,
                       const std::function<void(Session&)>& cierre) {
  ActionResult r;
  // The whole action is one step for the error handler: a retry runs it again from the top.
  runGuarded([&] {
    r = {};
    session.Pub.NetErr = false;
    if (!action.code.empty()) session.Pub.CtrMenu = action.code;
    if (action.lock == LockCheck::Cierre && cierre) {
      cierre(session);
      r.cierreRan = true;
    }
    if (action.lock != LockCheck::None && session.Pub.Bloqueo) return;
    if (const ModuleTable::Entry* entry = modules.find(action.module); entry && *entry) {
      (*entry)(session);
      r.moduleRan = true;
    }
  });
  return r;
}

}  // namespace qor::core
