// The backup to one ZIP archive and its restore, read back with unzip and Python's zipfile.
#include "admin/backup.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QProgressBar>
#include <QTest>

#include "admin/backup_window.h"
#include "capture/company.h"
#include "support/dialog_script.h"
#include "support/support.h"
#include "ui/file_dialogs.h"

using namespace qor::admin;
using qor::capture::PostStatus;
using qor::capture::VoucherLine;
using qortest::Company;
using xbase::Money;

namespace fs = std::filesystem;

namespace {

QString u(const char* s) {
  return QString::fromUtf8(s);
}

QString qpath(const fs::path& p) {
  return QString::fromStdString(p.string());
}

void click(QDialog& d, int id) {
  auto* b = d.findChild<QAbstractButton*>(QString::number(id));
  ASSERT_NE(b, nullptr) << id;
  QTest::mouseClick(b, Qt::LeftButton);
}

// Every file of the folder, byte for byte (CDX, FPT and DBF alike).
std::map<std::string, std::string> everyFile(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    out[e.path().filename().string()] =
        e.is_regular_file() ? qortest::readFile(e.path()) : std::string("<folder>");
  // The engine's journals and link files are each station's own.
  std::erase_if(out, [](const auto& kv) {
    const std::string ext = fs::path(kv.first).extension().string();
    return ext == ".JRL" || ext == ".JRN";
  });
  return out;
}

std::string python(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  qortest::RunResult r = qortest::run(argv);
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

struct Posted : Company {
  Posted() {
    qortest::standardChart(*this);
    EXPECT_EQ(post("05", qortest::debit40()).status, PostStatus::Posted);
  }
};

}  // namespace

TEST(Backup, ArchivesEveryCompanyFileAndTheRestoreGivesThemBackByteForByte) {
  qortest::qtApp();
  Posted c;
  qortest::TempDir out;
  const fs::path zip = out / "H01ANO26.ZIP";
  qortest::writeFile(zip, "an older archive");
  const auto before = everyFile(c.folder());
  ASSERT_GT(before.size(), 25u);  // the bar is full before the end

  qor::ui::ScriptedMessages msgs;
  qor::ui::ScriptedFileDialogs files;
  files.answer(qpath(zip));
  {
    qortest::DialogScript script;
    script.then(u("Realizar Copias de Seguridad"), [&](QDialog& d) {
      click(d, 121);
      EXPECT_EQ(d.findChild<QProgressBar*>("119")->value(), 1000);
      click(d, 120);
    });
    COPIAS(c.session, nullptr, msgs, files);
  }
  ASSERT_EQ(files.calls().size(), 1u);
  EXPECT_TRUE(files.calls()[0].start.endsWith("H01ANO26.ZIP"));
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text, u("Copia de seguridad REALIZADA"));

  // unzip lists every company file under its bare name and finds no fault.
  qortest::RunResult listed = qortest::run({"unzip", "-Z1", zip.string()});
  ASSERT_EQ(listed.status, 0) << listed.output;
  std::string expected;
  for (const auto& [name, bytes] : before) expected += name + "\n";
  EXPECT_EQ(listed.output, expected);
  qortest::RunResult tested = qortest::run({"unzip", "-t", zip.string()});
  EXPECT_EQ(tested.status, 0) << tested.output;
  EXPECT_NE(tested.output.find("No errors detected"), std::string::npos);
  EXPECT_EQ(python("import sys, zipfile\n"
                   "z = zipfile.ZipFile(sys.argv[1])\n"
                   "assert z.testzip() is None\n"
                   "assert all(i.compress_type == zipfile.ZIP_DEFLATED for i in z.infolist())\n"
                   "print(len(z.namelist()))\n",
                   {zip.string()}),
            std::to_string(before.size()) + "\n");

  // The restore puts back what was lost or spoilt.
  fs::remove(c.HMOV[4]);
  qortest::writeFile(c.HMAE, "spoilt");
  fs::remove(c.folder() / "HM0126.CDX");
  msgs.clear();
  files.answer(qpath(zip));
  UNZIPDATOS(c.session, nullptr, msgs, files);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text, u("Copia de seguridad REALIZADA"));
  EXPECT_EQ(everyFile(c.folder()), before);

  // Cancelled dialogs do nothing.
  msgs.clear();
  COPIAS(c.session, nullptr, msgs, files);
  UNZIPDATOS(c.session, nullptr, msgs, files);
  EXPECT_TRUE(msgs.empty());
  EXPECT_EQ(everyFile(c.folder()), before);
}

TEST(Backup, RefusesWhileAStationPostsAndKeepsTheLastGoodArchive) {
  Posted c;
  qortest::TempDir out;
  const fs::path zip = out / "H01ANO26.ZIP";
  ASSERT_EQ(writeBackup(c.folder(), "01", zip).status, ArchiveStatus::Done);
  const std::string good = qortest::readFile(zip);
  {
    std::unique_ptr<xbase::Table> kept;
    qortest::OtherStation posting([&] {
      kept = xbase::Table::openOrThrow(c.HTER);
      kept->goTop();
      return kept->lockRecord();
    });
    ASSERT_TRUE(posting.holding());
    ArchiveResult r = writeBackup(c.folder(), "01", zip);
    EXPECT_EQ(r.status, ArchiveStatus::Held);
    EXPECT_EQ(r.detail, c.HTER.string());
  }
  EXPECT_EQ(qortest::readFile(zip), good);
  // A target that cannot be written leaves no half archive.
  fs::create_directory(out / "H01ANO26.DIR");
  EXPECT_EQ(writeBackup(c.folder(), "01", out / "H01ANO26.DIR").status, ArchiveStatus::Failed);
  EXPECT_EQ(qortest::readFile(zip), good);
  EXPECT_FALSE(fs::exists(out / "H01ANO26.DIR.partial"));
  // An archive saved in the company folder does not go into itself.
  const fs::path inside = c.folder() / "H01ANO26.ZIP";
  ASSERT_EQ(writeBackup(c.folder(), "01", inside).status, ArchiveStatus::Done);
  ASSERT_EQ(writeBackup(c.folder(), "01", inside).status, ArchiveStatus::Done);
  EXPECT_EQ(qortest::run({"unzip", "-Z1", inside.string()}).output.find("ZIP"), std::string::npos);
}

TEST(Restore, RefusesCraftedArchivesWithNothingWritten) {
  Posted c;
  qortest::TempDir out;
  const std::string dbf = qortest::readFile(c.HMOV[0]);
  qortest::writeFile(out / "entry.bin", dbf);
  // Each archive: a good entry first, then the one that must be refused.
  const std::string make =
      "import sys, zipfile\n"
      "path, kind, data = sys.argv[1], sys.argv[2], open(sys.argv[3], 'rb').read()\n"
      "z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)\n"
      "z.writestr('HO012601.DBF', data)\n"
      "def entry(name, mode=0o100644):\n"
      "    i = zipfile.ZipInfo(name)\n"
      "    i.create_system = 3\n"
      "    i.external_attr = mode << 16\n"
      "    return i\n"
      "if kind == 'dotdot': z.writestr(entry('../HO012602.DBF'), data)\n"
      "if kind == 'absolute': z.writestr(entry('/tmp/HO012602.DBF'), data)\n"
      "if kind == 'link': z.writestr(entry('HO012602.DBF', 0o120777), '/etc/passwd')\n"
      "if kind == 'folder': z.writestr(entry('HO012602/', 0o40755), '')\n"
      "if kind == 'other': z.writestr(entry('HO022601.DBF'), data)\n"
      "if kind == 'name': z.writestr(entry('QORUSUB.DBF'), data)\n"
      "if kind == 'twice': z.writestr(entry('ho012601.dbf'), data)\n"
      "if kind == 'huge': z.writestr(entry('HO012602.DBF'), b'\\0' * 3000000)\n"
      "z.close()\n";
  const auto before = everyFile(c.folder());
  for (const char* kind :
       {"dotdot", "absolute", "link", "folder", "other", "name", "twice", "huge"}) {
    SCOPED_TRACE(kind);
    const fs::path zip = out / (std::string(kind) + ".zip");
    python(make, {zip.string(), kind, (out / "entry.bin").string()});
    ArchiveResult r = restoreBackup(zip, c.folder(), "01", {}, 2000000);
    EXPECT_EQ(r.status, ArchiveStatus::Refused) << r.detail;
    EXPECT_EQ(everyFile(c.folder()), before);
  }
  EXPECT_FALSE(fs::exists(out / "HO012602.DBF"));
  EXPECT_FALSE(fs::exists("/tmp/HO012602.DBF"));

  // A damaged archive, and one whose entry's data are spoilt, change nothing either.
  const fs::path good = out / "good.zip";
  python(make, {good.string(), "none", (out / "entry.bin").string()});
  std::string bytes = qortest::readFile(good);
  qortest::writeFile(out / "cut.zip", bytes.substr(0, bytes.size() / 2));
  EXPECT_EQ(restoreBackup(out / "cut.zip", c.folder(), "01").status, ArchiveStatus::Failed);
  bytes[60] = static_cast<char>(bytes[60] ^ 0x55);  // inside the deflated data
  qortest::writeFile(out / "spoilt.zip", bytes);
  EXPECT_NE(restoreBackup(out / "spoilt.zip", c.folder(), "01").status, ArchiveStatus::Done);
  EXPECT_EQ(everyFile(c.folder()), before);

  // Refused while a station has a table of the company open.
  {
    std::unique_ptr<xbase::Table> kept;
    qortest::OtherStation station(
        [&] { return (kept = xbase::Table::open(c.HTER).table) != nullptr; });
    ASSERT_TRUE(station.holding());
    ArchiveResult r = restoreBackup(good, c.folder(), "01");
    EXPECT_EQ(r.status, ArchiveStatus::Held);
    EXPECT_EQ(r.detail, c.HTER.string());
  }
  EXPECT_EQ(everyFile(c.folder()), before);
  EXPECT_EQ(restoreBackup(good, c.folder(), "01").status, ArchiveStatus::Done);
}

TEST(Restore, TakesOnlyTheBareNamesOfTheCompanysTables) {
  struct Case {
    const char* name;
    std::uint32_t mode;
    bool taken;
  } cases[] = {
      {"HO012601.DBF", 0100644, true},
      {"hm0126.cdx", 0, true},
      {"HT0126.FPT", 0100600, true},
      {"HO012601.DBF", 0120777, false},
      {"HO012601.DBF", 040755, false},
      {"HO022601.DBF", 0, false},
      {"../HO0126.DBF", 0, false},
      {"/HO0126.DBF", 0, false},
      {"A\\HO0126.DBF", 0, false},
      {"HO0126.TXT", 0, false},
      {"HO0126.DBF.", 0, false},
      {"HO01.DBF", 0, false},
      {"H01ANO26.ZIP", 0, false},
      {"HO0126 .DBF", 0, false},
      {"", 0, false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(entryRefusal(k.name, "01", k.mode).empty(), k.taken) << k.name << " " << k.mode;
}
