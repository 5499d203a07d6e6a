#include "core/password.h"

#include <sodium.h>

#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/table_upgrade.h"

#include "platform/settings.h"
#include "platform/xtext.h"

namespace qor::core {

namespace {

void initSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

std::array<int, 6> addends(const TPUBLICA& Pub) {
  return {Pub.CA, Pub.CB, Pub.CC, Pub.CD, Pub.CE, Pub.CF};
}

bool configured(const TPUBLICA& Pub) {
  for (int a : addends(Pub))
    if (a <= 0) return false;
  return true;
}

std::optional<std::string> shifted(const TPUBLICA& Pub, std::string_view text, int sign) {
  if (!configured(Pub)) return std::nullopt;
  std::string out = platform::PadR(text, 6);
  const auto a = addends(Pub);
  for (int i = 0; i < 6; ++i)
    out[i] = static_cast<char>((static_cast<unsigned char>(out[i]) + sign * a[i] + 256) % 256);
  return out;
}

// A hash that waits for its table to get the hash field: it goes to row `recno` while that
// row's legacy field still holds `legacy`.
struct PendingHash {
  std::filesystem::path table;
  std::string hashField, legacyField;
  std::uint32_t recno = 0;
  std::string legacy, hash;
};

std::mutex pendingMutex;
std::vector<PendingHash>& pending() {
  static std::vector<PendingHash> list;
  return list;
}

void queueHash(const xbase::Table& table, std::string_view hashField, std::string_view legacyField,
               std::string_view typed) {
  PendingHash p{table.path(),  std::string(hashField),       std::string(legacyField),
                table.recno(), table.getString(legacyField), hashPassword(typed)};
  std::lock_guard<std::mutex> lock(pendingMutex);
  for (PendingHash& q : pending())
    if (q.table == p.table && q.recno == p.recno) {
      q = std::move(p);
      return;
    }
  pending().push_back(std::move(p));
}

// A table of an older installation lacks the hash field: the legacy form is written (and read)
// instead, and the hash waits until the table can be upgraded (applyPendingHashes).
void store(xbase::Table& table, std::string_view hashField, std::string_view legacyField,
           std::string_view typed, const std::optional<std::string>& legacyForm) {
  if (table.hasField(hashField)) {
    table.putString(hashField, hashPassword(typed));
    table.putString(legacyField, "");
    return;
  }
  if (!legacyForm)
    throw std::runtime_error("the table " + table.path().string() + " has no field " +
                             std::string(hashField) + " and no legacy form can be made");
  table.putString(legacyField, *legacyForm);
  queueHash(table, hashField, legacyField, typed);
}

// A row holds a hash, or only the legacy field. On a legacy match the hash replaces it.
PasswordResult check(xbase::Table& table, std::string_view hashField, std::string_view legacyField,
                     std::string_view typed,
                     const std::function<std::optional<bool>(const std::string&)>& legacyMatches) {
  PasswordResult r;
  const bool hashable = table.hasField(hashField);
  const std::string hash = hashable ? platform::AllTrim(table.getString(hashField)) : "";
  if (!hash.empty()) {
    r.check = verifyPassword(hash, typed) ? PasswordCheck::Ok : PasswordCheck::Wrong;
    return r;
  }
  const std::optional<bool> match = legacyMatches(table.getString(legacyField));
  if (!match) {
    r.check = PasswordCheck::LegacyNotConfigured;
    return r;
  }
  if (!*match) return r;
  r.check = PasswordCheck::Ok;
  if (!hashable) {
    queueHash(table, hashField, legacyField, typed);
    return r;
  }
  const std::uint32_t recno = table.recno();
  const bool alreadyLocked = table.exclusive() || table.isLocked(recno) || table.fileLocked();
  if (!alreadyLocked && !table.lockRecord(recno)) return r;
  store(table, hashField, legacyField, typed, std::nullopt);  // the field is there
  table.flush();
  if (!alreadyLocked) table.unlockRecord(recno);
  r.upgraded = true;
  return r;
}

}  // namespace

void loadPasswordAddends(TPUBLICA& Pub) {
  Pub.CA = Pub.CB = Pub.CC = Pub.CD = Pub.CE = Pub.CF = 0;
  const auto text = platform::setting("QORDENAN_PASSWORD_ADDENDS");
  if (!text) return;
  std::array<int, 6> values{};
  std::size_t pos = 0;
  for (int i = 0; i < 6; ++i) {
    const std::size_t comma = text->find(',', pos);
    if ((i < 5) == (comma == std::string::npos)) return;
    const std::string item = platform::AllTrim(text->substr(pos, comma - pos));
    if (item.empty() || item.size() > 3 ||
        item.find_first_not_of("0123456789") != std::string::npos)
      return;
    values[i] = std::stoi(item);
    if (values[i] < 1 || values[i] > 255) return;
    pos = comma + 1;
  }
  Pub.CA = values[0];
  Pub.CB = values[1];
  Pub.CC = values[2];
  Pub.CD = values[3];
  Pub.CE = values[4];
  Pub.CF = values[5];
}

std::string normalizePassword(std::string_view typed) {
  return platform::RTrim(typed);
}

std::string hashPassword(std::string_view typed) {
  initSodium();
  const std::string pw = normalizePassword(typed);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, pw.data(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("crypto_pwhash_str failed (out of memory)");
  return out;
}

bool verifyPassword(std::string_view hash, std::string_view typed) {
  initSodium();
  const std::string h(hash);
  const std::string pw = normalizePassword(typed);
  return crypto_pwhash_str_verify(h.c_str(), pw.data(), pw.size()) == 0;
}

std::optional<std::string> shiftedForm(const TPUBLICA& Pub, std::string_view typed) {
  return shifted(Pub, typed, +1);
}

std::optional<std::string> unshiftedForm(const TPUBLICA& Pub, std::string_view stored) {
  return shifted(Pub, stored, -1);
}

PasswordResult checkUserPassword(const TPUBLICA& Pub, xbase::Table& HUSU, std::string_view typed) {
  return check(HUSU, kUserHashField, "ZKCLAV", typed,
               [&](const std::string& stored) -> std::optional<bool> {
                 const auto plain = unshiftedForm(Pub, stored);
                 if (!plain) return std::nullopt;
                 return *plain == platform::PadR(typed, 6);
               });
}

PasswordResult checkCompanyPassword(xbase::Table& HEMP, std::string_view typed) {
  return check(HEMP, kCompanyHashField, "QORECLAV", typed,
               [&](const std::string& stored) -> std::optional<bool> {
                 return platform::PadR(stored, 6) == platform::PadR(typed, 6);
               });
}

void setUserPassword(xbase::Table& HUSU, std::string_view typed) {
  store(HUSU, kUserHashField, "ZKCLAV", typed, std::nullopt);
}

void setUserPassword(const TPUBLICA& Pub, xbase::Table& HUSU, std::string_view typed) {
  store(HUSU, kUserHashField, "ZKCLAV", typed, shiftedForm(Pub, typed));
}

void setCompanyPassword(xbase::Table& HEMP, std::string_view typed) {
  store(HEMP, kCompanyHashField, "QORECLAV", typed, platform::PadR(typed, 6));
}

bool hashesPending() {
  std::lock_guard<std::mutex> lock(pendingMutex);
  return !pending().empty();
}

void applyPendingHashes(ui::Messages& msgs) {
  std::vector<PendingHash> list;
  {
    std::lock_guard<std::mutex> lock(pendingMutex);
    list.swap(pending());
  }
  static std::set<std::filesystem::path> told;  // once per table and run
  std::set<std::filesystem::path> tables;
  for (const PendingHash& p : list) tables.insert(p.table);
  for (const std::filesystem::path& table : tables) {
    std::string hashField;
    for (const PendingHash& p : list)
      if (p.table == table) hashField = p.hashField;
    const UpgradeStatus status =
        addFields(table, {{hashField, 'C', kHashFieldLength, 0}},
                  [&](xbase::Table& original, xbase::Table& copy) {
                    for (const PendingHash& p : list) {
                      if (p.table != table || !original.go(p.recno) || !copy.go(p.recno)) continue;
                      // A password changed since (by an older copy of the system) is not
                      // overwritten.
                      if (original.getString(p.legacyField) != p.legacy) continue;
                      copy.putString(p.hashField, p.hash);
                      copy.putString(p.legacyField, "");
                    }
                  });
    if (status == UpgradeStatus::Done || !told.insert(table).second) continue;
    const QString name = QString::fromStdString(table.filename().string());
    msgs.info(QString::fromUtf8(kOlderTableText) + name +
                  QString::fromUtf8(status == UpgradeStatus::Held ? kOlderTableHeldText
                                                                  : kOlderTableFailedText),
              QString::fromUtf8(kOlderTableTitle));
  }
}

}  // namespace qor::core
