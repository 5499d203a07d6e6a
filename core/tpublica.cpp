#include "core/tpublica.h"

#include "core/text.h"
#include "core/tinicia.h"
#include "platform/paths.h"
#include "platform/xtext.h"

namespace qor::core {

namespace {

constexpr std::string_view kHCFG = "\\QORDENAn\\TEMPORAL\\ARC\\HCONFIG";

constexpr std::uint32_t RGB(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return r | (g << 8) | (b << 16);
}

std::string pathText(std::string_view programPath, std::string_view ext) {
  return W(platform::resolve(programPath, ext).string());
}

}  // namespace

ConfigRead readConfig(std::string_view HCFG) {
  ConfigRead r;
  const std::string shown = pathText(HCFG, ".DBF");
  try {
    auto opened = xbase::Table::open(platform::resolve(HCFG, ".DBF"),
                                     {xbase::OpenMode::Shared, /*readOnly=*/true});
    if (opened.status == xbase::OpenStatus::Missing) {
      r.error = {W("Error de Archivo"),
                 shown + std::string(kCRLF) + W("No existe la tabla de configuración")};
      return r;
    }
    if (opened.status == xbase::OpenStatus::Held) {
      r.error = {shown, W("Archivo bloqueado por otro USUARIO")};
      return r;
    }
    xbase::Table& HPRI = *opened.table;
    HPRI.goTop();
    if (HPRI.eof()) {
      r.error = {W("Error de Archivo"),
                 shown + std::string(kCRLF) + W("La tabla de configuración no tiene registros")};
      return r;
    }
    Config c;
    c.HRUTA = HPRI.getString("HRUTA");
    if (HPRI.hasField("HFOND")) c.HFOND = HPRI.getString("HFOND");
    r.config = std::move(c);
  } catch (const xbase::Error& e) {
    r.error = {W("Error de Archivo"), shown + std::string(kCRLF) + W(e.what())};
  }
  return r;
}

TPUBLICA::TPUBLICA()
    : Vcomb(W("Código")),
      Lcomb{W("Nombre"), W("Código")},
      Siny(W("Impresora Inyección o Laser")),
      Smat(W("Impresora Matriz de Punto")),
      Stot(W("Lista toda la información existente")) {}

std::optional<ConfigError> TPUBLICA::Rutas() {
  Colores();
  Mensajes();
  Balances();
  ConfigRead read = readConfig(kHCFG);
  if (!read.config) return read.error;
  setPaths(read.config->HRUTA);
  return std::nullopt;
}

void TPUBLICA::Rutas(std::string_view HRUTA) {
  Colores();
  Mensajes();
  Balances();
  setPaths(HRUTA);
}

void TPUBLICA::setPaths(std::string_view HRUTA) {
  Rut = platform::AllTrim(HRUTA);
  DirArcEmp = Rut + "\\QORDENAn\\QOR";
  const std::string sys = Rut + "\\QORDENAn\\SYS\\DBF\\";
  HUSU = sys + "QORUSUA";
  HUSB = sys + "QORUSUB";
  HEMP = sys + "QOREMPR";
  HACE = sys + "QORACTI";
  HCIU = sys + "QORCIUD";
  HGRU = sys + "QORGRUP";
  HTRM = sys + "QORTRME";
  HPUC = Rut + "\\QORDENAn\\SYS\\PUC\\QORPUC01";
  DirTem = "\\QORDENAn\\TEMPORAL";
  DirRep = "\\QORDENAn\\REPORTES";
  HCFG = std::string(kHCFG);
  Logo = "logo1024";
  Logo1 = "logo800";
  Blogo = "zkico";
  Bent = "entrada";
  Bacep = "acept";
  Bsali = "salir";
  Bprin = "printers";
  Birir = "Fleir";
  Birde = "Fleder";
  Biriz = "Fleizq";
  Birin = "Fleini";
  Birfi = "Flefin";
}

void TPUBLICA::Colores() {
  CLR_1 = RGB(193, 221, 255);
  CLR_2 = RGB(221, 245, 255);
  CAZUL = RGB(0, 0, 120);
  CAZUB = RGB(136, 189, 255);
  CAZUC = RGB(193, 221, 255);
  CBLAN = RGB(255, 255, 255);
  CNEGR = RGB(0, 0, 0);
  CGETS = RGB(249, 237, 155);
}

void TPUBLICA::Mensajes() {
  Vsali = "Salir ";
  Vcrea = "Crear ";
  Vborr = "Borrar ";
  Vimpr = "Imprimir ";
  Vmodi = "Modificar Datos ";
  Vcerr = "Cerrar Ventana ";
  Vacep = "Aceptar";
  Vagre = "Agregar";
  const std::string crlf(kCRLF);
  const std::string tail = crlf + crlf + ".......consulte al ADMINISTRADOR del Sistema." + crlf +
                           crlf + std::string(70, ' ') + W("QORDENAn ®");
  MERROR = "Archivo bloqueado por otro USUARIO";
  MINFOR = W("¡ A T E N C I O N !");
  MENTRA = W("NO TIENE AUTORIZACIÓN PARA INGRESAR AL MODULO") + tail;
  MENTRB = W("NO TIENE AUTORIZACIÓN PARA EJECUTAR LA RUTINA") + tail;
  MENTRD = "CONTROL DE SEGURIDAD";
  MimpDo = "Reporte para Impresoras de Matriz de Punto";
  M2CLIK = "Presione Enter o Doble Click";
  CONS01 = "Movimiento del Mes";
  CONS02 = "Movimiento Comprobante de Diario";
}

void TPUBLICA::Balances() {
  // The report copy holds the chart's codes, flags and totals: its first 36 fields.
  TINICIA bas;
  bas.Structuras();
  QORb01.assign(bas.HM.begin(), bas.HM.begin() + 36);
}

std::uint32_t TPUBLICA::CtrPanel(xbase::Table& table) const {
  return table.keyPosition() % 2 == 0 ? CLR_1 : CLR_2;
}

}  // namespace qor::core
