#include "capture/line_check.h"

#include <algorithm>

namespace qor::capture {

namespace {

std::string trimmed(std::string_view text) {
  std::string s = trimRight(text);
  const std::size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

std::size_t widthOf(const xbase::Table& t, const char* field) {
  const int i = t.fieldIndex(field);
  return i < 0 ? 0 : static_cast<std::size_t>(t.structure()[static_cast<std::size_t>(i)].length);
}

bool digitsOnly(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> voucherTypeFault(const VoucherDocument& doc) {
  const std::string type = trimmed(doc.COMPNUM);
  if (type.empty()) return "FALTA EL TIPO DE COMPROBANTE";
  if (type != "01" && type != "00")
    return "EL TIPO DE COMPROBANTE " + type + " NO SE CONTABILIZA (SOLO 01 Y 00)";
  return std::nullopt;
}

std::optional<std::string> lineValuesFault(const VoucherDocument& doc, const VoucherLine& line,
                                           const xbase::Table& HMOV) {
  return lineValuesFault(
      doc, line,
      MovementWidths{widthOf(HMOV, "HOC1"), widthOf(HMOV, "HOC2"), widthOf(HMOV, "HOC3"),
                     widthOf(HMOV, "HOC31"), widthOf(HMOV, "HOC4")});
}

std::optional<std::string> lineValuesFault(const VoucherDocument& doc, const VoucherLine& line,
                                           const MovementWidths& w) {
  if (auto f = voucherTypeFault(doc)) return f;
  if (trimRight(doc.COMPCTR).size() > w.HOC1 + w.HOC2)
    return "EL TEXTO DE CONTROL " + trimRight(doc.COMPCTR) + " ES DEMASIADO LARGO";
  if (doc.NUMDCTO < 0 || std::to_string(doc.NUMDCTO).size() > w.HOC3)
    return "EL NUMERO DE DOCUMENTO " + std::to_string(doc.NUMDCTO) + " NO ES VALIDO (HASTA " +
           std::to_string(w.HOC3) + " DIGITOS)";
  if (trimRight(doc.PREFNUM).size() > w.HOC31)
    return "EL PREFIJO " + trimRight(doc.PREFNUM) + " TIENE MAS DE " + std::to_string(w.HOC31) +
           " CARACTERES";

  const std::string account = trimmed(line.CODIGO);
  if (account.empty()) return "FALTA LA CUENTA";
  if (account.size() > std::size_t(kAccountWidth))
    return "LA CUENTA " + account + " TIENE MAS DE " + std::to_string(kAccountWidth) +
           " CARACTERES";
  const std::string cls = trimmed(line.accountClass);
  if (cls.empty()) return "FALTA LA CLASE DE LA CUENTA " + account;
  if (lineClassOf(cls).empty())
    return "LA CLASE " + cls + " DE LA CUENTA " + account + " NO ES SU, AA NI AB";
  const std::string nit = trimmed(line.TERCERO);
  if (nit.empty()) return "FALTA EL NIT DEL TERCERO";
  if (nit.size() > std::size_t(kNitWidth))
    return "EL NIT " + nit + " TIENE MAS DE " + std::to_string(kNitWidth) + " DIGITOS";
  if (!digitsOnly(nit)) return "EL NIT " + nit + " SOLO PUEDE TENER DIGITOS";
  // A centre (2) and its sub-centre (2): the rest of HOCTO is never read.
  if (trimRight(line.COSTOS).size() > 4)
    return "EL CENTRO DE COSTOS " + trimmed(line.COSTOS) + " TIENE MAS DE 4 CARACTERES";
  if (line.VALOR.isNegative()) return "EL VALOR NO PUEDE SER NEGATIVO";
  if (trimRight(line.DETALLE).size() > w.HOC4)
    return "EL CONCEPTO TIENE MAS DE " + std::to_string(w.HOC4) + " CARACTERES";
  return std::nullopt;
}

std::optional<std::string> lineTablesFault(const VoucherLine& line, CatalogueView& view,
                                           xbase::Table& HCTO) {
  const std::string account = trimmed(line.CODIGO);
  const std::string cls = trimmed(line.accountClass);
  // One row read into for both levels, and a code padded in place: a line asks this twice.
  ChartRow row;
  std::string code;
  if (!view.findChart(padRightInto(code, account, kLineCodeWidth), "", row))
    return "LA CUENTA " + account + " NO EXISTE EN EL PLAN DE CUENTAS";
  // A sub-account with auxiliaries, or an auxiliary with sub-auxiliaries, takes lines only
  // through them.
  const bool leaf = (row.cls == "SU" && row.HMN != 'S') ||
                    ((row.cls == "AA" || row.cls == "AB") && row.HMX != 'S');
  if (!leaf) return "LA CUENTA " + account + " NO ES DE MOVIMIENTO (CLASE " + row.cls + ")";
  if (row.cls != cls) return "LA CUENTA " + account + " ES DE CLASE " + row.cls + ", NO " + cls;

  const std::string nit = trimmed(line.TERCERO);
  ThirdPartyRow party;
  if (!view.findParty(padLeft(nit, kNitWidth), party))
    return "EL NIT " + nit + " NO EXISTE EN EL CATALOGO DE TERCEROS";

  if (!view.findChart(padRightInto(code, std::string_view(account).substr(0, 4), kLineCodeWidth),
                      "", row) ||
      row.HMC != 'S')
    return std::nullopt;
  const std::string cc = padRight(trimRight(line.COSTOS), 4);
  if (trimmed(cc).empty()) return "LA CUENTA " + account + " EXIGE CENTRO DE COSTOS";
  const bool sub = cc.substr(2, 2) != "  ";
  padRightInto(code, sub ? std::string_view(cc) : std::string_view(cc).substr(0, 2),
               kCentreCodeWidth);
  const std::optional<std::uint32_t> centre = view.centreRow(code, sub ? "CB  " : "CA  ");
  if (!centre) return "EL CENTRO DE COSTOS " + trimmed(cc) + " NO EXISTE";
  // Read where it lies: the table stays where posting keeps it. A table without the field is
  // refused as a move there would refuse it.
  const int hsn = HCTO.fieldIndex("HSN");
  if (hsn < 0) (void)HCTO.fieldView("HSN");
  std::string centreRow;
  if (HCTO.recordAt(*centre, centreRow) &&
      std::string_view(centreRow).substr(
          HCTO.fieldOffset(hsn),
          static_cast<std::size_t>(HCTO.structure()[static_cast<std::size_t>(hsn)].length)) == "S")
    return "EL CENTRO DE COSTOS " + trimmed(cc) + " TIENE SUBCENTROS: USE UNO DE ELLOS";
  return std::nullopt;
}

}  // namespace qor::capture
