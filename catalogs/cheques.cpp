// Cheque print layouts per bank (Q32BANCO): BANCOS on OBBANC01, edit dialog OBBANC02.
#include "catalogs/cheques.h"

#include "catalogs/texts.h"
#include "core/helpers.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::catalogs {

namespace {

constexpr const char* kCreateWord = "CreBan";
constexpr const char* kModifyWord = "ModBan";

BrowseColumn positionColumn(const char* title, const char* field) {
  return {title, 30,
          [field](const xbase::Table& t) { return platform::Transform(t.getInt(field), "999"); },
          true};
}

void write(xbase::Table& HCHE, const core::TPUBLICA& Pub, const ChequeLayout& layout) {
  HCHE.putString("HGHCOD1", nitKey(Pub.Tercero));
  HCHE.putString("HGHCONT", layout.draft ? "D" : "C");
  for (std::size_t i = 0; i < kLayoutFields.size(); ++i)
    HCHE.putInt(kLayoutFields[i], layout.positions[i]);
  core::SELLAREG(HCHE, Pub);
  HCHE.commit();
}

}  // namespace

const Catalog& chequeLayouts() {
  static const Catalog c = [] {
    Catalog c;
    c.path = [](const core::TPUBLICA& Pub) { return Pub.HCHE; };
    c.title = "Catálogo de Bancos";
    c.createTitle = "Crear Bancos";
    c.modifyTitle = "Modificar Bancos";
    BrowseColumn nit = textColumn("Código", 113, "HGHCOD1");
    nit.right = true;
    c.columns = {nit, {"Nombre", 70, [](const xbase::Table& t) {
                         return std::string(t.getString("HGHCONT") == "D" ? "Draft" : "Condensend");
                       }}};
    const char* titles[14] = {"Fil.Día", "Col.Día", "Fil.Mes", "Col.Mes", "Fil.Año",
                              "Col.Año", "Fil.Val", "Col.Val", "Fil.Pag", "Col.Pag",
                              "Fil.Le1", "Col.Le1", "Fil.Le2", "Col.Le2"};
    for (std::size_t i = 0; i < kLayoutFields.size(); ++i)
      c.columns.push_back(positionColumn(titles[i], kLayoutFields[i]));
    c.codeField = "HGHCOD1";
    c.counterField = "HGREGIS";
    c.codeWidth = 15;
    c.createWord = kCreateWord;
    c.modifyWord = kModifyWord;
    c.audit = true;
    c.inUseText = [](std::int64_t) { return core::W("Código con Movimiento"); };
    return c;
  }();
  return c;
}

std::string nitKey(std::int64_t nit) {
  return platform::PadL(std::to_string(nit), 15);
}

std::optional<std::string> bankName(xbase::Table& HTER, std::int64_t nit) {
  HTER.refresh();
  HTER.setOrder(1);
  if (!HTER.seek(nitKey(nit), xbase::SeekMode::Exact)) return std::nullopt;
  return HTER.getString("HTNOMBRE");
}

bool checkBank(xbase::Table& HCHE, xbase::Table& HTER, std::int64_t nit, std::string& name,
               ui::Messages& msgs) {
  HCHE.refresh();
  HCHE.setOrder(1);
  if (HCHE.seek(nitKey(nit), xbase::SeekMode::Exact)) {
    msgs.alert(q(existingCodeText(nitKey(nit), bankName(HTER, nit).value_or(""))), u(kDataError));
    return false;
  }
  name = bankName(HTER, nit).value_or("");
  return true;
}

ChequeLayout loadLayout(const xbase::Table& HCHE, core::TPUBLICA& Pub) {
  ChequeLayout layout;
  Pub.Tercero = static_cast<std::int64_t>(platform::Val(HCHE.getString("HGHCOD1")));
  layout.draft = HCHE.getString("HGHCONT") == "D";
  for (std::size_t i = 0; i < kLayoutFields.size(); ++i)
    layout.positions[i] = HCHE.getInt(kLayoutFields[i]);
  return layout;
}

Outcome acceptLayout(xbase::Table& HCHE, xbase::Table& HTER, core::TPUBLICA& Pub, Mode mode,
                     const ChequeLayout& layout, std::uint32_t recno, std::string& name,
                     ui::Messages& msgs) {
  Pub.GRABAR = mode == Mode::Create ? kCreateWord : kModifyWord;
  const auto bank = bankName(HTER, Pub.Tercero);
  name = bank.value_or("");
  if (!bank) {
    msgs.alert(u("Tercero No Existente"), u(kDataError));
    return Outcome::Refused;
  }
  const std::string key = nitKey(Pub.Tercero);
  if (mode == Mode::Modify)
    return rewriteRow(HCHE, recno, Pub, msgs, [&] { write(HCHE, Pub, layout); });
  return appendUnique(
      HCHE, Pub, msgs,
      [&] {
        HCHE.setOrder(1);
        return HCHE.seek(key, xbase::SeekMode::Exact);
      },
      [&] { write(HCHE, Pub, layout); },
      [&] {
        msgs.alert(u("CODIGO DIGITADO YA EXISTE"), q(Pub.MINFOR));
        HCHE.goTop();
      });
}

}  // namespace qor::catalogs
