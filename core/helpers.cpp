#include "core/helpers.h"

#include <QString>
#include <QVariant>
#include <ctime>

#include "core/company_files.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::core {

void SEARCH(xbase::Table& table, std::string_view value) {
  const int order = table.order();
  if (order == 0) return;
  const auto tags = table.tags();
  const std::size_t keyLength = static_cast<std::size_t>(tags.at(order - 1).keyLength);
  if (value.size() > keyLength) value = value.substr(0, keyLength);
  table.seek(value, xbase::SeekMode::Soft);
}

void REGISTROS(TPUBLICA& Pub, QObject* VENTANA) {
  Pub.OSruno = VENTANA ? VENTANA->findChild<QObject*>("20") : nullptr;
  Pub.OSrtot = VENTANA ? VENTANA->findChild<QObject*>("21") : nullptr;
}

void REGISTROSshow(const TPUBLICA& Pub, const xbase::Table& table) {
  REGISTROSshow(Pub, table.eof() ? 0 : table.recno(), table.recordCount());
}

void REGISTROSshow(const TPUBLICA& Pub, std::uint32_t recno, std::uint32_t count) {
  if (Pub.OSruno) Pub.OSruno->setProperty("text", QString::number(recno));
  if (Pub.OSrtot) Pub.OSrtot->setProperty("text", QString::number(count));
}

void SELLAREG(xbase::Table& table, const TPUBLICA& Pub) {
  SELLAREG(table, recordStamp(Pub));
}

RecordStamp recordStamp(const TPUBLICA& Pub) {
  RecordStamp s;
  s.user = Pub.CodUsu.substr(0, 2);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The day and the time of one reading of the clock.
  s.day = *xbase::Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  std::strftime(s.time, sizeof s.time, "%H:%M:%S", &local);
  return s;
}

void SELLAREG(xbase::Table& table, const RecordStamp& stamp) {
  table.putString(kStampFields[0], stamp.user);
  table.putDate(kStampFields[1], stamp.day);
  table.putString(kStampFields[2], stamp.time);
}

void FECHALET(TPUBLICA& Pub) {
  const xbase::Date& d = Pub.FHEHA;
  if (d.isBlank()) {
    Pub.HEHA.clear();
    Pub.HEHA1.clear();
    return;
  }
  const std::string month = platform::MonthName(d.month());
  const std::string day = twoDigits(d.day());
  const std::string year = platform::PadL(std::to_string(d.year()), 4, '0');
  Pub.HEHA = month.substr(0, 3) + "." + day + "/" + year;
  Pub.HEHA1 = month + " " + day + " del " + year;
}

void HTERINI(TINICIA& Bas) {
  Bas.GTcodi = 0;
  Bas.GTtipo = "31. Nit";
  Bas.GTregi = W("C. Régimen Común");
  Bas.GTdigi = " ";
  Bas.GTape1 = Bas.GTape2 = Bas.GTnom1 = Bas.GTnom2 = std::string(15, ' ');
  Bas.GTdire = Bas.GTsigl = Bas.GTnomb = std::string(40, ' ');
  Bas.GTtele = std::string(20, ' ');
  Bas.GTfaxt = std::string(12, ' ');
  Bas.GTmail = std::string(50, ' ');
  Bas.ATciud = Bas.GTciud = std::string(5, ' ');
  Bas.ATgrup = Bas.GTgrup = std::string(3, ' ');
  Bas.STciud = Bas.STgrup = std::string(30, ' ');
  for (int p = 1; p <= 13; ++p) {
    Bas.Slines(p) = " ";
    Bas.S(p, 's').reset();
  }
  Bas.Stot = " ";
}

void HMAEINI(TINICIA& Bas) {
  Bas.VerSdo = Bas.SUMSD = Bas.SUMDB = Bas.SUMCR = Money();
  for (int p = 1; p <= 13; ++p)
    for (char letter : {'s', 'd', 'c', 'f'}) Bas.S(p, letter).reset();
}

std::array<PeriodBalance, 13> rollForward(const xbase::Table& row) {
  std::array<PeriodBalance, 13> out;
  Money opening = row.getMoney("HMSALDOS");
  for (int p = 1; p <= 13; ++p) {
    PeriodBalance& b = out[p - 1];
    b.opening = opening;
    b.debits = row.getMoney("HMDEBI" + twoDigits(p));
    b.credits = row.getMoney("HMCRED" + twoDigits(p));
    b.closing = b.opening + b.debits - b.credits;
    opening = b.closing;
  }
  return out;
}

void SALDOANU(TINICIA& Bas, const xbase::Table& HMAE) {
  const auto periods = rollForward(HMAE);
  for (int p = 1; p <= 13; ++p) {
    const PeriodBalance& b = periods[p - 1];
    Bas.S(p, 's') = b.opening;
    Bas.S(p, 'd') = b.debits;
    Bas.S(p, 'c') = b.credits;
    Bas.S(p, 'f') = b.closing;
  }
}

void VERSDO(TINICIA& Bas, const xbase::Table& HMAE,
            const std::function<void(QObject* label, Money value)>& show) {
  SALDOANU(Bas, HMAE);
  for (int p = 1; p <= 13; ++p)
    for (char letter : {'s', 'd', 'c', 'f'})
      if (QObject* label = Bas.OS(p, letter)) show(label, *Bas.S(p, letter));
}

void SALDOBAL(TINICIA& Bas, const TPUBLICA& Pub, const xbase::Table& HBAL) {
  Bas.SalDeb = Bas.SalCre = Bas.MovDeb = Bas.MovCre = Bas.NueDeb = Bas.NueCre = Money();
  int period = 0;
  for (int p = 1; p <= 13; ++p)
    if (Pub.Mes == periodCode(p)) period = p;
  if (period == 0) return;
  const PeriodBalance b = rollForward(HBAL)[period - 1];
  if (b.opening > Money())
    Bas.SalDeb = b.opening;
  else
    Bas.SalCre = b.opening.abs();
  Bas.MovDeb = b.debits;
  Bas.MovCre = b.credits;
  if (b.closing > Money())
    Bas.NueDeb = b.closing;
  else
    Bas.NueCre = b.closing.abs();
}

}  // namespace qor::core
