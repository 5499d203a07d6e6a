#pragma once
// The login alias of a user is told apart by its first six characters: the login compares no
// more, so two aliases equal there would log in as whichever row comes first.
#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/table.h"

namespace qor::core {

inline constexpr int kAliasCompared = 6;

// The part of an alias the login compares (blank padded).
std::string comparedAlias(std::string_view alias);

// True when a visible row of the users table other than record `except` (0: none) has an alias
// equal to `alias` in its first six characters. The table's position is kept.
bool aliasTaken(xbase::Table& HUSU, std::string_view alias, std::uint32_t except = 0);

}  // namespace qor::core
