#pragma once
// A data root laid out by the installer (with its demonstration company "01" of this year, whose
// payment-concept table is the working one), the catalogues' tables over it, and other
// stations as child processes that hold locks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include <memory>
#include <string>

#include "catalogs/catalog.h"
#include "core/company_files.h"
#include "core/core_fixture.h"
#include "core/text.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "ui/messages.h"
#include "xbase/table.h"

namespace cattest {

using qor::ui::ScriptedMessages;

inline QString u(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// What a write says when another station holds its row or table.
inline QString busyText() {
  return u("El registro está en uso por otra estación.\r\nIntente de nuevo.");
}

class CatalogRoot : public qortest::InstalledRoot {
 public:
  CatalogRoot() : qortest::InstalledRoot(true) {
    auto& Pub = session.Pub;
    Pub.CodEmp = "01";
    Pub.MesNom = "Enero";
    Pub.AnoNom = std::to_string(xbase::Date::today().year());
    if (!qor::core::buildPeriodPaths(Pub)) ADD_FAILURE() << "no period paths";
  }
  std::unique_ptr<xbase::Table> open(const std::string& path) {
    auto t = xbase::Table::openOrThrow(qor::platform::resolve(path, ".DBF"));
    t->setOrder(1);
    return t;
  }
  std::unique_ptr<xbase::Table> open(const qor::catalogs::Catalog& c) {
    return open(c.path(session.Pub));
  }
  qor::core::TPUBLICA& Pub() { return session.Pub; }
  ScriptedMessages msgs;
};

// Another station: a child process that opens the table, takes a lock (the record `recno`, or
// the whole table for 0) and holds it until the object dies.
class Station {
 public:
  Station(const std::string& path, std::uint32_t recno) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      int rc = 1;
      try {
        auto t = xbase::Table::openOrThrow(qor::platform::resolve(path, ".DBF"));
        const bool locked = recno ? t->lockRecord(recno) : t->lockFile();
        const char c = locked ? 'y' : 'n';
        if (::write(ready[1], &c, 1) == 1) {
          char r;
          if (::read(release[0], &r, 1) >= 0) rc = 0;
        }
      } catch (...) {
      }
      ::_exit(rc);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char c = 'n';
    if (::read(ready[0], &c, 1) != 1) c = 'n';
    ::close(ready[0]);
    locked_ = c == 'y';
  }
  ~Station() {
    ::close(release_);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

}  // namespace cattest
