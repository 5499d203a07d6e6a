#include "admin/index_rebuild.h"

#include <map>
#include <system_error>

#include "capture/posting.h"
#include "core/company_files.h"
#include "core/shipped.h"
#include "platform/paths.h"
#include "xbase/error.h"
#include "xbase/fileio.h"

namespace qor::admin {

namespace fs = std::filesystem;
using xbase::Table;

namespace {

constexpr int kPeriods = 13;

fs::path dbfOf(const std::string& programPath) {
  return platform::resolve(programPath, ".DBF");
}

std::unique_ptr<Table> openBare(const fs::path& dbf, StepStatus& status) {
  xbase::OpenOptions o;
  o.mode = xbase::OpenMode::Exclusive;
  o.openIndex = false;
  try {
    Table::OpenResult r = Table::open(dbf, o);
    status = r.status == xbase::OpenStatus::Ok     ? StepStatus::Done
             : r.status == xbase::OpenStatus::Held ? StepStatus::Held
                                                   : StepStatus::Failed;
    return std::move(r.table);
  } catch (const xbase::Error&) {
    status = StepStatus::Failed;
    return nullptr;
  }
}

void removeTable(const fs::path& dbf) {
  std::error_code ec;
  for (const char* ext : {".DBF", ".CDX", ".FPT"}) fs::remove(xbase::io::companion(dbf, ext), ec);
}

}  // namespace

std::vector<IndexStep> indexSteps(const core::TPUBLICA& Pub, const core::TINICIA& Bas) {
  std::map<std::string, std::vector<xbase::TagDef>> tags;
  for (const core::CompanyTable& t : core::companyTables(Pub, Bas, Pub.CodEmp, Pub.Ano))
    tags[t.path] = t.tags;
  for (const core::ShippedTable& t : core::shippedTables(Pub)) tags[t.path] = t.tags;

  std::vector<IndexStep> steps;
  auto add = [&](const std::string& path, const char* text, bool movement = false,
                 bool pack = false) {
    steps.push_back({dbfOf(path), text, tags[path], movement, pack});
  };
  add(Pub.HMAE, "Catalogo de Cuentas");
  add(Pub.HTER, "Catalogo de Terceros");
  add(Pub.HCTO, "Catalogo de Costos");
  add(Pub.HVRF, "Catálogo de Cuadre");
  add(Pub.HINI, "Catálogo Iniciales");
  const std::string folder = core::companyFolder(Pub, Pub.CodEmp);
  for (int m = 1; m <= kPeriods; ++m)
    add(core::companyTable(folder, "HO", Pub.CodEmp, Pub.Ano, core::periodCode(m)),
        "Archivos de Movimiento", true);
  add(Pub.HCPD, "Archivos de Comprobante de Diario");
  for (const std::string* h : {&Pub.HCP1, &Pub.HCP2, &Pub.HCP3, &Pub.HCP4, &Pub.HCP5, &Pub.HCP6})
    add(*h, "Control de Documentos");
  add(Pub.HCP7, "");
  add(Pub.HCP8, "Control Documentos");
  add(Pub.HCP9, "");
  add(Pub.HCP0, "");
  add(Pub.HCHE, "Catálogo de Bancos");
  add(Pub.HPAG, "Catálogo Conceptos de Pago");
  add(Pub.HUSU, "", false, true);
  for (const std::string* s : {&Pub.HEMP, &Pub.HPUC, &Pub.HCIU, &Pub.HACE, &Pub.HGRU, &Pub.HTRM})
    add(*s, "");
  return steps;
}

StepStatus rebuildIndex(const IndexStep& step) {
  StepStatus status;
  std::unique_ptr<Table> t = openBare(step.dbf, status);
  if (!t) return status;
  try {
    if (step.pack) t->pack();
    t->deleteIndex();
    t->createTags(step.tags);
    t->commit(true);
  } catch (const xbase::Error&) {
    return StepStatus::Failed;
  }
  return StepStatus::Done;
}

StepStatus rewriteMovement(const fs::path& dbf, const xbase::Structure& structure) {
  StepStatus status;
  std::unique_ptr<Table> old = openBare(dbf, status);
  if (!old) return status;
  const fs::path folder = dbf.parent_path();
  const fs::path temp = folder / "TEMPOMOV.DBF", copy = folder / "COPIAMOV.DBF";
  try {
    old->flush();
    // The backup copy: the old table as it stands, index and memo included.
    removeTable(copy);
    for (const char* ext : {".DBF", ".CDX", ".FPT"}) {
      const fs::path from = xbase::io::companion(dbf, ext);
      if (fs::exists(from)) fs::copy_file(from, xbase::io::companion(copy, ext));
    }
    removeTable(temp);
    Table::create(temp, structure);
    {
      xbase::OpenOptions o;
      o.mode = xbase::OpenMode::Exclusive;
      auto fresh = Table::openOrThrow(temp, o);
      old->setOrder(0);
      fresh->appendFrom(*old);
      // Line ids are record numbers, and the dropped rows moved the later ones.
      if (fresh->hasField("HOREGI"))
        for (std::uint32_t r = 1; r <= fresh->recordCount(); ++r) {
          fresh->go(r);
          fresh->putMoney("HOREGI", capture::horegi(r));
        }
      fresh->commit(true);
    }
    // The old index goes first: until the rename the old rows stand whole without it, and the
    // index step that follows builds the new one.
    old->deleteIndex();
    old.reset();
    const fs::path tempMemo = xbase::io::companion(temp, ".FPT");
    if (fs::exists(tempMemo)) fs::rename(tempMemo, xbase::io::companion(dbf, ".FPT"));
    fs::rename(temp, dbf);
  } catch (const xbase::Error&) {
    removeTable(temp);
    return StepStatus::Failed;
  } catch (const fs::filesystem_error&) {
    removeTable(temp);
    return StepStatus::Failed;
  }
  return StepStatus::Done;
}

int rebuildIndexes(const core::TPUBLICA& Pub, const core::TINICIA& Bas,
                   const IndexRebuildEvents& events) {
  const std::vector<IndexStep> steps = indexSteps(Pub, Bas);
  auto failed = [&](const fs::path& p) {
    if (events.failed) events.failed(p);
  };
  // The rewrite first; a month whose table is in use is told once and left alone.
  std::vector<bool> skip(steps.size(), false);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!steps[i].movement) continue;
    if (rewriteMovement(steps[i].dbf, Bas.HO) != StepStatus::Done) {
      skip[i] = true;
      failed(steps[i].dbf);
    }
  }
  int done = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (skip[i]) continue;
    if (!steps[i].text.empty() && events.text) events.text(steps[i].text);
    if (rebuildIndex(steps[i]) != StepStatus::Done) {
      failed(steps[i].dbf);
      continue;
    }
    ++done;
    if (events.advance) events.advance();
  }
  return done;
}

}  // namespace qor::admin
