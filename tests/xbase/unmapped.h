#pragma once
// Tests of the unmapped path: files opened while an Unmapped stands get no mapping, as in a
// network folder; mappings are allowed again when it goes, whatever way the test leaves.
#include "xbase/fileio.h"

namespace xbasetest {

struct Unmapped {
  explicit Unmapped(bool network) {
    if (network) xbase::io::allowMappings(false);
  }
  ~Unmapped() { xbase::io::allowMappings(true); }
  Unmapped(const Unmapped&) = delete;
  Unmapped& operator=(const Unmapped&) = delete;
};

}  // namespace xbasetest
