#include "core/user_alias.h"

#include "platform/xtext.h"

namespace qor::core {

std::string comparedAlias(std::string_view alias) {
  return platform::PadR(alias, kAliasCompared);
}

bool aliasTaken(xbase::Table& HUSU, std::string_view alias, std::uint32_t except) {
  const std::string want = comparedAlias(alias);
  const std::uint32_t was = HUSU.recno();
  const bool atEnd = HUSU.eof();
  bool taken = false;
  for (HUSU.goTop(); !HUSU.eof() && !taken; HUSU.skip(1))
    taken = HUSU.recno() != except && comparedAlias(HUSU.getString("ZKUSUA")) == want;
  if (atEnd) {
    HUSU.goBottom();
    HUSU.skip(1);
  } else {
    HUSU.go(was);
  }
  return taken;
}

}  // namespace qor::core
