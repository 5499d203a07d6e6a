// TRepDos over a table lives apart so that only its users link the table engine.
#include "output/trepdos.h"
#include "xbase/table.h"

namespace qor::output {

void TRepDos::overTable(xbase::Table& area) {
  bWhile = [&area] { return !area.eof(); };
  bSkip = [&area] { area.skip(1); };
}

}  // namespace qor::output
