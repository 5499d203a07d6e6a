// Any bytes given to the registry-file import are applied whole or refused with a reason,
// and what is applied writes out as a file that reads back as the same tree.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  qor::platform::RegistryTree tree;
  if (auto err = tree.applyRegFile(bytes)) {
    if (err->empty() || !tree.toRegFile().ends_with("5.00\r\n\r\n")) std::abort();
    return 0;
  }
  std::string written = tree.toRegFile();
  qor::platform::RegistryTree again;
  if (again.applyRegFile(written) || again.toRegFile() != written) std::abort();
  return 0;
}
