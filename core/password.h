#pragma once
// Passwords of users and companies. They are kept as salted slow hashes (Argon2id), never in a
// readable form. Rows written by older copies of the system still hold the six-character
// shifted form (users, `ZKCLAV`, addends Pub:CA to Pub:CF) or the plain company password
// (`QORECLAV`); those are still accepted, and replaced by a hash at the next successful login.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/tpublica.h"
#include "ui/messages.h"
#include "xbase/table.h"

namespace qor::core {

// Field of the users table and of the companies table that holds the hash.
inline constexpr std::string_view kUserHashField = "ZKHASH";
inline constexpr std::string_view kCompanyHashField = "QOREHASH";
inline constexpr int kHashFieldLength = 128;  // crypto_pwhash_STRBYTES

// The six addends from the setting QORDENAN_PASSWORD_ADDENDS ("3,1,4,1,5,9"): each a whole
// number from 1 to 255. Unset or malformed leaves them at 0 (the legacy form is then refused).
void loadPasswordAddends(TPUBLICA& Pub);

// What the user typed into a six-character password field, blank padded: trailing blanks are
// not part of the password.
std::string normalizePassword(std::string_view typed);

// A new hash of the password (libsodium's crypto_pwhash_str). Throws std::runtime_error when
// the library cannot work (out of memory).
std::string hashPassword(std::string_view typed);
bool verifyPassword(std::string_view hash, std::string_view typed);

// The legacy stored form of a six-character password and its reading back (modulo 256 per
// position). Empty when the addends are not configured.
std::optional<std::string> shiftedForm(const TPUBLICA& Pub, std::string_view typed);
std::optional<std::string> unshiftedForm(const TPUBLICA& Pub, std::string_view stored);

enum class PasswordCheck {
  Ok,
  Wrong,
  LegacyNotConfigured,  // only a shifted form is stored and the addends are not set
};

struct PasswordResult {
  PasswordCheck check = PasswordCheck::Wrong;
  bool upgraded = false;  // a legacy form was replaced by a hash
};

// Checks the typed password against the current row of the users table (`HUSU`). When the row
// holds only the legacy form and it matches, the row gets a hash and `ZKCLAV` is blanked,
// under the row's lock; a lock that cannot be had leaves the row as it was (the login still
// succeeds, the replacement happens at a later login).
PasswordResult checkUserPassword(const TPUBLICA& Pub, xbase::Table& HUSU, std::string_view typed);
// The same for the company password of the current row of the companies table (`HEMP`).
PasswordResult checkCompanyPassword(xbase::Table& HEMP, std::string_view typed);

// Stores a new password on the current row (users or companies): the hash, and the legacy
// field blanked. The caller holds the row's lock.
//
// A table copied from an older installation has no hash field. Its rows are checked in the
// legacy form, a new password is stored in it (the company password as typed, the user
// password shifted by the addends of Pub; without them setUserPassword throws), and each hash
// that could not be written waits for applyPendingHashes.
void setUserPassword(xbase::Table& HUSU, std::string_view typed);
void setUserPassword(const TPUBLICA& Pub, xbase::Table& HUSU, std::string_view typed);
void setCompanyPassword(xbase::Table& HEMP, std::string_view typed);

// Whether some hash waits for its table's hash field.
bool hashesPending();
// Once the program has closed its own opens of those tables (the end of the login, of the
// change of company, of the companies catalogue): each table is upgraded to have the hash
// field (core/table_upgrade.h) and the waiting hashes replace the legacy forms in the copy.
// A table that another station has open keeps the legacy form; the box says so once per
// table while the program runs. Nothing here throws.
void applyPendingHashes(ui::Messages& msgs);
inline constexpr const char* kOlderTableTitle = "Tablas de una versión anterior";
inline constexpr const char* kOlderTableText =
    "Esta tabla es de una versión anterior y no guarda las claves cifradas: ";
inline constexpr const char* kOlderTableHeldText =
    "\r\nOtra estación la tiene abierta. Las claves quedan en la forma anterior; la tabla se "
    "actualizará cuando ninguna otra estación la use.";
inline constexpr const char* kOlderTableFailedText =
    "\r\nNo se pudo actualizar. Las claves quedan en la forma anterior.";

}  // namespace qor::core
