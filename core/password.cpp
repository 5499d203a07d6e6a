#include "core/password.h"

#include <sodium.h>

#include <functional>
#include <stdexcept>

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

void store(xbase::Table& table, std::string_view hashField, std::string_view legacyField,
           std::string_view typed) {
  table.putString(hashField, hashPassword(typed));
  table.putString(legacyField, "");
}

// A row holds a hash, or only the legacy field. On a legacy match the hash replaces it.
PasswordResult check(xbase::Table& table, std::string_view hashField, std::string_view legacyField,
                     std::string_view typed,
                     const std::function<std::optional<bool>(const std::string&)>& legacyMatches) {
  PasswordResult r;
  const std::string hash = platform::AllTrim(table.getString(hashField));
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
  const std::uint32_t recno = table.recno();
  const bool alreadyLocked = table.exclusive() || table.isLocked(recno) || table.fileLocked();
  if (!alreadyLocked && !table.lockRecord(recno)) return r;
  store(table, hashField, legacyField, typed);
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
  store(HUSU, kUserHashField, "ZKCLAV", typed);
}

void setCompanyPassword(xbase::Table& HEMP, std::string_view typed) {
  store(HEMP, kCompanyHashField, "QORECLAV", typed);
}

}  // namespace qor::core
