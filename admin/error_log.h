#pragma once
// ERRSYSW without its windows: what the run-time error handler reads of an error, the error
// message, the report text, the error-log table ERRORES/ERROR.DBF with its memo, ERROR.LOG,
// the picture names and the time and date texts. Texts are Windows-1252.
#include <QDateTime>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "xbase/date.h"
#include "xbase/table.h"

namespace qor::admin {

// What the handler knows of an error.
struct ErrorRecord {
  int genCode = 0;
  int osCode = 0;
  int severity = 2;  // above 1: an error
  std::optional<std::string> subsystem;
  std::optional<int> subCode;
  std::optional<std::string> description;
  std::string fileName;
  std::string operation;
  bool canRetry = false;
  bool canDefault = false;
};

// The engine's typed errors carry every item; any other exception gives its type and text.
ErrorRecord errorRecord(std::exception_ptr error);

// A table open refused because another station holds the file, or an append that could not
// take its lock: these never reach the dialog.
bool isSharingFailure(const ErrorRecord& e);

// ERRORMESSAGE: "Error DBFCDX/1003  \r\nDescription: FILE" and the like.
std::string ERRORMESSAGE(const ErrorRecord& e);

std::string DEC2HEX(std::uint64_t n);
// 11 characters: "09:15:02 AM", "12:00:00 PM", " 1:05:07 PM".
std::string TRANSAMPM(const QTime& t);
// "Lunes 14 de Diciembre del 2026" (the printout's date) and the same + ", " + TRANSAMPM.
std::string dateText(const QDate& d);
std::string dateTimeText(const QDateTime& t);

// RANDOM with its one state value of the run; `secondsToday` with hundredths.
class Random {
 public:
  int next(int n, double secondsToday);

 private:
  double state_ = 1;
};
// NOMBREALEA without the folder: two to six (at most eight) upper-case hexadecimal digits.
std::string NOMBREALEA(Random& random, double secondsToday);

// ---- the error-log table

inline constexpr const char* kErrorFolder = "ERRORES";
inline constexpr const char* kErrorTable = "ERROR";
inline constexpr const char* kErrorLogFile = "ERROR.LOG";

xbase::Structure errorLogStructure();
// `working`/ERRORES (an existing folder of that name in any case).
std::filesystem::path errorFolder(const std::filesystem::path& working);
// Creates the folder and the table with its memo when they are missing; the table's path.
std::filesystem::path ensureErrorLog(const std::filesystem::path& working);

struct ErrorRow {
  std::string Usuario, Privilegio, Estacion;
  xbase::Date Fecha;
  std::string Hora, Tipo, Linea, Trazo, Fondo;
};
// The row as the handler fills it: Tipo is the message with each CR LF as one blank; texts
// are cut at their field's width.
void appendErrorRow(const std::filesystem::path& table, const ErrorRow& row);

// ERROR.LOG: the report followed by the end-of-file byte 0x1A. False when not written.
bool writeErrorLog(const std::filesystem::path& file, const std::string& report);

// ---- the report

struct ReportFacts {
  std::string program;  // full path of the program file
  std::uintmax_t programSize = 0;
  std::string station;
  std::string user, privilege;
  QDateTime started, failed;
  std::string message;             // ERRORMESSAGE
  std::vector<std::string> stack;  // "Llamado desde f(12)"
  std::string cpu;                 // name
  int cpuMhz = 0;
  std::uint64_t memoryBytes = 0;
  std::string compiler;
  int osMajor = 0, osMinor = 0, osBuild = 0;
  std::string osText;
  std::vector<std::string> drivers;  // table drivers built in
  std::uint64_t memoryNow = 0, memoryPeak = 0;
};
// What this machine tells of itself (program, station, processor, memory, system).
ReportFacts machineFacts();
std::string buildReport(const ReportFacts& f);

// Every secret replaced by "******": the given texts (typed passwords) and stored password
// hashes.
std::string redact(std::string text, const std::vector<std::string>& secrets);

// ---- pictures

// Takes a free base name in `folder`: X.BMP made with an exclusive create, and neither
// X.JPG nor X.jpg (nor another case of X.BMP) there already. The BMP file's path.
std::filesystem::path reservePicture(const std::filesystem::path& folder, Random& random);
// `.\ERRORES\` + base + ".JPG", what Fondo holds for a picture path.
std::string fondoOf(const std::filesystem::path& picture);
// The JPEG file a Fondo names when it is `.\ERRORES\` + a name matching ^[0-9A-F]{1,8}\.JPG$
// (any case of the folder's name and of the file's on disk); nothing for any other value.
std::optional<std::filesystem::path> pictureOf(const std::filesystem::path& working,
                                               const std::string& Fondo);
// Deletes the picture of a Fondo and its left-over bitmap; no file for any other value.
void deletePicture(const std::filesystem::path& working, const std::string& Fondo);
// Bitmaps of the folder whose JPEG is there already (the converter has read them).
void removeConvertedBitmaps(const std::filesystem::path& folder);

}  // namespace qor::admin
