#include "reports/journal_book_window.h"

#include "core/auth.h"
#include "platform/codepage.h"
#include "reports/journal_book_output.h"
#include "reports/ledger_book_window.h"

namespace qor::reports {

using platform::fromCp1252;

std::string missingOrderText(const std::filesystem::path& HMOV) {
  return "EL ARCHIVO DE MOVIMIENTOS " + HMOV.string() +
         " NO TIENE SU INDICE HOOFI (CUENTA + COMPROBANTE) Y EL LIBRO SALDRIA EN OTRO ORDEN: "
         "GENERE LOS INDICES (FUNCIONES ESPECIALES, Generar Archivos Indices)";
}

bool printJournalBook(ReportContext& ctx) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  auto HCPD = core::openTable(Pub, Pub.HCPD, ctx.msgs);
  if (!HCPD) return false;
  auto HMOV = core::openTable(Pub, Pub.HMOV, ctx.msgs);
  if (!HMOV) return false;
  if (!hasJournalOrder(*HMOV)) {
    const QString text = QString::fromStdString(missingOrderText(HMOV->path()));
    const QString title = fromCp1252(Pub.MINFOR);
    HMOV.reset();
    HCPD.reset();
    if (!ctx.rebuildIndexes) {
      ctx.msgs.alert(text, title);
    } else if (ctx.msgs.yesNo(text + QStringLiteral("\r\n") + kAskRebuildIndexes, title, false)) {
      ctx.rebuildIndexes(ctx.session);
    }
    return false;
  }
  const auto HMAE = core::openTable(Pub, Pub.HMAE, ctx.msgs);
  if (!HMAE) return false;
  BookScratchResult scratch = createBookScratch(ctx.currentFolder, Pub, journalStructure(), {});
  if (!scratch.tables) {
    ctx.msgs.info(fromCp1252(Pub.MERROR), QString::fromStdString(scratch.heldName));
    return false;
  }
  const JournalBook book = PROCOFI02(*scratch.tables, HMAE->path(), *HMOV, *HCPD, Pub);
  const RendererTable renderers = {
      {"ImpOf2", {[&] { IMPWINOF2(ctx, book); }, [&] { IMPDOSOF2(ctx, book); }}}};
  Pub.BtoImpr = "ImpOf2";
  IMPR01(ctx, nullptr, renderers);
  return true;
}

void IMPOFI2(ReportContext& ctx) {
  openBookDialog(ctx, "ImpOf2", QStringLiteral("Reporte Libro Diario"), printJournalBook);
}

void Q32OFI02(ReportContext& ctx) {
  if (!core::moduleEntry(ctx.session.Pub, ctx.msgs, core::RefusalTitle::KitDefault)) return;
  IMPOFI2(ctx);
}

}  // namespace qor::reports
