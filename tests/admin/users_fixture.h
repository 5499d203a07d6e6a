#pragma once
// The installer's data root with its demonstration company, and users made by the users
// catalogue's own save.
#include <gtest/gtest.h>

#include <string>

#include "admin/users.h"
#include "catalogs/fixture.h"
#include "core/auth.h"
#include "platform/xtext.h"
#include "support/qt_app.h"

namespace admintest {

using cattest::u;

class UsersRoot : public cattest::CatalogRoot {
 public:
  UsersRoot() { qortest::qtApp(); }

  qor::admin::UserForm form(const std::string& code, const std::string& alias,
                            const std::string& password, const std::string& name = "USUARIO") {
    qor::admin::UserForm f;
    f.code = qor::platform::PadR(code, 2);
    f.alias = qor::platform::PadR(alias, 15);
    f.password = qor::platform::PadR(password, 6);
    f.name = qor::platform::PadR(name, 40);
    return f;
  }
  // A user made through GRAUSU.
  void addUser(const std::string& code, const std::string& alias, const std::string& password) {
    auto HUSU = open(Pub().HUSU);
    EXPECT_EQ(qor::admin::GRAUSU(*HUSU, Pub(), form(code, alias, password), msgs).outcome,
              qor::catalogs::Outcome::Written);
  }
  // The rights AUTO gives `user` on the entry `code` ("A" or not, entry first).
  std::string rights(const std::string& user, const std::string& code) {
    const std::string was = Pub().CodUsu;
    Pub().CodUsu = user;
    Pub().CtrMenu = code;
    auto HUSB = qor::core::AUTO(Pub(), msgs);
    Pub().CodUsu = was;
    return Pub().Entra + Pub().EnCrea + Pub().EnModi + Pub().EnBorr + Pub().EnImpr + Pub().EnCamb;
  }
};

}  // namespace admintest
