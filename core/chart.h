#pragma once
// The rules of the chart of accounts that every module shares: the code layout (levels of 1,
// 2, 4, 6, 8 and 10 characters, then the NIT of a third party right aligned in 15), the level
// of a code from its trimmed length, the parent of a row, the rows under a code and the row
// classes. Posting, the chart window, the activation from the template, the trial balance and
// the books all ask here.
#include <optional>
#include <string>
#include <string_view>

namespace qor::core {

inline constexpr int kLineCodeWidth = 25;  // HOCODIGO, HMCODIGO
inline constexpr int kAccountWidth = 10;   // account part of a code
inline constexpr int kNitWidth = 15;       // NIT part, HTCODIGO

// Chart level codes of an account: its first 1, 2, 4, 6, 8 and 10 characters.
inline constexpr int kLevelLengths[6] = {1, 2, 4, 6, 8, 10};
// The classes of the six account levels, in level order.
inline constexpr std::string_view kLevelClasses[6] = {"CL", "GR", "CU", "SU", "AA", "AB"};
// Level 7: the leaf row of a third party under a postable account.
inline constexpr int kThirdPartyLevel = 7;

std::string padRight(std::string_view text, size_t width);
// The same into `out`, whose room is reused (keys padded on every lookup of a line).
const std::string& padRightInto(std::string& out, std::string_view text, size_t width);
std::string padLeft(std::string_view text, size_t width);
std::string trimRight(std::string_view text);
std::string trimBoth(std::string_view text);

// A chart code as stored: blank padded (or cut) to 25 characters.
std::string chartKey(std::string_view code);

// 1 to 6 for a code whose trimmed length is a level length; 7 for a third party row (account
// part padded to 10, then a NIT); 0 for any other length.
int levelOfCode(std::string_view code);
// Characters of a level's code (1 to 6); 0 for any other level.
int levelLength(int level);
// The class of an account level (1 to 6), empty for any other.
std::string_view classOfLevel(int level);
// The level a class names: 1 to 6 for "CL".."AB", 7 for "TS", "TA", "TB", 0 otherwise.
int levelOfClass(std::string_view cls);
// The class a code of this trimmed length is created with: "AA" for 8, "AB" for 10, and the
// official classes for 1, 2, 4 and 6; empty for any other length.
std::string_view classOfLength(size_t length);

// Third party leaf rows: class exactly "TS", "TA" or "TB".
bool isThirdPartyClass(std::string_view cls);
// Any class beginning with "T" (what the clean-up and the HMB propagation take).
bool isThirdPartyKind(std::string_view cls);
// "TS", "TA", "TB" for an account of class "SU", "AA", "AB"; empty for any other class.
std::string lineClassOf(std::string_view accountClass);

// The code of a third party's row: the account left aligned in 10, the NIT right aligned in 15.
std::string lineCode(std::string_view account, std::string_view nit);
// The account part (first 10 characters) and the NIT part (characters 11 to 25) of a code.
std::string accountPart(std::string_view code);
std::string nitPart(std::string_view code);

// The first `length` characters of a code: the code of the level above that length.
std::string levelCode(std::string_view code, int length);
// The trimmed code of the row directly above: the account of a third party row, the next
// shorter level of an account; none for a class or a code of no level.
std::optional<std::string> parentCode(std::string_view code);

// The rows under a code are those whose code begins with the code without trailing blanks;
// the row itself counts (an empty code takes every row).
bool isUnder(std::string_view rowCode, std::string_view code);

// The level text of control 622 ("NIVEL 4", an empty line, "Sub-Cuenta con Auxiliar"), UTF-8;
// none where the row leaves the previous text (an "SU" or "AA" whose flag is neither "S" nor
// "N", or a class of no level).
std::optional<std::string> levelText(std::string_view cls, char HMN, char HMX);

// The "Código" column of the chart browse: the code cut by levels as the class shows it.
std::string shownCode(std::string_view code, std::string_view cls);

}  // namespace qor::core
