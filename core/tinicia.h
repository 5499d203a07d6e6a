#pragma once
// TINICIA (the session's `Bas`): the structure of every per-company table, the shared form
// buffers of the windows of third parties and accounts, and the 13-period balance values.
// The structures are binding: stored files and the reports' scratch tables depend on them.
#include <QObject>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/money.h"
#include "xbase/table.h"

namespace qor::core {

using xbase::Money;
using xbase::Structure;

// Period stems of the balance members, periods "01" to "13".
inline constexpr std::array<const char*, 13> kPeriodStems = {
    "ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic", "cie"};

class TINICIA {
 public:
  TINICIA();
  // The constructor used at start-up: runs Structuras().
  TINICIA& Bases();
  void Structuras();

  // The 23 structures, in the order of the table catalogue.
  Structure HM, HS, HT, HO, HI, TEMP, HC;
  Structure HC01, HC02, HC03, HC04, HC05, HC06, HC07, HC08, HC09, HC10;
  Structure HD, HE, HH, HV, HA, HB;

  // Name and structure of each of the 23, for creation, migration and checks.
  std::vector<std::pair<std::string, const Structure*>> structures() const;

  // ---- movement-line counts of the third party shown, one text per period.
  std::string Sene, Sfeb, Smar, Sabr, Smay, Sjun, Sjul, Sago, Ssep, Soct, Snov, Sdic, Scie;

  // ---- opening (s), debits (d), credits (c), closing (f) of the account shown, per period.
  // An empty value is the blank the buffers are reset to.
  using Value = std::optional<Money>;
  Value Senes, Sened, Senec, Senef, Sfebs, Sfebd, Sfebc, Sfebf, Smars, Smard, Smarc, Smarf;
  Value Sabrs, Sabrd, Sabrc, Sabrf, Smays, Smayd, Smayc, Smayf, Sjuns, Sjund, Sjunc, Sjunf;
  Value Sjuls, Sjuld, Sjulc, Sjulf, Sagos, Sagod, Sagoc, Sagof, Sseps, Ssepd, Ssepc, Ssepf;
  Value Socts, Soctd, Soctc, Soctf, Snovs, Snovd, Snovc, Snovf, Sdics, Sdicd, Sdicc, Sdicf;
  Value Scies, Scied, Sciec, Scief;

  // The labels of a balance panel that show those values (owned by the panel's window).
  QObject *OSenes = nullptr, *OSened = nullptr, *OSenec = nullptr, *OSenef = nullptr;
  QObject *OSfebs = nullptr, *OSfebd = nullptr, *OSfebc = nullptr, *OSfebf = nullptr;
  QObject *OSmars = nullptr, *OSmard = nullptr, *OSmarc = nullptr, *OSmarf = nullptr;
  QObject *OSabrs = nullptr, *OSabrd = nullptr, *OSabrc = nullptr, *OSabrf = nullptr;
  QObject *OSmays = nullptr, *OSmayd = nullptr, *OSmayc = nullptr, *OSmayf = nullptr;
  QObject *OSjuns = nullptr, *OSjund = nullptr, *OSjunc = nullptr, *OSjunf = nullptr;
  QObject *OSjuls = nullptr, *OSjuld = nullptr, *OSjulc = nullptr, *OSjulf = nullptr;
  QObject *OSagos = nullptr, *OSagod = nullptr, *OSagoc = nullptr, *OSagof = nullptr;
  QObject *OSseps = nullptr, *OSsepd = nullptr, *OSsepc = nullptr, *OSsepf = nullptr;
  QObject *OSocts = nullptr, *OSoctd = nullptr, *OSoctc = nullptr, *OSoctf = nullptr;
  QObject *OSnovs = nullptr, *OSnovd = nullptr, *OSnovc = nullptr, *OSnovf = nullptr;
  QObject *OSdics = nullptr, *OSdicd = nullptr, *OSdicc = nullptr, *OSdicf = nullptr;
  QObject *OScies = nullptr, *OScied = nullptr, *OSciec = nullptr, *OScief = nullptr;

  // Access by period (1 to 13) and letter ('s', 'd', 'c', 'f'), for the loops over periods.
  Value& S(int period, char letter);
  const Value& S(int period, char letter) const;
  QObject*& OS(int period, char letter);
  std::string& Slines(int period);

  Money VerSdo;
  Money SUMSD, SUMDB, SUMCR;
  Money SalDeb, SalCre, MovDeb, MovCre, NueDeb, NueCre;

  // ---- buffers of the window of third parties.
  std::int64_t GTcodi = 0;
  std::string GTdigi;
  std::string GTape1, GTape2, GTnom1, GTnom2;
  std::string GTnomb, GTsigl, GTdire;
  std::string GTtele, GTfaxt, GTmail;
  std::string GTciud, ATciud;
  std::string GTgrup, ATgrup;
  std::string STciud, STgrup;
  std::string GTtipo;
  std::vector<std::string> Ttipo;
  std::string GTregi;
  std::vector<std::string> Tregi;
  std::string Stel, Sdir, Sfec, SDoc, Sgru, Sgrup, Stot;
  QObject* OStot = nullptr;
  bool SNter = true;
};

}  // namespace qor::core
