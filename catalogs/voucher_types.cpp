#include "catalogs/voucher_types.h"

#include <optional>

#include "catalogs/catalog.h"
#include "catalogs/texts.h"
#include "core/helpers.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::catalogs {

namespace {

std::string period(int p) {
  return core::twoDigits(p);
}

// The checks GRABACD and GRABAMD share (the 1-character test comes after the seek in the create
// path, which only a 2-character code reaches, so the order of the boxes is the same).
std::optional<std::pair<const char*, TypeInput>> refusal(const VoucherType& v) {
  const std::string code = platform::AllTrim(v.code);
  if (v.code.empty() || v.code[0] == ' ')
    return {{"Número de Comprobante está vacio", TypeInput::Code}};
  if (v.title.empty() || v.title[0] == ' ')
    return {{"El Campo título está vacio", TypeInput::Title}};
  if (code == "00") return {{"EL CODIGO NO PUEDE SER CEROS", TypeInput::Code}};
  if (code.size() != 2)
    return {{"EL COMPROBANTE DE DIARIO ES DE DOS (2) DIGITOS", TypeInput::Code}};
  return std::nullopt;
}

std::optional<TypeOutcome> refuse(const VoucherType& v, const core::TPUBLICA& Pub,
                                  ui::Messages& msgs) {
  auto r = refusal(v);
  if (!r) return std::nullopt;
  msgs.info(u(r->first), q(Pub.MINFOR));
  return TypeOutcome{Outcome::Refused, r->second};
}

void store(xbase::Table& HCPD, const VoucherType& v, bool withTitle) {
  if (withTitle) putCut(HCPD, "HCNOMBRE", v.title);
  putCut(HCPD, "HCCONCEP", v.concepto);
  HCPD.putBool("HCCONSEC", v.consecutive);
  HCPD.putBool("HCVERIFI", v.verify);
  HCPD.putBool("HCPREFIJ", v.prefix);
}

}  // namespace

bool reservedType(std::string_view code) {
  return code >= "01" && code <= "50";
}

bool fixedTitle(std::string_view code) {
  return code >= "01" && code <= "10";
}

TypePanel emptyPanel(const core::TPUBLICA& Pub) {
  TypePanel p;
  p.counts.fill("0.00");
  p.countSum = "0.00";
  p.balances.fill(platform::Transform(xbase::Money(), Pub.PIC));
  p.balanceSum = p.balances[0];
  return p;
}

TypePanel typePanel(const xbase::Table& HCPD, core::TPUBLICA& Pub) {
  TypePanel p;
  p.consecutive = HCPD.getBool("HCCONSEC");
  p.prefix = HCPD.getBool("HCPREFIJ");
  p.verify = HCPD.getBool("HCVERIFI");
  xbase::Money lines, debits, credits;
  for (int m = 1; m <= 12; ++m) {
    const xbase::Money n = HCPD.getMoney("HCREGI" + period(m));
    const xbase::Money d = HCPD.getMoney("HCDEBI" + period(m));
    const xbase::Money c = HCPD.getMoney("HCCRED" + period(m));
    p.counts[std::size_t(m - 1)] = n.toString();
    p.balances[std::size_t(m - 1)] = platform::Transform(d - c, Pub.PIC);
    lines += n;
    debits += d;
    credits += c;
  }
  p.countSum = lines.toString();
  p.balanceSum = platform::Transform(debits - credits, Pub.PIC);
  p.lastDocument = HCPD.getString("HCDCOULT");
  Pub.FHEHA = HCPD.getDate("HCDCOFEC");
  core::FECHALET(Pub);
  p.lastDate = Pub.HEHA1;
  return p;
}

VoucherType loadType(const xbase::Table& HCPD) {
  VoucherType v;
  v.code = HCPD.getString("HCCODIGO");
  v.title = platform::PadR(HCPD.getString("HCNOMBRE"), kTypeTitleWidth);
  v.concepto = platform::PadR(HCPD.getString("HCCONCEP"), kTypeConceptWidth);
  v.consecutive = HCPD.getBool("HCCONSEC");
  v.verify = HCPD.getBool("HCVERIFI");
  v.prefix = HCPD.getBool("HCPREFIJ");
  return v;
}

TypeOutcome createType(xbase::Table& HCPD, const core::TPUBLICA& Pub, const VoucherType& v,
                       ui::Messages& msgs) {
  if (auto r = refuse(v, Pub, msgs)) return *r;
  const std::string code = platform::AllTrim(v.code);
  TypeOutcome out{Outcome::Written, TypeInput::Code};
  out.result = appendUnique(
      HCPD, Pub, msgs,
      [&] {
        HCPD.setOrder(1);
        return HCPD.seek(code, xbase::SeekMode::Exact);
      },
      [&] {
        HCPD.putString("HCCODIGO", code);
        store(HCPD, v, true);
        HCPD.commit();
      },
      [&] { msgs.info(u("EL COMPROBANTE DE DIARIO YA EXISTE"), q(Pub.MINFOR)); });
  return out;
}

TypeOutcome modifyType(xbase::Table& HCPD, const core::TPUBLICA& Pub, const VoucherType& v,
                       std::uint32_t recno, bool titleFixed, ui::Messages& msgs) {
  if (auto r = refuse(v, Pub, msgs)) return *r;
  return {rewriteRow(HCPD, recno, Pub, msgs, [&] {
    store(HCPD, v, !titleFixed);
    HCPD.commit();
  })};
}

bool storeFlag(xbase::Table& HCPD, const char* field, bool value) {
  if (HCPD.eof() || !HCPD.lockRecord()) return false;
  HCPD.refresh();
  HCPD.putBool(field, value);
  HCPD.commit();
  HCPD.unlockAll();
  return true;
}

TypeDeletion removeType(xbase::Table& HCPD, const core::TPUBLICA& Pub, ui::Messages& msgs) {
  if (HCPD.eof()) return TypeDeletion::Cancelled;
  if (reservedType(HCPD.getString("HCCODIGO"))) {
    msgs.info(u("No puede borrar los Comprobantes de Diario del 01 al 50"), q(Pub.MINFOR));
    return TypeDeletion::Refused;
  }
  if (!msgs.yesNo(u("Está seguro que desea Borrar"), q(Pub.MINFOR), false))
    return TypeDeletion::Cancelled;
  if (!HCPD.lockRecord()) {
    tellBusy(Pub, msgs);
    return TypeDeletion::Busy;
  }
  // Read under the lock: a line posted meanwhile on another station keeps its type.
  HCPD.refresh();
  bool moved = false;
  for (int m = 1; m <= 13 && !moved; ++m)
    for (const char* family : {"HCREGI", "HCDEBI", "HCCRED"})
      if (!HCPD.getMoney(family + period(m)).isZero()) moved = true;
  if (!moved) {
    HCPD.deleteRecord();
    HCPD.commit();
  }
  HCPD.unlockAll();
  if (moved) {
    msgs.info(u("No puede borrar el Comprobante de Diario, posee movimiento"), q(Pub.MINFOR));
    return TypeDeletion::Refused;
  }
  return TypeDeletion::Deleted;
}

}  // namespace qor::catalogs
