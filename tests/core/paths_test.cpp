#include <gtest/gtest.h>

#include "core/company_files.h"
#include "core/session.h"
#include "core/tpublica.h"

using namespace qor::core;

namespace {

TPUBLICA periodOf(std::string_view rut, std::string code, std::string mesNom, std::string anoNom) {
  TPUBLICA Pub;
  Pub.Rutas(rut);
  Pub.CodEmp = std::move(code);
  Pub.MesNom = std::move(mesNom);
  Pub.AnoNom = std::move(anoNom);
  return Pub;
}

}  // namespace

TEST(Rutas, RootPrefixIsTrimmedAndABlankOneStartsAtTheDriveRoot) {
  TPUBLICA Pub;
  Pub.Rutas("  C:   ");
  EXPECT_EQ(Pub.Rut, "C:");
  EXPECT_EQ(Pub.DirArcEmp, "C:\\QORDENAn\\QOR");
  EXPECT_EQ(Pub.HEMP, "C:\\QORDENAn\\SYS\\DBF\\QOREMPR");
  EXPECT_EQ(Pub.HPUC, "C:\\QORDENAn\\SYS\\PUC\\QORPUC01");
  // The work and report folders never carry the prefix.
  EXPECT_EQ(Pub.DirTem, "\\QORDENAn\\TEMPORAL");
  EXPECT_EQ(Pub.DirRep, "\\QORDENAn\\REPORTES");
  EXPECT_EQ(Pub.HCFG, "\\QORDENAn\\TEMPORAL\\ARC\\HCONFIG");

  Pub.Rutas("          ");
  EXPECT_EQ(Pub.Rut, "");
  EXPECT_EQ(Pub.HUSU, "\\QORDENAn\\SYS\\DBF\\QORUSUA");
  EXPECT_EQ(Pub.HUSB, "\\QORDENAn\\SYS\\DBF\\QORUSUB");
  EXPECT_EQ(Pub.MERROR, "Archivo bloqueado por otro USUARIO");
  EXPECT_EQ(Pub.Logo, "logo1024");
}

TEST(Genera, BuildsEveryCompanyYearAndPeriodPath) {
  TPUBLICA Pub = periodOf("C:", "01", "Marzo", " 2007");
  ASSERT_TRUE(buildPeriodPaths(Pub));
  EXPECT_EQ(Pub.Mes, "03");
  EXPECT_EQ(Pub.Ano, "07");
  EXPECT_EQ(Pub.AnoA, "2006");
  EXPECT_EQ(Pub.Perio, "0703");
  EXPECT_EQ(Pub.HMOV, "C:\\QORDENAn\\QOR01\\HO010703");
  EXPECT_EQ(Pub.HMAE, "C:\\QORDENAn\\QOR01\\HM0107");
  EXPECT_EQ(Pub.HCLA, "C:\\QORDENAn\\QOR01\\HA010703");
  EXPECT_EQ(Pub.HCLC, "C:\\QORDENAn\\QOR01\\HB010703");
  EXPECT_EQ(Pub.HCP1, "C:\\QORDENAn\\QOR01\\HC010701");
  EXPECT_EQ(Pub.HCP9, "C:\\QORDENAn\\QOR01\\HC010709");
  EXPECT_EQ(Pub.HCP0, "C:\\QORDENAn\\QOR01\\HC010710");
  EXPECT_EQ(Pub.HCPD, "C:\\QORDENAn\\QOR01\\HC0107");
  EXPECT_EQ(Pub.HCII, "C:\\QORDENAn\\QOR01\\HE0107");
  EXPECT_EQ(Pub.HPAG, "C:\\QORDENAn\\QOR01\\HD0107");
  EXPECT_EQ(Pub.HTEM, "\\QORDENAn\\TEMPORAL\\HTEMPMOV");

  TPUBLICA closing = periodOf("", "01", "Cierre", "2007");
  ASSERT_TRUE(buildPeriodPaths(closing));
  EXPECT_EQ(closing.Mes, "13");
  EXPECT_EQ(closing.HMOV, "\\QORDENAn\\QOR01\\HO010713");

  // Two-digit years in every name: 1907 and 2007 give the same files.
  TPUBLICA old = periodOf("C:", "01", "Marzo", "1907");
  ASSERT_TRUE(buildPeriodPaths(old));
  EXPECT_EQ(old.HMOV, Pub.HMOV);
}

TEST(Genera, RefusesWhatCannotNameAFile) {
  for (const char* code : {"0", "..", "0/", "ab", "A\\", "011"}) {
    TPUBLICA Pub = periodOf("", code, "Marzo", "2007");
    EXPECT_FALSE(buildPeriodPaths(Pub)) << code;
    EXPECT_TRUE(Pub.HMOV.empty()) << code;
  }
  for (const char* year : {"", "07", "20x7"}) {
    TPUBLICA Pub = periodOf("", "01", "Marzo", year);
    EXPECT_FALSE(buildPeriodPaths(Pub)) << year;
  }
  TPUBLICA Pub = periodOf("", "01", "Mzo", "2007");  // only the first three letters count
  EXPECT_FALSE(buildPeriodPaths(Pub));
}

TEST(StartUp, DefaultsBeforeTheFirstPeriodIsChosen) {
  Session s;
  startSession(s, "", *xbase::Date::fromYmd(2007, 3, 5));
  ASSERT_EQ(s.Pub.Meses.size(), 13u);
  EXPECT_EQ(s.Pub.Meses.back(), "Cierre");
  EXPECT_EQ(s.Pub.MesNom, "Marzo");
  EXPECT_EQ(s.Pub.AnoNom, " 2007");
  EXPECT_EQ(s.Pub.Gfec, *xbase::Date::fromYmd(2007, 3, 5));
  EXPECT_EQ(s.Pub.CtrMenu, "1.");
  EXPECT_EQ(s.Pub.VCamb, "Cambiar");
  EXPECT_EQ(s.Pub.regis, 1u);
  EXPECT_FALSE(s.Pub.Salir);
  EXPECT_EQ(s.Bas.HM.size(), 41u);
  EXPECT_EQ(s.Bas.GTtipo, "31. Nit");
  EXPECT_EQ(s.Bas.Tregi.size(), 5u);
  // The leading blank of the year goes before it names a file.
  s.Pub.CodEmp = "01";
  ASSERT_TRUE(buildPeriodPaths(s.Pub));
  EXPECT_EQ(s.Pub.HMAE, "\\QORDENAn\\QOR01\\HM0107");
}

TEST(Mensajes, TextsAreTheSystemsOwnInWindows1252) {
  TPUBLICA Pub;
  Pub.Mensajes();
  EXPECT_EQ(Pub.MINFOR, "\xA1 A T E N C I O N !");
  const std::string crlf = "\r\n";
  EXPECT_EQ(Pub.MENTRA, "NO TIENE AUTORIZACI\xD3N PARA INGRESAR AL MODULO" + crlf + crlf +
                            ".......consulte al ADMINISTRADOR del Sistema." + crlf + crlf +
                            std::string(70, ' ') + "QORDENAn \xAE");
  EXPECT_EQ(Pub.MENTRB.substr(0, 45), "NO TIENE AUTORIZACI\xD3N PARA EJECUTAR LA RUTINA");
  EXPECT_EQ(Pub.Vsali, "Salir ");
  EXPECT_EQ(Pub.Vmodi, "Modificar Datos ");
  EXPECT_EQ(Pub.Vcomb,
            "C\xF3"
            "digo");
  Pub.Colores();
  EXPECT_EQ(Pub.CGETS, 249u | (237u << 8) | (155u << 16));
}
