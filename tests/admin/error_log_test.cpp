#include "admin/error_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "admin/error_trace.h"
#include "support/support.h"
#include "xbase/error.h"

using namespace qor::admin;
namespace fs = std::filesystem;

TEST(ErrorTexts, TimeAndDateForms) {
  EXPECT_EQ(TRANSAMPM(QTime(0, 30, 0)), "00:30:00 AM");
  EXPECT_EQ(TRANSAMPM(QTime(9, 15, 2)), "09:15:02 AM");
  EXPECT_EQ(TRANSAMPM(QTime(12, 0, 0)), "12:00:00 PM");
  EXPECT_EQ(TRANSAMPM(QTime(13, 5, 7)), " 1:05:07 PM");
  EXPECT_EQ(TRANSAMPM(QTime(23, 59, 59)), "11:59:59 PM");
  EXPECT_EQ(dateTimeText(QDateTime(QDate(2026, 12, 14), QTime(9, 15, 2))),
            "Lunes 14 de Diciembre del 2026, 09:15:02 AM");
  EXPECT_EQ(dateText(QDate(2026, 3, 1)), "Domingo  1 de Marzo del 2026");
  EXPECT_EQ(DEC2HEX(0), "0");
  EXPECT_EQ(DEC2HEX(255), "FF");
  EXPECT_EQ(DEC2HEX(2997), "BB5");
}

TEST(ErrorTexts, MessageOfEngineAndOtherErrors) {
  ErrorRecord e = errorRecord(std::make_exception_ptr(xbase::Error({.genCode = xbase::EG_OPEN,
                                                                    .osCode = 2,
                                                                    .description = "Open error",
                                                                    .operation = "DBUSEAREA",
                                                                    .fileName = "/d/HM0107.DBF"})));
  EXPECT_EQ(ERRORMESSAGE(e), "(Error DOS2) DBFCDX/0  \r\nOpen error: /d/HM0107.DBF");
  e.osCode = 0;
  e.fileName.clear();
  EXPECT_EQ(ERRORMESSAGE(e), "Error DBFCDX/0  \r\nOpen error: DBUSEAREA");
  e.severity = 1;
  e.description.reset();
  e.operation.clear();
  EXPECT_EQ(ERRORMESSAGE(e), "Ciudado DBFCDX/0");

  const ErrorRecord other = errorRecord(std::make_exception_ptr(std::out_of_range("period")));
  EXPECT_EQ(ERRORMESSAGE(other),
            "Error std::out_of_range/???"
            "  \r\nperiod");
  EXPECT_EQ(ERRORMESSAGE(errorRecord(std::make_exception_ptr(42))),
            "Error ???"
            "/???");
}

TEST(ErrorTexts, SharingFailuresAreTheQuietOnes) {
  struct Case {
    int gen, os;
    bool quiet;
  } cases[] = {{xbase::EG_SHARED, 0, true},     {xbase::EG_OPEN, EAGAIN, true},
               {xbase::EG_OPEN, EACCES, true},  {xbase::EG_APPENDLOCK, 0, true},
               {xbase::EG_OPEN, ENOENT, false}, {xbase::EG_CORRUPTION, 0, false},
               {xbase::EG_LOCK, 0, false}};
  for (const Case& c : cases) {
    ErrorRecord e;
    e.genCode = c.gen;
    e.osCode = c.os;
    EXPECT_EQ(isSharingFailure(e), c.quiet) << c.gen << "/" << c.os;
  }
}

TEST(ErrorTexts, SecretsAreMasked) {
  const std::string hash = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNo";
  EXPECT_EQ(redact("clave s3cr3t y s3cr3t; ZKCLAV=" + hash + " fin", {"s3cr3t", "", "   "}),
            "clave ****** y ******; ZKCLAV=****** fin");
}

TEST(ErrorTexts, RandomNamesAreShortUpperHex) {
  Random r;
  for (int i = 0; i < 200; ++i) {
    const std::string n = NOMBREALEA(r, 3600.25 + i);
    EXPECT_GE(n.size(), 2u);
    EXPECT_LE(n.size(), 6u);
    EXPECT_EQ(n.find_first_not_of("0123456789ABCDEF"), std::string::npos) << n;
  }
}

TEST(ErrorLogTable, CreatedFieldForFieldAndReadByOthers) {
  qortest::TempDir work;
  const fs::path table = ensureErrorLog(work.path());
  EXPECT_EQ(table, work / "ERRORES" / "ERROR.DBF");
  EXPECT_EQ(ensureErrorLog(work.path()), table);  // kept when there
  ErrorRow row{"ADMIN",
               "ADMON",
               "estacion-1",
               *xbase::Date::fromYmd(2026, 12, 14),
               "09:15:02 AM",
               "Error DBFCDX/0  \r\n" + std::string(90, 'x'),
               "  Llamado desde f(3)  ",
               "el informe\r\ncompleto\r\n",
               ".\\ERRORES\\AB12.JPG"};
  appendErrorRow(table, row);
  const auto out = qortest::run(
      {"/usr/bin/python3", "-c",
       "import dbfread,sys\n"
       "t=dbfread.DBF(sys.argv[1],encoding='cp1252')\n"
       "print(','.join(f.name+':'+f.type+str(f.length) for f in t.fields))\n"
       "r=list(t)[0]\n"
       "print(len(r['TIPO']), r['TIPO'][:20]+'|', r['LINEA']+'|', r['FECHA'], repr(r['TRAZO']))\n",
       table.string()});
  ASSERT_EQ(out.status, 0) << out.output;
  EXPECT_EQ(
      out.output,
      "USUARIO:C15,PRIVILEGIO:C13,ESTACION:C20,FECHA:D8,HORA:C11,TIPO:C76,LINEA:C50,"
      "TRAZO:M10,FONDO:C60\n"
      "76 Error DBFCDX/0   xxx| Llamado desde f(3)| 2026-12-14 'el informe\\r\\ncompleto\\r\\n'\n");
}

TEST(ErrorPictures, OnlyHandlerNamesInsideTheFolderAreDeleted) {
  qortest::TempDir root;
  const fs::path work = root / "work";
  fs::create_directories(work / "ERRORES");
  for (const fs::path& p :
       {work / "ERRORES" / "AB12.JPG", work / "ERRORES" / "AB12.BMP", root / "x.JPG",
        work / "x.JPG", work / "ERRORES" / "x.JPG", work / "ERRORES" / "ab12.JPG.txt"})
    qortest::writeFile(p, "x");
  const char* crafted[] = {"../x.JPG",
                           "..\\x.JPG",
                           ".\\ERRORES\\..\\x.JPG",
                           ".\\ERRORES\\x.JPG",
                           "/tmp/AB12.JPG",
                           ".\\ERRORES\\AB12.JPG.txt",
                           "x.JPG",
                           ".\\ERRORES\\123456789.JPG",
                           ""};
  for (const char* f : crafted) {
    EXPECT_FALSE(pictureOf(work, f)) << f;
    deletePicture(work, f);
  }
  for (const fs::path& p : {root / "x.JPG", work / "x.JPG", work / "ERRORES" / "x.JPG"})
    EXPECT_TRUE(fs::exists(p)) << p;
  deletePicture(work, ".\\ERRORES\\AB12.JPG   ");
  EXPECT_FALSE(fs::exists(work / "ERRORES" / "AB12.JPG"));
  EXPECT_FALSE(fs::exists(work / "ERRORES" / "AB12.BMP"));
}

TEST(ErrorPictures, ReservedNamesAreFreeInBothCases) {
  qortest::TempDir work;
  Random r;
  std::set<std::string> taken;
  for (int i = 0; i < 30; ++i) {
    const fs::path bmp = reservePicture(work.path(), r);
    EXPECT_TRUE(fs::exists(bmp));
    EXPECT_TRUE(taken.insert(bmp.stem().string()).second);
    // The next draws must also avoid a JPEG of another case.
    qortest::writeFile(work / (bmp.stem().string() + ".jpg"), "j");
    EXPECT_EQ(fondoOf(bmp), ".\\ERRORES\\" + bmp.stem().string() + ".JPG");
  }
}

namespace {
[[gnu::noinline]] void failingRoutine() {
  throw std::runtime_error("falla");
}
}  // namespace

TEST(ErrorTrace, FramesAreThoseOfTheThrow) {
  std::exception_ptr error;
  try {
    failingRoutine();
  } catch (...) {
    error = std::current_exception();
  }
  // Another throw in between does not take the first one's frames.
  try {
    throw std::logic_error("otra");
  } catch (...) {
  }
  const auto frames = throwFrames(error);
  ASSERT_FALSE(frames.empty());
  bool found = false;
  for (const auto& f : frames)
    found = found || f.routine.find("failingRoutine") != std::string::npos;
  EXPECT_TRUE(found) << frames.front().routine;
  EXPECT_EQ(routineName("qor::x::f(int, std::string const&) const"), "qor::x::f");
  EXPECT_EQ(routineName("(anonymous namespace)::g()"), "(anonymous namespace)::g");
  EXPECT_EQ(routineName("main"), "main");
}

// Several stations log errors into one table at once: every row lands whole, memo included.
TEST(ErrorLogTable, StationsAppendingAtOnceLoseNoRow) {
  qortest::TempDir work;
  const fs::path table = ensureErrorLog(work.path());
  constexpr int kStations = 4, kRows = 15;
  std::vector<pid_t> children;
  for (int s = 0; s < kStations; ++s) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int rc = 0;
      try {
        for (int i = 0; i < kRows; ++i) {
          const std::string who = "S" + std::to_string(s) + "-" + std::to_string(i);
          ErrorRow row{who,
                       "ADMON",
                       "estacion",
                       xbase::Date::today(),
                       "09:15:02 AM",
                       "Error",
                       "Llamado desde f(1)",
                       "informe " + who + std::string(300, '.'),
                       ""};
          appendErrorRow(table, row);
        }
      } catch (...) {
        rc = 1;
      }
      ::_exit(rc);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto out =
      qortest::run({"/usr/bin/python3", "-c",
                    "import dbfread,sys\n"
                    "rows=list(dbfread.DBF(sys.argv[1]))\n"
                    "ok=all(r['TRAZO']=='informe '+r['USUARIO']+'.'*300 for r in rows)\n"
                    "print(len(rows), len(set(r['USUARIO'] for r in rows)), ok)\n",
                    table.string()});
  EXPECT_EQ(out.output, "60 60 True\n") << out.output;
}
