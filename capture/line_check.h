#pragma once
// What posting refuses in a line, whoever hands it over: GRABA and BORRAR take only what the
// line dialog would have let through, and never cut a value to make it fit. Each check returns
// the text that names what is wrong (after kMsgBadLine), or nothing when the line is sound.
#include <cstddef>
#include <optional>
#include <string>

#include "capture/posting.h"

namespace qor::capture {

// The voucher types posting keeps apart in the movements: "01" documents and "00" opening
// balances. Any other would be counted under one row by posting and another by the rebuild.
std::optional<std::string> voucherTypeFault(const VoucherDocument& doc);

// The values of the document and the line, before any table is asked: nothing empty that must
// be given, nothing longer than its field in the movement table `HMOV`, no negative value.
std::optional<std::string> lineValuesFault(const VoucherDocument& doc, const VoucherLine& line,
                                           const xbase::Table& HMOV);
// The same with the widths of the movement's fields already at hand.
struct MovementWidths {
  std::size_t HOC1 = 0, HOC2 = 0, HOC3 = 0, HOC31 = 0, HOC4 = 0;
};
std::optional<std::string> lineValuesFault(const VoucherDocument& doc, const VoucherLine& line,
                                           const MovementWidths& widths);

// The line against the catalogues, under the locks posting already holds: the account is a
// postable row of the class given, the third party exists, and the cost centre, when the
// account needs one, exists and takes lines itself. `view` answers as posting's lookups do;
// `HCTO` is read for the centre's flag.
std::optional<std::string> lineTablesFault(const VoucherLine& line, CatalogueView& view,
                                           xbase::Table& HCTO);

}  // namespace qor::capture
