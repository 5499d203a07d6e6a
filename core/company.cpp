#include "core/company.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "core/company_files.h"
#include "core/helpers.h"
#include "core/password.h"
#include "core/text.h"
#include "platform/paths.h"
#include "platform/system_error.h"
#include "platform/xtext.h"

namespace qor::core {

namespace fs = std::filesystem;

namespace {

// Lines of a message box text (Windows-1252 each).
std::string join(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out += kCRLF;
    out += l;
  }
  return out;
}

std::string lines(std::string_view a, std::string_view b) {
  return join({W(a), W(b)});
}

Check fail(std::string message) {
  return {false, std::move(message)};
}

// Seeded voucher types 01 to 10; 11 to 50 are "N" with no name.
struct VoucherSeed {
  const char* contro;
  const char* nombre;
};
constexpr VoucherSeed kSeeds[10] = {
    {"FFRA", "FACTURAS DE VENTAS"},
    {"IR.C.", "RECIBOS DE CAJA"},
    {"CCONS", "CONSIGNACIONES BANCARIAS"},
    {"E", "COMPROBANTES DE EGRESO"},
    {"N", "NOTAS BANCARIAS"},
    {"XCxP.", "CUENTAS POR PAGAR"},
    {"XA.I.", "AJUSTES POR INFLACION"},
    {"FCRDE", "NOTAS COMERCIALES FACTURAS DE VENTAS"},
    {"XCRDE", "NOTAS COMERCIALES FACTURAS DE COMPRA"},
    {"ADEPR", "DEPRECIACION ACTIVOS FIJOS"},
};

struct Step {
  int number;
  const char* text;
  const char* structure;  // tables created at this step (by the first two letters), or null
};
constexpr Step kSteps[] = {
    {2, "Creando Archivos Bancos Tabla A", "HA"},
    {3, "Creando Archivos Bancos Tabla B", "HB"},
    {4, "Creando Archivos Comprobantes de Diario", "HC"},
    {5, "Creando Tabla Conceptos de Pago", "HD"},
    {6, "Creando Archivo Control Entrada", "HE"},
    {7, "Creando Tabla Formato de Cheques", "HH"},
    {8, "Creando Tabla Saldos Iniciales Documentos", "HI"},
    {9, "Creando Archivo Catálogo de Cuentas", "HM"},
    {10, "Generando Archivo Indice  Catálogo de Cuentas", nullptr},
    {11, "Creando Archivos Movimiento Mensual", "HO"},
    {12, "Generando Archivos Indices Movimiento Mensual", nullptr},
    {13, "Creando Archivo Maestro Catálogo de Centros de Costo", "HS"},
    {14, "Generando Archivos Indices Catálogo de Centros de Costo", nullptr},
    {15, "Creando Archivo Catálogo de Terceros", "HT"},
    {16, "Generando Archivos Indices de Catálogo de Terceros", nullptr},
    {17, "Creando Archivo Verificación de Cuadre", "HV"},
};
constexpr int kMeterTotal = 21;

// Text fields keep as many characters as the field holds.
void putCut(xbase::Table& t, std::string_view field, std::string_view value) {
  const int i = t.fieldIndex(field);
  const std::size_t len = static_cast<std::size_t>(t.structure().at(i).length);
  t.putString(field, value.substr(0, std::min(len, value.size())));
}

std::unique_ptr<xbase::Table> openExclusive(const std::string& path) {
  return xbase::Table::openOrThrow(platform::resolve(path, ".DBF"), {xbase::OpenMode::Exclusive});
}

void seedVoucherTypes(const TINICIA& Bas, const std::string& path) {
  auto HCPD = openExclusive(path);
  for (int i = 1; i <= 50; ++i) {
    HCPD->append();
    for (const auto& f : Bas.HC) {
      if (f.type == 'N') HCPD->putMoney(f.name, Money());
      if (f.type == 'L') HCPD->putBool(f.name, false);
    }
    HCPD->putString("HCCODIGO", twoDigits(i));
    HCPD->putString("HCMODULO", twoDigits(i));
    HCPD->putString("HCCONTRO", i <= 10 ? kSeeds[i - 1].contro : "N");
    HCPD->putString("HCNOMBRE", i <= 10 ? kSeeds[i - 1].nombre : "");
  }
  HCPD->commit(true);
}

// One record; the five flags of each month before the starting period are true.
void writeMonthLocks(const TPUBLICA& Pub, const std::string& path, int startPeriod) {
  auto HCII = openExclusive(path);
  HCII->append();
  SELLAREG(*HCII, Pub);
  for (const char* family : {"HCMES", "HIMES", "HNMES", "HPMES", "HAMES"})
    for (int m = 1; m <= 12; ++m) HCII->putBool(family + twoDigits(m), m < startPeriod);
  HCII->commit(true);
}

// The companies table lock, with a short bounded wait: other stations hold it only briefly.
bool lockCompanies(xbase::Table& HEMP) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (HEMP.lockFile()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void writeCompanyRow(const TPUBLICA& Pub, xbase::Table& HEMP, const NewCompany& c) {
  putCut(HEMP, "QORECODI", c.QORECODI);
  HEMP.putString("QORENITC", platform::PadL(std::to_string(c.QORENITC), 10));
  putCut(HEMP, "QOREEMPR", c.QOREEMPR);
  putCut(HEMP, "QORETELE", c.QORETELE);
  putCut(HEMP, "QORETFAX", c.QORETFAX);
  HEMP.putDate("QOREFECH", *xbase::Date::fromYmd(c.year, c.QORPERIO, 1));
  putCut(HEMP, "QOREDIRE", c.QOREDIRE);
  putCut(HEMP, "QOREGERE", c.QOREGERE);
  putCut(HEMP, "QOREDOMI", c.QOREDOMI);
  if (!normalizePassword(c.password).empty()) setCompanyPassword(HEMP, c.password);
  putCut(HEMP, "QOREACTI", c.QOREACTI);
  putCut(HEMP, "QOREDIGI", c.QOREDIGI);
  putCut(HEMP, "QORESINO", c.QORESINO);
  putCut(HEMP, "QOREPUCS", c.QOREPUCS);
  putCut(HEMP, "QOREIMPR", c.QOREIMPR);
  putCut(HEMP, "QOREPERS", c.QOREPERS);
  putCut(HEMP, "QOREREGI", c.QOREREGI);
  HEMP.putString("QOREANOS", std::to_string(c.year));
  HEMP.putInt("QORPERIO", c.QORPERIO);
  SELLAREG(HEMP, Pub);
}

// What this creation made, removed again on failure (newest first). Only files whose creation
// succeeded are listed, so a file another station made meanwhile is never touched.
class Undo {
 public:
  explicit Undo(fs::path folder) : folder_(std::move(folder)) {}
  void folderCreated() { folderCreated_ = true; }
  void tableCreated(const std::string& path) { tables_.push_back(path); }
  void run() {
    std::error_code ec;
    for (auto it = tables_.rbegin(); it != tables_.rend(); ++it)
      for (const char* ext : {".DBF", ".CDX", ".FPT"})
        if (platform::exists(*it, ext)) fs::remove(platform::resolve(*it, ext), ec);
    if (folderCreated_) fs::remove(folder_, ec);  // only when empty
  }

 private:
  fs::path folder_;
  bool folderCreated_ = false;
  std::vector<std::string> tables_;
};

}  // namespace

Check PASCOD(std::string_view code, xbase::Table& HEMP) {
  if (platform::AllTrim(code).size() < 2)
    return fail(lines("El campo Codigo no puede estar vacio", "o menos de dos (2) digitos"));
  if (!validCompanyCode(code))
    return fail(lines("El Codigo de la Empresa solo admite", "letras (A-Z) y digitos (0-9)"));
  const int order = HEMP.order();
  const std::uint32_t recno = HEMP.recno();
  HEMP.setOrder(1);
  const bool exists = HEMP.seek(code, xbase::SeekMode::Exact);
  HEMP.setOrder(order);
  HEMP.go(recno);
  if (exists) return fail("EL CODIGO DE LA EMPRESA YA EXISTE");
  return {};
}

Check PASANO(int year) {
  if (year >= 1994 && year <= 2093) return {};
  return fail(lines("Los años permitidos por QORDENA son", "de 1994 al 2093. "));
}

Check PASPER(int period) {
  if (period >= 1 && period <= 12) return {};
  return fail(lines("Los periodos permitidos por QORDENA ", "son del 01 al 12. "));
}

Check PASEMP(std::string_view name) {
  if (platform::AllTrim(name).size() >= 4) return {};
  return fail(lines("El nombre de la Empresa no puede estar en blanco o",
                    "no poseer menos de cuatro digitos su nombre."));
}

CreationResult CREARCHI(const TPUBLICA& Pub, const TINICIA& Bas, const NewCompany& c,
                        const CreationProgress& progress) {
  auto show = [&](int step, std::string_view text) {
    if (progress) progress(step, kMeterTotal, W(text));
  };
  auto refused = [&](std::string message) {
    return CreationResult{false, Pub.MINFOR, std::move(message)};
  };
  const std::string nothing = W("No se creó ningún archivo de la empresa.");

  show(1, "Registrando en Disco Duro");
  const std::string nit = std::to_string(c.QORENITC);
  for (const Check& check : {PASANO(c.year), PASPER(c.QORPERIO), PASEMP(c.QOREEMPR)})
    if (!check.ok) return refused(check.message);
  if (c.QORENITC < 0 || nit.size() > 10) return refused(W("El NIT de la Empresa no es válido"));

  auto failed = [&](const std::exception& e) {
    return refused(join({"NO SE PUDO CREAR LA EMPRESA", W(e.what()), nothing}));
  };
  const std::string HEMPpath = platform::resolve(Pub.HEMP, ".DBF").string();
  xbase::Table::OpenResult opened;
  try {
    opened = xbase::Table::open(platform::resolve(Pub.HEMP, ".DBF"));
    if (opened.status == xbase::OpenStatus::Held) return {false, W(HEMPpath), Pub.MERROR};
    if (opened.status == xbase::OpenStatus::Missing)
      return refused(join({W(HEMPpath), W("No existe la tabla de empresas")}));
    if (Check code = PASCOD(c.QORECODI, *opened.table); !code.ok) return refused(code.message);
  } catch (const std::exception& e) {
    return failed(e);  // an unreadable companies table: nothing was made yet
  }
  xbase::Table& HEMP = *opened.table;

  const std::string folder = companyFolder(Pub, c.QORECODI);
  const fs::path folderPath = platform::resolve(folder);
  const auto tables = companyTables(Pub, Bas, c.QORECODI, twoDigits(c.year % 100));
  for (const CompanyTable& t : tables)
    for (const char* ext : {".DBF", ".CDX"})
      if (platform::exists(t.path, ext))
        return refused(join({W("La carpeta de la empresa ya tiene sus archivos:"),
                             W(platform::resolve(t.path, ext).string()), nothing}));

  Undo undo(folderPath);
  try {
    std::error_code ec;
    if (!fs::is_directory(folderPath)) {
      if (!fs::create_directory(folderPath, ec))
        return refused(join({W("No se pudo crear la carpeta " + folderPath.string()),
                             W(platform::systemErrorText(ec.value()).toStdString()), nothing}));
      undo.folderCreated();
    }
    for (const Step& step : kSteps) {
      show(step.number, step.text);
      if (!step.structure) continue;
      for (const CompanyTable& t : tables) {
        if (t.structure.compare(0, 2, step.structure) != 0) continue;
        xbase::Table::create(platform::resolve(t.path, ".DBF"), *t.fields, t.tags);
        undo.tableCreated(t.path);
        if (t.structure == "HC") seedVoucherTypes(Bas, t.path);
        if (t.structure == "HE") writeMonthLocks(Pub, t.path, c.QORPERIO);
      }
    }

    show(18, "Regenerando Archivos Indices Catálogo de Empresas");
    if (!lockCompanies(HEMP)) {
      undo.run();
      return refused(join({W(HEMPpath), Pub.MERROR, nothing}));
    }
    HEMP.refresh();
    if (Check code = PASCOD(c.QORECODI, HEMP); !code.ok) {
      HEMP.unlockAll();
      undo.run();
      return refused(join({code.message, nothing}));
    }
    if (!HEMP.append()) {
      HEMP.unlockAll();
      undo.run();
      return refused(join({W(HEMPpath), Pub.MERROR, nothing}));
    }
    try {
      writeCompanyRow(Pub, HEMP, c);
      HEMP.commit(true);
    } catch (...) {
      HEMP.deleteRecord();
      HEMP.flush();
      HEMP.unlockAll();
      throw;
    }
    HEMP.unlockAll();
  } catch (const std::exception& e) {
    undo.run();
    return failed(e);
  }

  show(19, "Fin del Proceso, Empresa Creada con EXITO");
  return {true, Pub.MINFOR, W("Fin del Proceso, Empresa Creada con EXITO")};
}

}  // namespace qor::core
