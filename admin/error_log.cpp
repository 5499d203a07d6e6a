#include "admin/error_log.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>
#include <typeinfo>

#include "platform/codepage.h"
#include "platform/xtext.h"
#include "xbase/error.h"

namespace fs = std::filesystem;

namespace qor::admin {

namespace {

std::string cp(const char* utf8) {
  return platform::toCp1252(QString::fromUtf8(utf8));
}

std::string padLeft(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string typeName(const std::type_info& t) {
  int status = 0;
  char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && d ? d : t.name();
  std::free(d);
  return out;
}

// An existing entry of `folder` whose name differs from `name` only in case.
std::optional<fs::path> findAnyCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  if (fs::exists(folder / name, ec)) return folder / name;
  const QString wanted = QString::fromStdString(name);
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (QString::fromStdString(e.path().filename().string()).compare(wanted, Qt::CaseInsensitive) ==
        0)
      return e.path();
  }
  return std::nullopt;
}

}  // namespace

ErrorRecord errorRecord(std::exception_ptr error) {
  ErrorRecord r;
  if (!error) return r;
  try {
    std::rethrow_exception(error);
  } catch (const xbase::Error& e) {
    const xbase::ErrorInfo& i = e.info();
    r.genCode = i.genCode;
    r.osCode = i.osCode;
    r.subsystem = i.subsystem;
    r.subCode = i.subCode;
    if (!i.description.empty()) r.description = i.description;
    r.fileName = i.fileName;
    r.operation = i.operation;
    r.canRetry = i.canRetry;
    r.canDefault = i.canDefault;
  } catch (const std::exception& e) {
    r.subsystem = typeName(typeid(e));
    r.description = e.what();
  } catch (...) {
  }
  return r;
}

bool isSharingFailure(const ErrorRecord& e) {
  // The engine names a file held by another station EG_SHARED; an open the system refused
  // for sharing or access (Windows codes 32 and 5) arrives here as EAGAIN or EACCES.
  if (e.genCode == xbase::EG_SHARED) return true;
  if (e.genCode == xbase::EG_OPEN && (e.osCode == EAGAIN || e.osCode == EACCES)) return true;
  return e.genCode == xbase::EG_APPENDLOCK;
}

std::string ERRORMESSAGE(const ErrorRecord& e) {
  std::string m;
  if (e.osCode == 0)
    m = e.severity > 1 ? "Error " : "Ciudado ";
  else
    m = "(Error DOS" + std::to_string(e.osCode) + ") ";
  m += e.subsystem ? *e.subsystem : "???";
  m += e.subCode ? "/" + std::to_string(*e.subCode) : "/???";
  if (e.description) m += "  \r\n" + *e.description;
  if (!e.fileName.empty())
    m += ": " + e.fileName;
  else if (!e.operation.empty())
    m += ": " + e.operation;
  return m;
}

std::string DEC2HEX(std::uint64_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), digits[n % 16]);
    n /= 16;
  } while (n);
  return s;
}

std::string TRANSAMPM(const QTime& t) {
  const int h = t.hour();
  const std::string mmss = t.toString(QStringLiteral(":mm:ss")).toStdString();
  if (h < 12) return t.toString(QStringLiteral("hh:mm:ss")).toStdString() + " AM";
  if (h == 12) return "12" + mmss + " PM";
  return padLeft(std::to_string(h - 12), 2) + mmss + " PM";
}

std::string dateText(const QDate& d) {
  return platform::DayName(d.dayOfWeek() % 7 + 1) + padLeft(std::to_string(d.day()), 3) + " de " +
         platform::MonthName(d.month()) + " del" + padLeft(std::to_string(d.year()), 5);
}

std::string dateTimeText(const QDateTime& t) {
  return dateText(t.date()) + ", " + TRANSAMPM(t.time());
}

int Random::next(int n, double secondsToday) {
  if (n < 1) n = 100;
  double seed = std::max(secondsToday, 1.0);
  while (n > seed) seed = seed * 100 + secondsToday + 1;
  double r = std::fmod(state_ * seed, n) + 1;
  state_ = (state_ + seed) / r;
  // Keeps the state a plain number after very long runs.
  if (!std::isfinite(state_) || state_ > 1e12) state_ = 1;
  return std::clamp(static_cast<int>(r), 1, n);
}

std::string NOMBREALEA(Random& random, double secondsToday) {
  int d[6];
  for (int& x : d) x = random.next(999, secondsToday);
  std::string name = DEC2HEX(d[0] + d[2] + d[4]) + DEC2HEX(d[1] + d[3] + d[5]);
  return name.substr(0, 8);
}

// ---- the error-log table

xbase::Structure errorLogStructure() {
  return {{"Usuario", 'C', 15}, {"Privilegio", 'C', 13}, {"Estacion", 'C', 20},
          {"Fecha", 'D', 8},    {"Hora", 'C', 11},       {"Tipo", 'C', 76},
          {"Linea", 'C', 50},   {"Trazo", 'M', 10},      {"Fondo", 'C', 60}};
}

fs::path errorFolder(const fs::path& working) {
  return findAnyCase(working, kErrorFolder).value_or(working / kErrorFolder);
}

fs::path ensureErrorLog(const fs::path& working) {
  const fs::path folder = errorFolder(working);
  fs::create_directories(folder);
  if (auto existing = findAnyCase(folder, std::string(kErrorTable) + ".DBF")) return *existing;
  const fs::path table = folder / (std::string(kErrorTable) + ".DBF");
  try {
    xbase::Table::create(table, errorLogStructure());
  } catch (const xbase::Error&) {
    // Another station created it meanwhile.
    if (!fs::exists(table)) throw;
  }
  return table;
}

void appendErrorRow(const fs::path& file, const ErrorRow& row) {
  auto t = xbase::Table::openOrThrow(file);
  // Other stations hold the append lock only for a moment while they log their own errors.
  bool appended = t->append();
  for (int attempt = 0; !appended && attempt < 100; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    appended = t->append();
  }
  if (!appended)
    throw xbase::Error({.subsystem = "DBFCDX",
                        .genCode = xbase::EG_APPENDLOCK,
                        .description = "Append lock failed",
                        .operation = "APPEND",
                        .fileName = file.string()});
  auto put = [&](const char* field, const std::string& value) {
    const int width = t->structure()[t->fieldIndex(field)].length;
    t->putString(field, value.substr(0, static_cast<std::size_t>(width)));
  };
  put("Usuario", row.Usuario);
  put("Privilegio", row.Privilegio);
  put("Estacion", row.Estacion);
  t->putDate("Fecha", row.Fecha);
  put("Hora", row.Hora);
  std::string tipo = row.Tipo;
  for (std::size_t p; (p = tipo.find("\r\n")) != std::string::npos;) tipo.replace(p, 2, " ");
  put("Tipo", tipo);
  put("Linea", trimmed(row.Linea));
  t->putMemo("Trazo", row.Trazo);
  put("Fondo", row.Fondo);
  t->commit();
  t->unlockAll();
}

bool writeErrorLog(const fs::path& file, const std::string& report) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << report << '\x1A';
  out.close();
  return static_cast<bool>(out);
}

// ---- the report

ReportFacts machineFacts() {
  ReportFacts f;
  f.program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath().toStdString()
                                           : fs::read_symlink("/proc/self/exe").string();
  std::error_code ec;
  f.programSize = fs::file_size(f.program, ec);
  if (ec) f.programSize = 0;
  f.station = platform::toCp1252(QSysInfo::machineHostName());
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    auto value = [&] { return trimmed(line.substr(line.find(':') + 1)); };
    if (f.cpu.empty() && line.starts_with("model name")) f.cpu = value();
    if (f.cpuMhz == 0 && line.starts_with("cpu MHz")) f.cpuMhz = std::atoi(value().c_str());
  }
  struct sysinfo si {};
  if (sysinfo(&si) == 0) f.memoryBytes = std::uint64_t(si.totalram) * si.mem_unit;
  f.compiler = std::string("GCC ") + __VERSION__ + ", Qt " + qVersion();
  const QStringList kernel = QSysInfo::kernelVersion().split(QRegularExpression("[.-]"));
  f.osMajor = kernel.value(0).toInt();
  f.osMinor = kernel.value(1).toInt();
  f.osBuild = kernel.value(2).toInt();
  f.osText = platform::toCp1252(QSysInfo::prettyProductName());
  f.drivers = {"DBFCDX", "DBFFPT"};
  const struct mallinfo2 mi = mallinfo2();
  f.memoryNow = mi.uordblks + mi.hblkhd;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:"))
      f.memoryPeak = std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  }
  f.memoryPeak = std::max(f.memoryPeak, f.memoryNow);
  return f;
}

std::string buildReport(const ReportFacts& f) {
  std::string r;
  auto line = [&](const std::string& s = {}) { r += s + "\r\n"; };
  auto rule = [&] {
    line(std::string(51, '_'));
    line();
  };
  auto heading = [&](const char* utf8) {
    line();
    line();
    line(cp(utf8));
    rule();
  };
  line(cp("Descripción de la Applicación:"));
  rule();
  line(cp("Ubicación y Nombre: ") + f.program + " (32 BITS)");
  line(cp("Desde la Estación de Trabajo: ") + f.station);
  line(cp("Usuario en Sesión: ") + f.user);
  line("Privilegio del Usuario: " + f.privilege);
  line(cp("Tamaño: ") + padLeft(grouped(f.programSize), 9) + " bytes");
  line("Hora de Inicio:   " + dateTimeText(f.started));
  line("Hora del Error:   " + dateTimeText(f.failed));
  const qint64 secs = std::max<qint64>(0, f.started.secsTo(f.failed));
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%02lld:%02lld:%02lld", secs / 3600, secs / 60 % 60,
                secs % 60);
  line(cp("Tiempo de Sesión: ") + elapsed);
  line();
  line();
  line(cp("Descripción del Error: "));
  rule();
  line(f.message);

  heading("Llamadas al Stack:");
  for (const std::string& s : f.stack) line(s);

  heading("Descripción del Sistema y CPU:");
  line("Tipo de CPU: " + trimmed(f.cpu) + " " + std::to_string(f.cpuMhz) + " Mhz");
  line("Memoria del Pc: " + std::to_string(f.memoryBytes / 1048576 + 1) + " megs");
  line();
  line(cp("Versión del Compilador: ") + f.compiler);
  line(cp("Versión de Windows: ") + std::to_string(f.osMajor) + "." + std::to_string(f.osMinor) +
       ", Build " + std::to_string(f.osBuild) + " " + f.osText);
  line();

  heading("Variables en uso:");
  line("Procedimiento Tipo  Valor:");
  rule();
  const std::string prefix = "Llamado desde ";
  for (const std::string& s : f.stack) {
    std::string routine = s.starts_with(prefix) ? s.substr(prefix.size()) : s;
    if (auto p = routine.rfind('('); p != std::string::npos) routine.resize(p);
    line("   " + routine);
  }

  heading("RDD´s Enlazadas:");
  for (const std::string& d : f.drivers) line("   " + d);

  heading("Base de Datos en Uso: ");
  heading("Clases en uso:");

  heading("Analisis de Memoria:");
  line(cp("Consumo Dinámico de Memoria:"));
  line("Valor Actual: " + padLeft(std::to_string(f.memoryNow), 10) + " bytes");
  line(cp("Valor Máximo: ") + padLeft(std::to_string(f.memoryPeak), 10) + " bytes");
  return r;
}

std::string redact(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& s : secrets) {
    const std::string t = trimmed(s);
    if (t.empty()) continue;
    for (std::size_t p = 0; (p = text.find(t, p)) != std::string::npos; p += 6)
      text.replace(p, t.size(), "******");
  }
  // Stored password hashes ("$argon2id$v=19$m=...,t=...,p=...$salt$hash").
  static const QRegularExpression hash(QStringLiteral("\\$argon2(id|i|d)\\$[^\\s\"']*"));
  QString q = platform::fromCp1252(text);
  q.replace(hash, QStringLiteral("******"));
  return platform::toCp1252(q);
}

// ---- pictures

fs::path reservePicture(const fs::path& folder, Random& random) {
  for (int attempt = 0;; ++attempt) {
    const QTime now = QTime::currentTime();
    const double seconds = now.msecsSinceStartOfDay() / 1000.0 + attempt;
    const std::string base = NOMBREALEA(random, seconds);
    if (findAnyCase(folder, base + ".JPG") || findAnyCase(folder, base + ".BMP")) continue;
    const fs::path bmp = folder / (base + ".BMP");
    const int fd = ::open(bmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return bmp;
    }
    if (errno != EEXIST || attempt > 10000)
      throw xbase::Error({.subsystem = "ERRSYSW",
                          .genCode = xbase::EG_CREATE,
                          .osCode = errno,
                          .description = "Create error",
                          .operation = "SALVARBMP",
                          .fileName = bmp.string()});
  }
}

std::string fondoOf(const fs::path& picture) {
  return std::string(".\\") + kErrorFolder + "\\" + picture.stem().string() + ".JPG";
}

std::optional<fs::path> pictureOf(const fs::path& working, const std::string& Fondo) {
  static const QRegularExpression form(QStringLiteral("^\\.\\\\ERRORES\\\\([0-9A-F]{1,8}\\.JPG)$"),
                                       QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression name(QStringLiteral("^[0-9A-F]{1,8}\\.JPG$"));
  const auto m = form.match(QString::fromLatin1(trimmed(Fondo)));
  if (!m.hasMatch() || !name.match(m.captured(1)).hasMatch()) return std::nullopt;
  const fs::path folder = errorFolder(working);
  const std::string file = m.captured(1).toStdString();
  return findAnyCase(folder, file).value_or(folder / file);
}

void deletePicture(const fs::path& working, const std::string& Fondo) {
  const auto jpg = pictureOf(working, Fondo);
  if (!jpg) return;
  std::error_code ec;
  fs::remove(*jpg, ec);
  const std::string stem = jpg->stem().string();
  if (auto bmp = findAnyCase(jpg->parent_path(), stem + ".BMP")) fs::remove(*bmp, ec);
}

void removeConvertedBitmaps(const fs::path& folder) {
  static const QRegularExpression name(QStringLiteral("^[0-9A-F]{1,8}\\.BMP$"),
                                       QRegularExpression::CaseInsensitiveOption);
  std::error_code ec;
  std::vector<fs::path> done;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string n = e.path().filename().string();
    if (!name.match(QString::fromStdString(n)).hasMatch()) continue;
    const std::string stem = e.path().stem().string();
    auto jpg = findAnyCase(folder, stem + ".JPG");
    // A JPEG still being written is empty or short; the converter writes it after reading.
    if (jpg && fs::file_size(*jpg, ec) > 0) done.push_back(e.path());
  }
  for (const auto& p : done) fs::remove(p, ec);
}

}  // namespace qor::admin
