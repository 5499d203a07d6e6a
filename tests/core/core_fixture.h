#pragma once
// A temporary drive root laid out by the installer, and the session over it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/session.h"
#include "core/shipped.h"
#include "core/text.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/xtext.h"
#include "support/support.h"
#include "xbase/fileio.h"
#include "xbase/table.h"

namespace qortest {

// Points the drive root at a fresh folder (and away from the user's settings file).
class DriveRoot {
 public:
  DriveRoot() {
    qor::platform::setSettingsFileForTesting((dir_.path() / "no-settings.ini").string());
    ::setenv("QORDENAN_ROOT", dir_.path().c_str(), 1);
  }
  ~DriveRoot() {
    ::unsetenv("QORDENAN_ROOT");
    qor::platform::setSettingsFileForTesting("");
  }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

inline std::filesystem::path dataDir() {
  return std::filesystem::path(QOR_SOURCE_DIR) / "data";
}

// The installer's data root (without the demonstration company) and a started session.
class InstalledRoot : public DriveRoot {
 public:
  explicit InstalledRoot(bool demo = false) {
    qor::core::InstallOptions o;
    o.dataDir = dataDir();
    o.adminAlias = "ADMIN";
    o.adminPassword = "clave1";
    o.demo = demo;
    result = qor::core::installDataRoot(o);
    if (!result.ok) ADD_FAILURE() << result.message;
    if (auto error = qor::core::startSession(session))
      ADD_FAILURE() << qor::platform::cp1252ToUtf8(error->message);
    session.Pub.CodUsu = "000";
  }
  qor::core::InstallResult result;
  qor::core::Session session;
};

// The table rewritten as an older installation left it: the same rows and tags, without `field`.
inline void withoutField(const std::filesystem::path& dbf, const std::string& field) {
  xbase::OpenOptions exclusive;
  exclusive.mode = xbase::OpenMode::Exclusive;
  xbase::Structure fields;
  std::vector<xbase::TagDef> tags;
  {
    auto t = xbase::Table::openOrThrow(dbf, exclusive);
    for (const auto& f : t->structure())
      if (f.name != field) fields.push_back(f);
    for (const auto& tag : t->tags()) tags.push_back(tag.def);
  }
  const std::filesystem::path old = dbf.parent_path() / "OLDFORM.DBF";
  xbase::Table::create(old, fields, tags);
  {
    auto t = xbase::Table::openOrThrow(old, exclusive);
    t->appendFrom(dbf);
    t->commit();
  }
  std::filesystem::rename(xbase::io::companion(old, ".CDX"), xbase::io::companion(dbf, ".CDX"));
  std::filesystem::rename(old, dbf);
}

}  // namespace qortest
