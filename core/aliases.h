#pragma once
// The login finds a user by the first six characters of the alias (its field holds six), so no
// two users may share them: the installer and the users catalogue ask here before they write an
// alias.
#include <optional>
#include <string>
#include <string_view>

#include "xbase/table.h"

namespace qor::core {

// The characters of an alias the login compares: the first six, blank padded.
std::string loginAliasKey(std::string_view alias);

// The alias (as stored) of another user of the users table `HUSU` whose alias begins with the
// same six characters as `alias`; nothing when there is none. The row of user `ownCode` (the
// one being modified) does not count. The table's order, filter and position are kept.
std::optional<std::string> aliasTakenBy(xbase::Table& HUSU, std::string_view alias,
                                        std::string_view ownCode = {});

// The message for such an alias: it names the user that has those characters.
std::string aliasTakenText(std::string_view alias, std::string_view other);

}  // namespace qor::core
