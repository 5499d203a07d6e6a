#include "core/tinicia.h"

#include <stdexcept>

#include "core/fields.h"
#include "core/text.h"

namespace qor::core {

namespace {

using namespace fields;

// HMSALDOS and the debit/credit family of the 13 periods, then the two adjustment fields:
// the chart of accounts and the cost centres share this tail under the same names.
void totals(Structure& s) {
  s.push_back(N("HMSALDOS", 15, 2));
  for (int p = 1; p <= 13; ++p) {
    s.push_back(N("HMDEBI" + twoDigits(p), 15, 2));
    s.push_back(N("HMCRED" + twoDigits(p), 15, 2));
  }
  s.push_back(C("HMAJUST1", 15));
  s.push_back(C("HMAJUST2", 15));
}

Structure movement() {
  return {C("HOCODIGO", 25), C("HOCLASES", 2),  C("HOCTO", 6),       C("HOC1", 1),
          C("HOC2", 4),      C("HOC3", 10),     C("HOC31", 2),       C("HOC32", 10),
          C("HOC33", 2),     N("HORTE", 15, 2), N("HODEBIT", 15, 2), N("HOCREDI", 15, 2),
          C("HOC4", 50),     C("HORTEP", 5),    D("HOFECHA"),        C("HOCOMPR", 4),
          C("HOGRAVA", 1),   C("HOSEGCTO", 1),  N("HOREGI", 7, 2),   D("HOFECH2")};
}

// HC07 to HC10: nine or ten document-number fields, the fifth 15 characters long.
Structure documentNumbers(int first, int count) {
  Structure s;
  for (int i = 0; i < count; ++i) s.push_back(C("HCDC" + twoDigits(first + i), i == 4 ? 15 : 12));
  addAudit(s);
  return s;
}

Structure bank() {
  Structure s = {C("HOCODIGO", 25),   C("HOC1", 1),        C("HOC2", 4),        C("HOC3", 10),
                 N("HODEBIT", 15, 2), N("HOCREDI", 15, 2), N("HBDEBIT", 15, 2), N("HBCREDI", 15, 2),
                 C("HOC4", 50),       N("HOREGIS", 5),     N("HBREGIS", 5),     C("HOTIPO", 1),
                 C("HOANOME", 4),     N("HOREGI", 5)};
  addAudit(s);
  return s;
}

}  // namespace

TINICIA::TINICIA()
    : GTtipo("31. Nit"),
      Ttipo{W("11. Registro Civil de Nacimiento"),
            W("12. Tarjeta de Identidad"),
            W("13. Cédula de Ciudadania"),
            W("21. Tarjeta de Extranjeria"),
            W("22. Cédula de Extranjeria"),
            W("31. Nit"),
            W("41. Pasaporte"),
            W("99. Código Interno")},
      Tregi{W("G. Gran Contribuyente"), W("R. Régimen Especial"), W("C. Régimen Común"),
            W("S. Régimen Simplificad"), W("O. Otros")} {}

TINICIA& TINICIA::Bases() {
  Structuras();
  return *this;
}

void TINICIA::Structuras() {
  HM = {C("HMCODIGO", 25), C("HMCUENTA", 35), C("HMCLASES", 2), C("HMN", 1), C("HMX", 1),
        C("HMB", 1),       C("HMD", 1),       C("HMI", 1),      C("HMC", 1)};
  totals(HM);
  addAudit(HM);

  HS = {C("HSCODIGO", 29), C("HSCUENTA", 35), C("HSCLASES", 4),
        C("HSN", 1),       C("HSX", 1),       C("HSB", 1)};
  totals(HS);
  addAudit(HS);

  HT = {
      C("HTCODIGO", 15), C("HTDIGITO", 1),  C("HTNOMBR1", 15), C("HTNOMBR2", 15), C("HTNOMBR3", 15),
      C("HTNOMBR4", 15), C("HTNOMBRE", 40), C("HTSIGLAC", 40), C("HTCLASES", 2),  C("HTTELEFO", 20),
      C("HTFAXTEL", 12), C("HTCORREO", 50), C("HTDIRECC", 50), C("HTCIUDAD", 5),  C("HTGRUPOS", 3),
      C("HTIDENTI", 15), C("HTREGIME", 1),  L("HTAUTORE"),     D("HTFECHA"),      C("HTDOCU", 15),
      N("HTCONTA", 5),   N("HTINVEN", 5),   N("HTNOMIN", 5),   N("HTACTIV", 5),   N("HTPROPI", 5)};
  for (int p = 1; p <= 13; ++p) HT.push_back(N("HTNUM" + twoDigits(p), 5));
  HT.push_back(C("HTSDOIN", 1));
  HT.push_back(C("HTCTRSDO", 1));
  addAudit(HT);

  TEMP = movement();
  HO = movement();
  addAudit(HO);
  HI = HO;

  HC = {C("HCCODIGO", 2),   C("HCMODULO", 2),  C("HCCONTRO", 5), C("HCNOMBRE", 40),
        C("HCCONCEP", 195), L("HCCONSEC"),     L("HCVERIFI"),    L("HCPREFIJ"),
        C("HCNUMCON", 12),  C("HCDCOULT", 12), D("HCDCOFEC")};
  for (int p = 1; p <= 13; ++p) {
    HC.push_back(N("HCDEBI" + twoDigits(p), 15, 2));
    HC.push_back(N("HCCRED" + twoDigits(p), 15, 2));
  }
  for (int p = 1; p <= 13; ++p) HC.push_back(N("HCREGI" + twoDigits(p), 8, 2));
  addAudit(HC);

  HC01 = {C("HCDCTO", 12), C("HNIT", 15), D("HFEC"), C("HCONRO", 1)};
  for (const char* f :
       {"HCSUBTOT", "HCDESCTO", "HCVALIVA", "HCRETFTE", "HCRETIVA", "HCRETICA", "HCTOTALE",
        "HCABONOS", "HCNOTACR", "HCNOTADB", "HASUBTOT", "HADESCTO", "HAVALIVA", "HARETFTE",
        "HARETIVA", "HARETICA", "HATOTALE", "HAABONOS", "HANOTACR", "HANOTADB"})
    HC01.push_back(N(f, 15, 2));
  addAudit(HC01);

  HC02 = {C("HCDCTO", 12)};
  addAudit(HC02);
  HC03 = HC04 = HC05 = HC06 = HC02;
  HC07 = documentNumbers(7, 9);
  HC08 = documentNumbers(16, 10);
  HC09 = documentNumbers(26, 10);
  HC10 = documentNumbers(36, 10);

  HD = {C("HDCODIG", 10), C("HDNOMBR", 40), N("HDTIPCO", 1), C("HDCUENT", 10),
        C("HDTERCE", 15), C("HDCOSTO", 4),  N("HDREGIS", 5)};
  addAudit(HD);

  HE.clear();
  for (const char* family : {"HCMES", "HIMES", "HNMES", "HPMES", "HAMES"})
    for (int m = 1; m <= 12; ++m) HE.push_back(L(family + twoDigits(m)));
  addAudit(HE);

  HH = {C("HGHCOD1", 15), C("HGHCONT", 1)};
  for (const char* f :
       {"HGHDIAF", "HGHDIAC", "HGHMESF", "HGHMESC", "HGHANOF", "HGHANOC", "HGHVALF", "HGHVALC",
        "HGHORDF", "HGHORDC", "HGHSUF1", "HGHSUC1", "HGHSUF2", "HGHSUC2"})
    HH.push_back(N(f, 4));
  HH.push_back(N("HGREGIS", 5));
  addAudit(HH);

  HV = {C("HMES", 2), N("HDEBITO", 15, 2), N("HCREDIT", 15, 2)};

  HA = bank();
  HB = bank();
}

std::vector<std::pair<std::string, const Structure*>> TINICIA::structures() const {
  return {{"HM", &HM},     {"HS", &HS},     {"HT", &HT},     {"HO", &HO},     {"HI", &HI},
          {"TEMP", &TEMP}, {"HC", &HC},     {"HC01", &HC01}, {"HC02", &HC02}, {"HC03", &HC03},
          {"HC04", &HC04}, {"HC05", &HC05}, {"HC06", &HC06}, {"HC07", &HC07}, {"HC08", &HC08},
          {"HC09", &HC09}, {"HC10", &HC10}, {"HD", &HD},     {"HE", &HE},     {"HH", &HH},
          {"HV", &HV},     {"HA", &HA},     {"HB", &HB}};
}

namespace {

int letterIndex(char letter) {
  switch (letter) {
    case 's':
      return 0;
    case 'd':
      return 1;
    case 'c':
      return 2;
    case 'f':
      return 3;
  }
  throw std::out_of_range("balance letter");
}

void checkPeriod(int period) {
  if (period < 1 || period > 13) throw std::out_of_range("period");
}

}  // namespace

TINICIA::Value& TINICIA::S(int period, char letter) {
  static constexpr Value TINICIA::*members[13][4] = {
      {&TINICIA::Senes, &TINICIA::Sened, &TINICIA::Senec, &TINICIA::Senef},
      {&TINICIA::Sfebs, &TINICIA::Sfebd, &TINICIA::Sfebc, &TINICIA::Sfebf},
      {&TINICIA::Smars, &TINICIA::Smard, &TINICIA::Smarc, &TINICIA::Smarf},
      {&TINICIA::Sabrs, &TINICIA::Sabrd, &TINICIA::Sabrc, &TINICIA::Sabrf},
      {&TINICIA::Smays, &TINICIA::Smayd, &TINICIA::Smayc, &TINICIA::Smayf},
      {&TINICIA::Sjuns, &TINICIA::Sjund, &TINICIA::Sjunc, &TINICIA::Sjunf},
      {&TINICIA::Sjuls, &TINICIA::Sjuld, &TINICIA::Sjulc, &TINICIA::Sjulf},
      {&TINICIA::Sagos, &TINICIA::Sagod, &TINICIA::Sagoc, &TINICIA::Sagof},
      {&TINICIA::Sseps, &TINICIA::Ssepd, &TINICIA::Ssepc, &TINICIA::Ssepf},
      {&TINICIA::Socts, &TINICIA::Soctd, &TINICIA::Soctc, &TINICIA::Soctf},
      {&TINICIA::Snovs, &TINICIA::Snovd, &TINICIA::Snovc, &TINICIA::Snovf},
      {&TINICIA::Sdics, &TINICIA::Sdicd, &TINICIA::Sdicc, &TINICIA::Sdicf},
      {&TINICIA::Scies, &TINICIA::Scied, &TINICIA::Sciec, &TINICIA::Scief}};
  checkPeriod(period);
  return this->*members[period - 1][letterIndex(letter)];
}

const TINICIA::Value& TINICIA::S(int period, char letter) const {
  return const_cast<TINICIA*>(this)->S(period, letter);
}

QObject*& TINICIA::OS(int period, char letter) {
  static constexpr QObject* TINICIA::*members[13][4] = {
      {&TINICIA::OSenes, &TINICIA::OSened, &TINICIA::OSenec, &TINICIA::OSenef},
      {&TINICIA::OSfebs, &TINICIA::OSfebd, &TINICIA::OSfebc, &TINICIA::OSfebf},
      {&TINICIA::OSmars, &TINICIA::OSmard, &TINICIA::OSmarc, &TINICIA::OSmarf},
      {&TINICIA::OSabrs, &TINICIA::OSabrd, &TINICIA::OSabrc, &TINICIA::OSabrf},
      {&TINICIA::OSmays, &TINICIA::OSmayd, &TINICIA::OSmayc, &TINICIA::OSmayf},
      {&TINICIA::OSjuns, &TINICIA::OSjund, &TINICIA::OSjunc, &TINICIA::OSjunf},
      {&TINICIA::OSjuls, &TINICIA::OSjuld, &TINICIA::OSjulc, &TINICIA::OSjulf},
      {&TINICIA::OSagos, &TINICIA::OSagod, &TINICIA::OSagoc, &TINICIA::OSagof},
      {&TINICIA::OSseps, &TINICIA::OSsepd, &TINICIA::OSsepc, &TINICIA::OSsepf},
      {&TINICIA::OSocts, &TINICIA::OSoctd, &TINICIA::OSoctc, &TINICIA::OSoctf},
      {&TINICIA::OSnovs, &TINICIA::OSnovd, &TINICIA::OSnovc, &TINICIA::OSnovf},
      {&TINICIA::OSdics, &TINICIA::OSdicd, &TINICIA::OSdicc, &TINICIA::OSdicf},
      {&TINICIA::OScies, &TINICIA::OScied, &TINICIA::OSciec, &TINICIA::OScief}};
  checkPeriod(period);
  return this->*members[period - 1][letterIndex(letter)];
}

std::string& TINICIA::Slines(int period) {
  static constexpr std::string TINICIA::*members[13] = {
      &TINICIA::Sene, &TINICIA::Sfeb, &TINICIA::Smar, &TINICIA::Sabr, &TINICIA::Smay,
      &TINICIA::Sjun, &TINICIA::Sjul, &TINICIA::Sago, &TINICIA::Ssep, &TINICIA::Soct,
      &TINICIA::Snov, &TINICIA::Sdic, &TINICIA::Scie};
  checkPeriod(period);
  return this->*members[period - 1];
}

}  // namespace qor::core
