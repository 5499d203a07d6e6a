#include "core/auth.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/xtext.h"

namespace qor::core {

namespace {

QString q(std::string_view cp1252) {
  return platform::fromCp1252(cp1252);
}

std::string fileTitle(std::string_view path) {
  return std::string(path) + ".DBF";
}

// A month-lock record that cannot be read must never let a closed month be written into.
void closedBecause(TPUBLICA& Pub) {
  Pub.BloqC = true;
  Pub.Bloqueo = true;
}

}  // namespace

std::string missingFileText(std::string_view path) {
  return fileTitle(path) + "\r\nNo existe en su Disco Local (C:)";
}

std::unique_ptr<xbase::Table> openTable(const TPUBLICA& Pub, std::string_view path,
                                        ui::Messages& msgs, xbase::OpenOptions options) {
  xbase::Table::OpenResult r;
  try {
    r = xbase::Table::open(platform::resolve(path, ".DBF"), options);
  } catch (const xbase::Error&) {
    r.status = xbase::OpenStatus::Held;
  }
  if (r.table) return std::move(r.table);
  if (r.status == xbase::OpenStatus::Missing) {
    msgs.alert(q(missingFileText(path)), q(kMissingFileTitle));
  } else {
    msgs.alert(q(Pub.MERROR), q(fileTitle(path)));
  }
  return nullptr;
}

std::unique_ptr<xbase::Table> openMonthLocks(const TPUBLICA& Pub, ui::Messages& msgs,
                                             bool readOnly) {
  auto HCII = openTable(Pub, Pub.HCII, msgs, {xbase::OpenMode::Shared, readOnly, false});
  if (!HCII) return nullptr;
  HCII->goTop();
  if (HCII->eof()) {
    msgs.alert(q("EL ARCHIVO DE CIERRES NO TIENE REGISTRO"), q(fileTitle(Pub.HCII)));
    return nullptr;
  }
  return HCII;
}

std::string permissionKey(std::string_view CodUsu, std::string_view CtrMenu) {
  return platform::PadR(CodUsu, 3) + platform::PadR(CtrMenu, 7);
}

void AUTO1(TPUBLICA& Pub, const xbase::Table& HUSB) {
  Pub.Entra = HUSB.getString("DMAU01");
  Pub.EnCrea = HUSB.getString("DM1CREA");
  Pub.EnModi = HUSB.getString("DM1MODI");
  Pub.EnBorr = HUSB.getString("DM1BORR");
  Pub.EnImpr = HUSB.getString("DM1IMPR");
  Pub.EnCamb = HUSB.getString("DM1CAMB");
}

void AUTO2(TPUBLICA& Pub) {
  Pub.Entra = Pub.EnCrea = Pub.EnModi = Pub.EnBorr = Pub.EnImpr = Pub.EnCamb = "A";
}

std::unique_ptr<xbase::Table> AUTO(TPUBLICA& Pub, ui::Messages& msgs) {
  const std::string key = permissionKey(Pub.CodUsu, Pub.CtrMenu);
  Pub.Entra = Pub.EnCrea = Pub.EnModi = Pub.EnBorr = Pub.EnImpr = Pub.EnCamb = "N";
  auto HUSB = openTable(Pub, Pub.HUSB, msgs);
  if (!HUSB) return nullptr;
  if (HUSB->tagCount() == 0) {
    msgs.alert(q(Pub.MERROR), q(fileTitle(Pub.HUSB)));
    return nullptr;
  }
  HUSB->setOrder(1);
  if (HUSB->seek(key, xbase::SeekMode::Exact)) {
    AUTO1(Pub, *HUSB);
  } else {
    AUTO2(Pub);
  }
  return HUSB;
}

std::unique_ptr<xbase::Table> moduleEntry(TPUBLICA& Pub, ui::Messages& msgs, RefusalTitle title) {
  auto HUSB = AUTO(Pub, msgs);
  if (!HUSB) return nullptr;  // the box has said why
  if (Pub.Entra == "A") return HUSB;
  msgs.info(q(Pub.MENTRA), title == RefusalTitle::MENTRD ? q(Pub.MENTRD) : QString());
  return nullptr;
}

bool mayRun(const TPUBLICA& Pub, std::string_view right, ui::Messages& msgs) {
  if (right == "A") return true;
  msgs.info(q(Pub.MENTRB), q(Pub.MENTRD));
  return false;
}

void CIERRE(TPUBLICA& Pub, ui::Messages& msgs) {
  auto HCII = openMonthLocks(Pub, msgs, true);
  if (!HCII) return closedBecause(Pub);
  const bool month = Pub.Mes.size() == 2 && Pub.Mes >= "01" && Pub.Mes <= "12";
  Pub.BloqC = month && HCII->getBool("HCMES" + Pub.Mes);
  Pub.Bloqueo = Pub.BloqC;
  if (Pub.Bloqueo) msgs.alert(q("ESTE MES YA FUE CERRADO"), q(Pub.MENTRB));
}

}  // namespace qor::core
