#pragma once
// The rebuild of the running totals from the movements: every monthly total and line counter
// of the chart of accounts, the cost centres, the voucher types and the third parties set back
// to zero and recounted from the year's thirteen movement tables, each line counted by the
// same code posting uses (core/line_rows.h); the usage counts of cities and groups
// recounted from the third parties. Everything is worked out in memory before anything is
// written, so a table that cannot be opened or a total that would not fit changes nothing.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/session.h"

namespace qor::capture {

struct RebuildPaths {
  std::filesystem::path HMAE;                  // chart of accounts
  std::filesystem::path HCTO;                  // cost centres
  std::filesystem::path HCPD;                  // voucher types
  std::filesystem::path HTER;                  // third parties
  std::array<std::filesystem::path, 13> HMOV;  // movements of periods 01 .. 13
  // Cities and groups (shipped tables); the usage recount is skipped when they are not given.
  std::optional<std::filesystem::path> HCIU;
  std::optional<std::filesystem::path> HGRU;
};

// Texts of the run.
inline constexpr const char* kMsgCityError = "ERROR DE CIUDAD";
inline constexpr const char* kMsgGroupError = "ERROR DE GRUPO";

struct RebuildResult {
  bool done = false;
  // When not done: the file that could not be opened (shown as Pub:MERROR titled with it),
  // or the row whose total would not fit (`overflow`).
  std::filesystem::path failedPath;
  std::string overflow;
  // One "ERROR DE CIUDAD" / "ERROR DE GRUPO" per missing code, in the order first met.
  std::vector<std::string> messages;
};

// Opens every table exclusively (the movements read only), recomputes and writes.
// `progress` is told the path of each table as it is done (PROGRESO).
RebuildResult rebuildTotals(const RebuildPaths& paths,
                            const std::function<void(const std::filesystem::path&)>& progress = {});

// The tables of the working company and year (the thirteen movement tables by period), the
// cities and groups included, as files of this machine.
RebuildPaths rebuildPaths(const core::TPUBLICA& Pub);

// The rebuild for the session's company and year. When a table cannot be opened, `message`
// is Pub:MERROR, to be shown titled with `failedPath`.
struct SessionRebuild {
  RebuildResult result;
  std::string message;
};
SessionRebuild rebuildTotals(
    core::Session& session, const std::function<void(const std::filesystem::path&)>& progress = {});

// The voucher type of a stored line: the first two characters of HOCOMPR, which type 01
// writes; lines of the opening-balance window leave it blank and count under type "00".
std::string voucherTypeOfMovement(const std::string& HOCOMPR);

}  // namespace qor::capture
