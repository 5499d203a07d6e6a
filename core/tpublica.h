#pragma once
// TPUBLICA (the session's `Pub`): folders and table paths, the logged-in user, company and
// period, the rights of the current menu entry, month-lock result, colours, captions, message
// texts, bitmap names and report settings. Texts are Windows-1252 byte strings.
#include <QObject>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/date.h"
#include "xbase/table.h"

namespace qor::core {

// Why the configuration could not be read: shown as a box, then the program ends (status 1).
struct ConfigError {
  std::string title;
  std::string message;
};

struct Config {
  std::string HRUTA;  // root prefix as stored (not trimmed)
  std::string HFOND;  // background choice
};

struct ConfigRead {
  std::optional<Config> config;
  ConfigError error;  // meaningful when config is empty
};

// Reads the first row of the configuration table, opened shared and read-only so that
// stations starting together never contend for it. A missing or empty table is an error
// that names the file.
ConfigRead readConfig(std::string_view HCFG);

class TPUBLICA {
 public:
  TPUBLICA();

  // The constructor used at start-up: Colores, Mensajes, Balances, then the configuration
  // table and every folder, table path and bitmap name. On error nothing is usable.
  std::optional<ConfigError> Rutas();
  // The same from a known root prefix (blanks around it are dropped).
  void Rutas(std::string_view HRUTA);
  void Colores();
  void Mensajes();
  void Balances();

  // Row colour of every browse: CLR_1 at even positions of the active order, else CLR_2.
  std::uint32_t CtrPanel(xbase::Table& table) const;

  // ---- folders and shared tables (program paths, without extension)
  std::string Rut, DirArcEmp, DirTem, DirRep, HCFG;
  std::string HUSU, HUSB, HEMP, HACE, HCIU, HGRU, HTRM, HPUC;

  // ---- company-year and period tables (set by GENERA)
  std::string HMAE, HTER, HCTO, HVRF, HMOV, HCPD;
  std::string HCP1, HCP2, HCP3, HCP4, HCP5, HCP6, HCP7, HCP8, HCP9, HCP0;
  std::string HCLC, HCLA, HCII, HCHE, HINI, HPAG, HTEM, HBAL;

  // ---- login state
  std::string CodUsu, AliUsu;
  std::string cUsuario = "      ";
  std::string cPrivile = "      ";
  std::vector<std::string> aStack;
  std::string cRetVal;
  std::string CodEmp, NomEmp, NitEmp, DigEmp, ClaveSN;
  std::vector<std::string> Anos;
  std::vector<std::string> Meses;
  std::string MesNom, AnoNom;
  std::string Mes, Ano, AnoA, Perio;
  bool Salir = false;

  // ---- rights of the current menu entry ("A" = allowed) and month lock
  std::string CtrMenu = "1.";
  std::string Entra, EnCrea, EnModi, EnBorr, EnImpr, EnCamb;
  bool Bloqueo = false;
  bool BloqC = false;
  bool NetErr = false;  // the last open or append failed because another station held the file

  // ---- addends of the legacy stored password form (a setting; 0 = not configured)
  int CA = 0, CB = 0, CC = 0, CD = 0, CE = 0, CF = 0;

  // ---- colours (Windows RGB values: red | green << 8 | blue << 16)
  std::uint32_t CLR_1 = 0, CLR_2 = 0, CAZUL = 0, CAZUB = 0, CAZUC = 0, CBLAN = 0, CNEGR = 0,
                CGETS = 0;

  // ---- captions and list labels
  std::string Vsali, Vcrea, Vborr, Vimpr, Vmodi, Vcerr, Vacep, Vagre, VCamb;
  std::string Vcomb;
  std::vector<std::string> Lcomb;

  // ---- message texts
  std::string MERROR, MINFOR, MENTRA, MENTRB, MENTRD, MimpDo, M2CLIK, CONS01, CONS02;

  // ---- bitmap and icon names
  std::string Logo, Logo1, Blogo, Bent, Bacep, Bsali, Bprin;
  std::string Birir, Birde, Biriz, Birin, Birfi;
  QVariant ZKICO;  // the icon built by the main window

  // ---- report settings and shared working values
  xbase::Structure QORb01;
  int Rsal = 0;
  std::string GARC = "INFORME";
  std::string SArc = "Nombre";
  std::string Siny, Smat, Stot;
  std::string Sini, Sfin, Gini, Gfin;
  xbase::Date Gfec;
  std::string FILTMENS;
  bool Rordcod = true;
  bool Rordnom = false;
  std::string BtoCrea, BtoModi, BtoBorr, BtoImpr;
  std::string GRABAR;
  int Tdoslineas = 55;
  int TdosTopMar = 0;
  int Pagina = 0;
  QObject* oWnd = nullptr;
  QObject* oMenu = nullptr;
  QObject* oPage = nullptr;
  QObject* oPagina = nullptr;
  int sNPag = 0;
  std::string PIC = "999,999,999,999.99";
  xbase::Date FHEHA;
  std::string HEHA, HEHA1;
  QObject* OSruno = nullptr;
  QObject* OSrtot = nullptr;
  bool PasoDia = false;
  bool PasoCiu = true;
  bool PasoGru = true;
  std::string CMes;
  std::uint32_t regis = 1;
  std::int64_t Tercero = 0;

 private:
  void setPaths(std::string_view HRUTA);
};

}  // namespace qor::core
