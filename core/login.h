#pragma once
// The login's logic: the checks of the login dialog (VERIFICA), the company-password field's
// state (PIDECLAVE), the working period and its paths (GENERA), the required files (ARCHIV) and
// the login stamp. The windows (login_window.h) show the dialogs and call these.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/tpublica.h"
#include "ui/messages.h"
#include "xbase/table.h"

namespace qor::core {

// The main window's title after login, change of company, of period and of user.
std::string mainTitle(const TPUBLICA& Pub);

// The users table (HUSU) and the companies table (HEMP), open shared with their indexes, for
// the login and the change of company or period.
struct LoginTables {
  std::unique_ptr<xbase::Table> HUSU, HEMP;
};
// Both, or neither after the box that names the table that could not be opened.
bool openLoginTables(const TPUBLICA& Pub, ui::Messages& msgs, LoginTables& out);

// The trimmed QOREANOS cut into whole groups of four characters.
std::vector<std::string> yearsOf(std::string_view QOREANOS);

// PIDECLAVE: Pub:ClaveSN from the current company row; true when that company asks for its
// password (the field and its label are shown, and start empty).
bool PIDECLAVE(TPUBLICA& Pub, const xbase::Table& HEMP);

// What the login dialog holds when "Aceptar" is pressed: six-character buffers, blank padded.
struct LoginInput {
  std::string alias, password, companyPassword;
};

enum class Verdict {
  Ok,                    // user, password and company accepted: the period dialog comes next
  NoUser,                // "USUARIO NO EXISTE": focus on the alias
  WrongUserPassword,     // "CLAVE DE USUARIO ERRADA": focus on the password
  NoCompany,             // the chosen company's code is not in the table: nothing shown
  NoCompanies,           // user and password right, but the companies table is empty
  WrongCompanyPassword,  // "CLAVE DE EMPRESA ERRADA": focus on the company password
};

// VERIFICA's checks (alias, user password, company, company password) for the company
// Pub:CodEmp; the boxes are shown here. The found user and company are left in Pub as each
// check reaches them, also when a later one fails.
Verdict VERIFICA(TPUBLICA& Pub, LoginTables& tables, const LoginInput& input, ui::Messages& msgs);

// The company part of VERIFICA and of the change of company: seek Pub:CodEmp, load name, NIT,
// check digit and years, then the company password when the company has one.
Verdict checkCompany(TPUBLICA& Pub, xbase::Table& HEMP, std::string_view companyPassword,
                     ui::Messages& msgs);

// A data root laid out without a company: the box for a user who may not create one.
inline constexpr const char* kMsgNoCompanies =
    "NO HAY EMPRESAS CREADAS. PIDA AL ADMINISTRADOR DEL SISTEMA QUE CREE LA PRIMERA";
inline constexpr const char* kDataErrorTitle = "Error de Datos";

// Whether Pub:CodUsu has the create right of the companies catalogue (permission 10810). The
// rights of Pub are those of that entry afterwards; Pub:CtrMenu is kept.
bool mayCreateCompanies(TPUBLICA& Pub, ui::Messages& msgs);

// ARCHIV: the 24 required tables, any case of their names; the first missing one is reported.
// Sets and returns Pub:Salir.
bool ARCHIV(TPUBLICA& Pub, ui::Messages& msgs);

// The login stamp of Pub:CodUsu's row: logged in, today, now. Skipped when the row cannot be
// locked.
void stampLogin(const TPUBLICA& Pub, xbase::Table& HUSU);

// GENERA: the period from Pub:MesNom and Pub:AnoNom, every company-year and period path, ARCHIV
// and the login stamp. Returns Pub:Salir.
bool GENERA(TPUBLICA& Pub, xbase::Table& HUSU, ui::Messages& msgs);

// The period dialog's lists: the index of the item equal to the bound value, compared without
// surrounding blanks and case; -1 when none.
int matchingItem(const std::vector<std::string>& items, std::string_view value);

}  // namespace qor::core
