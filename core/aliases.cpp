#include "core/aliases.h"

#include "platform/xtext.h"

namespace qor::core {

std::string loginAliasKey(std::string_view alias) {
  return platform::PadR(alias.substr(0, std::min<std::size_t>(alias.size(), 6)), 6);
}

std::optional<std::string> aliasTakenBy(xbase::Table& HUSU, std::string_view alias,
                                        std::string_view ownCode) {
  const std::string key = loginAliasKey(platform::AllTrim(alias));
  const std::string own = platform::AllTrim(ownCode);
  const std::uint32_t recno = HUSU.recno();
  const int order = HUSU.order();
  const xbase::Filter filter = HUSU.filter();
  HUSU.clearFilter();
  HUSU.setOrder(0);
  std::optional<std::string> taken;
  for (HUSU.goTop(); !HUSU.eof() && !taken; HUSU.skip()) {
    if (loginAliasKey(HUSU.getString("ZKUSUA")) != key) continue;
    if (!own.empty() && platform::AllTrim(HUSU.getString("ZKCODI")) == own) continue;
    taken = platform::RTrim(HUSU.getString("ZKUSUA"));
  }
  HUSU.setOrder(order);
  if (filter) HUSU.setFilter(filter);
  HUSU.go(recno);
  return taken;
}

std::string aliasTakenText(std::string_view alias, std::string_view other) {
  return "EL ALIAS " + platform::AllTrim(alias) + " COMIENZA CON LOS MISMOS SEIS CARACTERES QUE " +
         "EL DEL USUARIO " + std::string(other) + ": EL INGRESO NO LOS DISTINGUE";
}

}  // namespace qor::core
