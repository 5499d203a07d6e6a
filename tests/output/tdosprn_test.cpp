#include "output/tdosprn.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "hex.h"
#include "support/support.h"

using qor::output::TDosPrn;
using qortest::readFile;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(TDosPrn, PageStreamsByteForByte) {
  struct Case {
    const char* what;
    int topMargin;
    std::function<void(TDosPrn&)> print;
    const char* bytes;
  };
  const std::vector<Case> cases = {
      {"one row down", 0, [](TDosPrn& p) { p.Say(1, 0, "A"); }, "0D 0A 12 41 0C"},
      {"one row down with a top margin of one", 1, [](TDosPrn& p) { p.Say(1, 0, "A"); },
       "0D 0A 0D 0A 12 41 0C"},
      {"row 0 at once", 0, [](TDosPrn& p) { p.Say(0, 0, "A"); }, "12 41 0C"},
      {"column moves are blanks", 0,
       [](TDosPrn& p) {
         p.Say(0, 2, "A");
         p.Say(0, 4, "B");
       },
       "20 20 12 41 20 12 42 0C"},
      {"a row above the head starts a page", 0,
       [](TDosPrn& p) {
         p.Say(2, 0, "B");
         p.Say(1, 0, "C");
       },
       "0D 0A 0D 0A 12 42 0C 0D 0A 12 43 0C"},
      {"a column left of the head starts a page", 0,
       [](TDosPrn& p) {
         p.Say(0, 5, "B");
         p.Say(0, 2, "C");
       },
       "20 20 20 20 20 12 42 0C 20 20 12 43 0C"},
      {"an empty page writes nothing", 0, [](TDosPrn&) {}, ""},
      {"EndPage then End writes one form feed", 0,
       [](TDosPrn& p) {
         p.Say(0, 0, "A");
         p.EndPage();
       },
       "12 41 0C"},
      {"text enters the stream in CP850 once", 0,
       [](TDosPrn& p) {
         p.Say(0, 0, "\xBA\xD1");
         p.Say(0, 3, "\xA7", false);
       },
       "12 A7 A5 20 12 A7 0C"},
  };
  for (const auto& c : cases) {
    qortest::TempDir dir;
    const std::string file = dir / "12345678.TXT";
    {
      TDosPrn p(file, c.topMargin);
      c.print(p);
      p.End();
      EXPECT_FALSE(p.failed()) << c.what;
    }
    const std::string got = readFile(file);
    EXPECT_EQ(hex(got), c.bytes) << c.what;
  }

  const std::string cmp137(137, 'c');
  qortest::TempDir dir;
  {
    TDosPrn p((dir / "a.txt").string());
    EXPECT_EQ(p.cPort, (dir / "A.TXT").string());
    p.SayCmp(0, 0, cmp137);
    p.Say(0, 81, "X");
    EXPECT_EQ(p.nCol, 82);
    p.SayCmp(1, 0, std::string(80, 'c'));
    EXPECT_EQ(p.nCol, 47);
    p.Say(1, 46, "Y");  // left of the head: a new page
    p.End();
  }
  const std::string got = readFile(dir / "A.TXT");
  EXPECT_EQ(got, "\x0F" + cmp137 + "\x12\x12X\r\n\x0F" + std::string(80, 'c') + "\x12\x0C\r\n" +
                     std::string(46, ' ') + "\x12Y\x0C");

  {
    TDosPrn p((dir / "B.TXT").string());
    p.Command("15,18");
    p.Command({"15", "18"});
    p.Command("27,,64");
    EXPECT_EQ(hex(p.cBuffer), "0F 12 0F 12 1B");
  }
}

TEST(TDosPrn, Lpt1IsThePortOfTheSettingAndAFailedPrintSaysSo) {
  qortest::TempDir dir;
  {
    ScopedEnv port("QORDENAN_LPT1", dir / "printer.out");
    TDosPrn p;
    EXPECT_EQ(p.cPort, "LPT1.PRN");
    EXPECT_TRUE(p.isPort());
    p.Say(0, 0, "HOLA");
    p.End();
    EXPECT_FALSE(p.failed());
    EXPECT_EQ(readFile(dir / "printer.out"), "\x12HOLA\x0C");
    EXPECT_FALSE(std::filesystem::exists("LPT1.PRN"));
    TDosPrn lower("lpt1");
    EXPECT_TRUE(lower.isPort());
  }
  {
    ScopedEnv port("QORDENAN_LPT1", dir / "no-such-folder" / "lp0");
    TDosPrn p("LPT1");
    p.Say(0, 0, "HOLA");
    p.End();
    EXPECT_TRUE(p.failed());
    EXPECT_TRUE(p.failureText().startsWith("NO SE PUDO IMPRIMIR EN LA IMPRESORA"))
        << p.failureText().toStdString();
  }
}

TEST(TDosPrn, LpJobGetsTheBytesUnchangedThroughAnArgumentList) {
  qortest::TempDir dir;
  const auto bin = dir / "bin";
  std::filesystem::create_directory(bin);
  const std::string script = "#!/bin/sh\nprintf '%s|' \"$@\" > " + (dir / "args").string() +
                             "\ncat > " + (dir / "job").string() + "\nexit ${LP_EXIT:-0}\n";
  qortest::writeFile(bin / "lp", script);
  ::chmod((bin / "lp").c_str(), 0755);
  ScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));

  {
    ScopedEnv port("QORDENAN_LPT1", "lp:CONTA; rm -rf x");
    TDosPrn p;
    p.SayCmp(0, 0, "\xD1");
    p.EndPage();
    p.Say(1, 0, "B");
    p.End();
    EXPECT_FALSE(p.failed()) << p.failureText().toStdString();
  }
  EXPECT_EQ(readFile(dir / "args"), "-o|raw|-d|CONTA; rm -rf x|");
  EXPECT_EQ(hex(readFile(dir / "job")), "0F A5 12 0C 0D 0A 12 42 0C");

  {
    ScopedEnv port("QORDENAN_LPT1", "lp");
    ScopedEnv fail("LP_EXIT", "1");
    TDosPrn p;
    p.Say(0, 0, "B");
    p.End();
    EXPECT_TRUE(p.failed()) << "a job lp refused is a failed print";
  }
  EXPECT_EQ(readFile(dir / "args"), "-o|raw|");
}
