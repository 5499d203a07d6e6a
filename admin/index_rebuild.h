#pragma once
// The rebuild of every structural index of the working company and year and of the system
// tables, with the rewrite of the year's thirteen movement tables to the current movement
// structure. Logic only: the dialog is in index_rebuild_window.h.
//
// Each table gets back the tags company creation (or the installer) gives it, in the same
// order, so that orders chosen by name or by number mean the same after a rebuild. Every
// table is opened exclusively, without its index, before anything of it changes; one that
// cannot be had is told and left as it was.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/tinicia.h"
#include "core/tpublica.h"
#include "xbase/table.h"

namespace qor::admin {

struct IndexStep {
  std::filesystem::path dbf;
  std::string text;  // the progress text (UTF-8); empty keeps the one shown before
  std::vector<xbase::TagDef> tags;
  bool movement = false;  // one of the thirteen movement tables
  bool pack = false;      // the users table: deleted users are removed first
};

// The 38 steps in order.
std::vector<IndexStep> indexSteps(const core::TPUBLICA& Pub, const core::TINICIA& Bas);

enum class StepStatus { Done, Held, Failed };

// Erases the table's CDX and builds its tags in one pass (packing first when asked).
StepStatus rebuildIndex(const IndexStep& step);

// Rewrites a movement table to `structure`: its live rows go, field by field by name, into
// TEMPOMOV beside it, with HOREGI set to their new record numbers; the old table is kept as
// COPIAMOV, and TEMPOMOV is renamed over it only when complete. The new table has no index
// yet (rebuildIndex follows).
StepStatus rewriteMovement(const std::filesystem::path& dbf, const xbase::Structure& structure);

struct IndexRebuildEvents {
  std::function<void(const std::string& text)> text;         // a step's progress text
  std::function<void()> advance;                             // one step done
  std::function<void(const std::filesystem::path&)> failed;  // shown as Pub:MERROR
};

// AVANCEM: the rewrite of the movement tables and the 38 steps. Returns the steps done.
int rebuildIndexes(const core::TPUBLICA& Pub, const core::TINICIA& Bas,
                   const IndexRebuildEvents& events);

}  // namespace qor::admin
