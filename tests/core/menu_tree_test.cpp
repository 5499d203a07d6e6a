#include "core/menu_tree.h"

#include <gtest/gtest.h>

#include "core/session.h"

using namespace qor::core;

namespace {

struct Acting {
  std::string path;  // texts joined by " > "
  std::string code;
  LockCheck lock;
  std::string module;
};

void collect(const std::vector<MenuEntry>& entries, const std::string& prefix,
             std::vector<Acting>& out) {
  for (const MenuEntry& e : entries) {
    std::string path =
        prefix.empty() ? e.text.toStdString() : prefix + " > " + e.text.toStdString();
    if (e.kind == MenuEntry::Kind::Submenu) collect(e.children, path, out);
    if (e.action) out.push_back({path, e.action->code, e.action->lock, e.action->module});
  }
}

std::vector<std::string> texts(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> v;
  for (const MenuEntry& e : entries) {
    v.push_back(e.kind == MenuEntry::Kind::Separator ? "-" : e.text.toStdString());
  }
  return v;
}

const MenuEntry& child(const std::vector<MenuEntry>& entries, const char* text) {
  for (const MenuEntry& e : entries) {
    if (e.text == QString::fromUtf8(text)) return e;
  }
  throw std::runtime_error(std::string("no entry ") + text);
}

constexpr LockCheck N = LockCheck::None, C = LockCheck::Cierre, B = LockCheck::Bloqueo;

}  // namespace

TEST(MenuTree, EveryEntryWithItsCodeLockAndModule) {
  std::vector<Acting> got;
  collect(MENUZK(), "", got);
  const std::string cg = "&CONTABILIDAD GENERAL > ";
  const std::vector<Acting> want = {
      {cg + "&Transacciones Contables", "101", C, "Q32CAPT1"},
      {cg + "CATÁLOGOS > Catágolo Cuentas", "10505", C, "Q32CATA0"},
      {cg + "CATÁLOGOS > Catágolo Terceros", "10510", C, "Q32CATA1"},
      {cg + "CATÁLOGOS > Catágolo Centro de Costos", "10515", C, "Q32CATA2"},
      {cg + "Periodo", "106", C, "Q32PERIO"},
      {cg + "USUARIOS > Cambio Usuario  ", "10705", C, "Q32USUA2"},
      {cg + "USUARIOS > Catágolo Usuarios", "10710", C, "Q32USUA0"},
      {cg + "EMPRESAS > Cambio Empresa  ", "10805", C, "Q32EMPR1"},
      {cg + "EMPRESAS > Catágolo Empresas", "10810", C, "Q32EMPR0"},
      {cg + "COPIAS > Copias Datos Contables", "10905", B, "COPIAS"},
      {cg + "COPIAS > Copias Formatos       ", "10910", N, ""},
      {cg + "COPIAS > Restauración Datos Contables", "10915", B, "UNZIPDATOS"},
      {cg + "COPIAS > Restauración Formatos       ", "10920", B, "UNZIPDATOS"},
      {cg + "&REPORTES IMPRESORA > Balances > Balance de Prueba Tradicional", "1", N, "Q32BAL01"},
      {cg + "&REPORTES IMPRESORA > Libros Oficiales > Libro Mayor", "1", N, "Q32OFI01"},
      {cg + "&REPORTES IMPRESORA > Libros Oficiales > Libro Diario", "1", N, "Q32OFI02"},
      {cg + "&REPORTES IMPRESORA > Libros Oficiales > Enumerar y Rotular Hojas", "1", N,
       "Q32OFI04"},
      {cg + "FUNCIONES ESPECIALES > Mantenimiento y Validación Información", "12505", C,
       "Q32FUNC2"},
      {cg + "FUNCIONES ESPECIALES > ACTUALIZACION SALDOS INICIALES > Saldos Iniciales Balance",
       "1251010", C, "Q32FUNC1"},
      {cg + "FUNCIONES ESPECIALES > Generar Archivos Indices", "1", N, "Q32FUNC0"},
      {"CON&FIGURACION > Catálogo Comprobante de Diario", "205", N, "Q32COMP0"},
      {"CON&FIGURACION > Catálogo Actividades Económicas", "210", N, "Q32ACECO"},
      {"CON&FIGURACION > Catálogo Ciudades", "215", N, "Q32CIUDA"},
      {"CON&FIGURACION > Catálogo de Grupos", "220", N, "Q32GRUPO"},
      {"CON&FIGURACION > Catálogo de Conceptos", "225", N, "Q32PAGOS"},
      {"CON&FIGURACION > Catálogo de Bancos", "230", N, "Q32BANCO"},
      {"CON&FIGURACION > Tasa Representativa del Mercado", "235", N, "Q32TAREM"},
      {"&UTILITARIOS > Seguridad Captura de Datos", "3", N, "Q32UTIL0"},
      {"&UTILITARIOS > Historia de Errores", "3", N, "Q32UTIL1"},
  };
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].path, want[i].path);
    EXPECT_EQ(got[i].code, want[i].code) << want[i].path;
    EXPECT_EQ(got[i].lock, want[i].lock) << want[i].path;
    EXPECT_EQ(got[i].module, want[i].module) << want[i].path;
  }
}

TEST(MenuTree, MenusInTheirOrderWithTheEntriesThatDoNothing) {
  auto menus = MENUZK();
  EXPECT_EQ(texts(menus),
            (std::vector<std::string>{"&CONTABILIDAD GENERAL", "CON&FIGURACION", "&UTILITARIOS"}));
  const auto& cg = menus[0].children;
  EXPECT_EQ(texts(cg),
            (std::vector<std::string>{
                "&Transacciones Contables", "CATÁLOGOS", "Periodo", "USUARIOS", "EMPRESAS",
                "COPIAS", "&REPORTES IMPRESORA", "C&onsultar", "C&ierres", "FUNCIONES ESPECIALES",
                "Conciliación &Bancaria", "&Elaboración Documentos", "-", "&Salida"}));
  EXPECT_EQ(cg.back().special, Special::Exit);
  EXPECT_EQ(cg.back().statusTip, "Salir Programa");
  const auto& reports = child(cg, "&REPORTES IMPRESORA");
  EXPECT_EQ(reports.bitmapFile, "C:\\FWH\\bitmaps\\16x16\\favorite.bmp");
  EXPECT_EQ(
      texts(reports.children),
      (std::vector<std::string>{"Auxiliares", "Balances", "Estado de Resultados",
                                "Libros Oficiales", "Comprobantes de Diario", "Centro de Costos",
                                "Retenciones en la Fuente", "Informes Especiales"}));
  EXPECT_EQ(texts(child(reports.children, "Libros Oficiales").children),
            (std::vector<std::string>{"Libro Mayor", "Libro Diario", "Inventario y Balance",
                                      "Enumerar y Rotular Hojas"}));
  EXPECT_EQ(child(reports.children, "Centro de Costos").children.size(), 8u);
  EXPECT_EQ(child(reports.children, "Centro de Costos").children[7].text, "Auxiliar Teceros");
  EXPECT_EQ(child(reports.children, "Estado de Resultados").children[0].bitmapFile,
            "C:\\QOR32\\BOTO1.BMP");
  EXPECT_EQ(texts(child(cg, "C&onsultar").children),
            (std::vector<std::string>{"Movimiento del Mes", "Cuadre Periodo ",
                                      "Cuadre Catalogo Contable", "Terceros Orden Alfabetico"}));
  EXPECT_EQ(
      texts(child(cg, "FUNCIONES ESPECIALES").children),
      (std::vector<std::string>{"Mantenimiento y Validación Información",
                                "ACTUALIZACION SALDOS INICIALES", "Unificar o Cambiar Tercero",
                                "Unificar o Cambiar Cuentas", "Generar Archivos Indices"}));
  EXPECT_EQ(texts(menus[1].children)[0], "Plan de Cuentas (Maestro)");
  EXPECT_EQ(texts(menus[2].children),
            (std::vector<std::string>{"Seguridad Captura de Datos", "Transferencia Interfase", "-",
                                      "Historia de Errores"}));
}

TEST(MenuTree, BarButtonsWithTheirPopups) {
  auto bar = barButtons();
  ASSERT_EQ(bar.size(), 8u);
  std::vector<std::string> captions, bitmaps;
  for (const auto& b : bar)
    captions.push_back(b.caption.toStdString()), bitmaps.push_back(b.bitmap.toStdString());
  EXPECT_EQ(captions, (std::vector<std::string>{"Captura", "CATÁLOGOS", "Periodo", "USUARIOS",
                                                "EMPRESAS", "COPIAS", "Calculadora", "Salir  "}));
  EXPECT_EQ(bitmaps,
            (std::vector<std::string>{"101Captura", "102Catalogo", "103Periodo", "106Camusu",
                                      "105Camemp", "104Copias", "108Calc", "109Fin"}));
  EXPECT_EQ(bar[0].tooltip.count('\n'), 5);
  EXPECT_EQ(bar[0].action->code, "101");
  EXPECT_EQ(bar[0].action->lock, C);
  EXPECT_EQ(bar[2].action->lock, N);  // the bar's Periodo runs without CIERRE
  EXPECT_EQ(bar[6].special, Special::Calculator);
  EXPECT_EQ(bar[7].special, Special::Exit);
  EXPECT_EQ(bar[7].tooltip, "Salir de QORDENAn");
  std::vector<Acting> copies;
  collect(bar[5].popup, "", copies);
  ASSERT_EQ(copies.size(), 4u);
  EXPECT_EQ(copies[0].path, "Copias Datos Contables      ");
  EXPECT_EQ(copies[3].path, "Restauración Formatos          ");
  for (const auto& c : copies) EXPECT_EQ(c.lock, N) << c.path;  // no CIERRE, no Bloqueo test
  std::vector<Acting> companies;
  collect(bar[4].popup, "", companies);
  EXPECT_EQ(companies[1].code, "10810");
  EXPECT_EQ(companies[1].lock, C);
  EXPECT_EQ(companies[0].lock, N);
}

TEST(MenuTree, TheActionPatternWithAClosedMonth) {
  Session s;
  std::vector<std::string> ran;
  ModuleTable modules;
  for (const char* name : {"Q32CATA0", "Q32BAL01", "Q32PERIO", "Q32CAPT1", "UNZIPDATOS"}) {
    modules.add(name, [&ran, name](Session& session) {
      ran.push_back(std::string(name) + " " + session.Pub.CtrMenu);
    });
  }
  int cierres = 0;
  auto closedMonth = [&](Session& session) {
    ++cierres;
    session.Pub.Bloqueo = true;
  };
  std::vector<Acting> menu;
  collect(MENUZK(), "", menu);
  auto menuAction = [&](const std::string& tail) {
    for (const auto& a : menu) {
      if (a.path.size() >= tail.size() &&
          a.path.compare(a.path.size() - tail.size(), tail.size(), tail) == 0) {
        return MenuAction{a.code, a.lock, a.module};
      }
    }
    throw std::runtime_error("no entry " + tail);
  };

  // The chart of accounts is refused; the trial balance still starts.
  auto r = runAction(s, menuAction("Catágolo Cuentas"), modules, closedMonth);
  EXPECT_TRUE(r.cierreRan);
  EXPECT_FALSE(r.moduleRan);
  EXPECT_EQ(s.Pub.CtrMenu, "10505");
  EXPECT_TRUE(
      runAction(s, menuAction("Balance de Prueba Tradicional"), modules, closedMonth).moduleRan);
  EXPECT_EQ(cierres, 1);
  // The menu's Periodo is refused, the bar's starts.
  EXPECT_FALSE(runAction(s, menuAction("> Periodo"), modules, closedMonth).moduleRan);
  EXPECT_TRUE(runAction(s, *barButtons()[2].action, modules, closedMonth).moduleRan);
  // The menu's restore tests the lock the last check left; the bar's does not.
  EXPECT_FALSE(
      runAction(s, menuAction("Restauración Formatos       "), modules, closedMonth).moduleRan);
  EXPECT_EQ(cierres, 2);  // no CIERRE of its own
  const auto& barRestore = barButtons()[5].popup[4].action;
  EXPECT_TRUE(runAction(s, *barRestore, modules, closedMonth).moduleRan);
  // Open month: the bar's Captura checks under "101" whatever came before.
  s.Pub.CtrMenu = "235";
  EXPECT_TRUE(runAction(s, *barButtons()[0].action, modules, [](Session& x) {
                x.Pub.Bloqueo = false;
              }).moduleRan);
  // A module not built yet: the code is set and nothing else happens.
  r = runAction(s, menuAction("Catálogo Ciudades"), modules, closedMonth);
  EXPECT_FALSE(r.moduleRan);
  EXPECT_EQ(s.Pub.CtrMenu, "215");
  EXPECT_EQ(ran, (std::vector<std::string>{"Q32BAL01 1", "Q32PERIO 106", "UNZIPDATOS 10920",
                                           "Q32CAPT1 101"}));
}
