#include "core/session.h"

#include "core/password.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::core {

namespace {

void defaults(Session& s, xbase::Date today) {
  TPUBLICA& Pub = s.Pub;
  s.Bas.Bases();
  s.APAGS.clear();
  Pub.Salir = false;
  Pub.Meses = {"Enero",  "Febrero",    "Marzo",   "Abril",     "Mayo",      "Junio", "Julio",
               "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre", "Cierre"};
  Pub.MesNom = Pub.Meses.at(today.month() - 1);
  Pub.AnoNom = platform::Str(std::int64_t{today.year()}, 5);
  Pub.regis = 1;
  Pub.VCamb = "Cambiar";
  Pub.Gfec = today;
  loadPasswordAddends(Pub);
}

}  // namespace

std::optional<ConfigError> startSession(Session& session, xbase::Date today) {
  session.env = RunTime{};
  if (auto error = session.Pub.Rutas()) return error;
  defaults(session, today);
  return std::nullopt;
}

void startSession(Session& session, std::string_view HRUTA, xbase::Date today) {
  session.env = RunTime{};
  session.Pub.Rutas(HRUTA);
  defaults(session, today);
}

}  // namespace qor::core
