// The rebuild of every structural index and the rewrite of the movement tables, read back
// with the Perl CDX reader and python3-dbfread.
#include "admin/index_rebuild.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QProgressBar>
#include <QTest>

#include "admin/index_rebuild_window.h"
#include "capture/company.h"
#include "support/dialog_script.h"
#include "support/support.h"
#include "xbase/fileio.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

using namespace qor::admin;
using qor::capture::PostStatus;
using qor::capture::VoucherLine;
using qortest::Company;
using xbase::Money;
using xbase::Table;

namespace fs = std::filesystem;

namespace {

// Perl XBase::Index and python3-dbfread: "tag key-expression keys rows" per tag.
const char* kCdxReader = R"PL(
use XBase::Index;
my ($file, $rows) = @ARGV;
my $i = XBase::Index->new($file, type => "C") or die XBase::Index->errstr;
for my $t ($i->tags) {
  my $x = XBase::Index->new($file, type => "C", tag => $t);
  $x->prepare_select;
  my $n = 0;
  $n++ while $x->fetch;
  print "$t $x->{key_string} $n $rows\n";
}
)PL";

std::string rowsByDbfread(const fs::path& dbf) {
  qortest::RunResult r = qortest::run(
      {"/usr/bin/python3", "-c",
       "import sys\nfrom dbfread import DBF\nprint(len(list(DBF(sys.argv[1], raw=True))))",
       dbf.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output.substr(0, r.output.find('\n'));
}

// Every tag of a table: name, key and key count, with the row count.
std::string tagsOf(const fs::path& dbf) {
  xbase::OpenOptions o;
  o.readOnly = true;
  auto t = Table::openOrThrow(dbf, o);
  std::string out;
  for (int n = 1; n <= t->tagCount(); ++n) {
    t->setOrder(n);
    const xbase::TagInfo i = t->tags()[static_cast<size_t>(n - 1)];
    out += i.def.name + "=" + i.def.keyExpr + ":" + std::to_string(t->keyCount()) + " ";
  }
  return out + "rows " + std::to_string(t->recordCount());
}

struct Posted : Company {
  Posted() {
    qortest::standardChart(*this);
    for (const char* Mes : {"02", "05", "05", "13"})
      EXPECT_EQ(post(Mes, qortest::debit40()).status, PostStatus::Posted);
  }
  std::vector<IndexStep> steps() const { return indexSteps(session.Pub, session.Bas); }
};

void click(QDialog& d, int id) {
  auto* b = d.findChild<QAbstractButton*>(QString::number(id));
  ASSERT_NE(b, nullptr) << id;
  QTest::mouseClick(b, Qt::LeftButton);
}

}  // namespace

TEST(IndexRebuild, DeletedIndexesComeBackAsCreationMadeThemAndOtherReadersAgree) {
  qortest::qtApp();
  Posted c;
  const std::vector<IndexStep> steps = c.steps();
  ASSERT_EQ(steps.size(), 38u);
  std::map<fs::path, std::string> before;
  for (const IndexStep& s : steps) before[s.dbf] = tagsOf(s.dbf);
  // A deleted user goes for good.
  {
    xbase::OpenOptions o;
    o.mode = xbase::OpenMode::Exclusive;
    auto HUSU = Table::openOrThrow(steps[31].dbf, o);
    HUSU->append();
    HUSU->putString("ZKCODI", "777");
    HUSU->deleteRecord();
  }
  for (const IndexStep& s : steps) fs::remove(xbase::io::companion(s.dbf, ".CDX"));

  qor::ui::ScriptedMessages msgs;
  auto run = [&] {
    qortest::DialogScript script;
    script.then(QString::fromUtf8("Generación Archivos Indices"), [&](QDialog& d) {
      click(d, 121);
      EXPECT_EQ(d.findChild<QProgressBar*>("119")->value(), 1000);
      click(d, 120);
    });
    Q32FUNC0(c.session, nullptr, msgs);
    ASSERT_EQ(msgs.calls().size(), 1u);
    EXPECT_EQ(msgs.last().text, "FIN DEL PROCESO");
    msgs.clear();
  };
  run();
  for (const IndexStep& s : steps) EXPECT_EQ(tagsOf(s.dbf), before[s.dbf]) << s.dbf;
  for (const IndexStep& s : steps) {
    if (s.tags.empty()) continue;
    const std::string rows = rowsByDbfread(s.dbf);
    qortest::RunResult r = qortest::run(
        {"perl", "-e", kCdxReader, xbase::io::companion(s.dbf, ".CDX").string(), rows});
    ASSERT_EQ(r.status, 0) << r.output;
    std::istringstream lines(r.output);
    std::string tag, key, keys, count;
    size_t n = 0;
    while (lines >> tag >> key >> keys >> count) {
      EXPECT_EQ(keys, count) << s.dbf << " " << tag;
      ++n;
    }
    EXPECT_EQ(n, s.tags.size()) << s.dbf;
  }
  EXPECT_NE(before[steps[9].dbf].find("HOOFI=LEFT(HOCODIGO,4)+HOCOMPR:2 "), std::string::npos)
      << before[steps[9].dbf];

  // A second run gives the same files.
  auto tables = [&c] {
    auto f = c.files();
    // The copy of the last month rewritten: the first run found that month without its index.
    std::erase_if(f, [](const auto& kv) { return kv.first.rfind("COPIAMOV", 0) == 0; });
    return f;
  };
  const auto once = tables();
  run();
  const auto twice = tables();
  std::string differ;
  for (const auto& [name, bytes] : once)
    if (!twice.count(name) || twice.at(name) != bytes) differ += name + " ";
  EXPECT_EQ(differ, "");
  EXPECT_EQ(twice.size(), once.size());
}

TEST(IndexRebuild, AnOlderMovementTableGainsTheCurrentFieldsWithItsLiveRowsRenumbered) {
  Posted c;
  const fs::path march = c.HMOV[2];
  for (const char* ext : {".DBF", ".CDX"}) fs::remove(xbase::io::companion(march, ext));
  xbase::Structure older;
  for (const xbase::FieldDef& f : c.session.Bas.HO)
    if (f.name != "HOFECH2" && f.name != "HOSEGCTO") older.push_back(f);
  older.push_back({"HOVIEJO", 'C', 4, 0});
  Table::create(march, older);
  {
    xbase::OpenOptions o;
    o.mode = xbase::OpenMode::Exclusive;
    auto t = Table::openOrThrow(march, o);
    for (const char* code : {"110510", "220505", "111005"}) {
      t->append();
      t->putString("HOCODIGO", code);
      t->putString("HOVIEJO", "OLD");
      t->putMoney("HODEBIT", Money::fromUnits(5));
      t->putMoney("HOREGI", Money::fromUnits(t->recno()));
    }
    t->go(1);
    t->deleteRecord();
  }
  ASSERT_EQ(rebuildIndexes(c.session.Pub, c.session.Bas, {}), 38);
  xbase::OpenOptions o;
  o.readOnly = true;
  auto t = Table::openOrThrow(march, o);
  ASSERT_EQ(t->structure().size(), c.session.Bas.HO.size());
  for (size_t i = 0; i < t->structure().size(); ++i)
    EXPECT_EQ(t->structure()[i].name, c.session.Bas.HO[i].name);
  ASSERT_EQ(t->recordCount(), 2u);
  t->go(1);
  EXPECT_EQ(t->getString("HOCODIGO").substr(0, 6), "220505");
  EXPECT_EQ(t->getMoney("HODEBIT"), Money::fromUnits(5));
  EXPECT_EQ(t->getMoney("HOREGI"), Money::fromUnits(1));
  EXPECT_EQ(t->getString("HOSEGCTO"), " ");
  t->go(2);
  EXPECT_EQ(t->getMoney("HOREGI"), Money::fromUnits(2));
  EXPECT_EQ(t->tagCount(), 5);
  // The backup copy holds the last month rewritten, as it was.
  auto copy = Table::openOrThrow(c.folder() / "COPIAMOV.DBF", o);
  EXPECT_EQ(copy->recordCount(), 1u);  // the line posted in period 13
  EXPECT_FALSE(fs::exists(c.folder() / "TEMPOMOV.DBF"));
}

TEST(IndexRebuild, ATableInUseIsToldOnceAndLeftAsItWasWhileTheOthersAreRebuilt) {
  Posted c;
  const std::vector<IndexStep> steps = c.steps();
  for (const fs::path& held : {c.HTER, c.HMOV[4]}) {
    SCOPED_TRACE(held);
    const std::string dbf = qortest::readFile(held);
    const std::string cdx = qortest::readFile(xbase::io::companion(held, ".CDX"));
    fs::remove(xbase::io::companion(c.HMAE, ".CDX"));
    std::unique_ptr<Table> kept;
    qortest::OtherStation other([&] { return (kept = Table::open(held).table) != nullptr; });
    ASSERT_TRUE(other.holding());
    std::vector<fs::path> told;
    IndexRebuildEvents events;
    events.failed = [&](const fs::path& p) { told.push_back(p); };
    EXPECT_EQ(rebuildIndexes(c.session.Pub, c.session.Bas, events), 37);
    EXPECT_EQ(told, std::vector<fs::path>{held});
    EXPECT_EQ(qortest::readFile(held), dbf);
    EXPECT_EQ(qortest::readFile(xbase::io::companion(held, ".CDX")), cdx);
    EXPECT_TRUE(fs::exists(xbase::io::companion(c.HMAE, ".CDX")));
  }
}

TEST(IndexRebuild, AKilledRewriteLeavesTheOldTableOrTheNewOneWhole) {
  Posted c;
  const fs::path july = c.HMOV[6];
  for (const char* ext : {".DBF", ".CDX"}) fs::remove(xbase::io::companion(july, ext));
  xbase::Structure older = c.session.Bas.HO;
  older.pop_back();  // HOFECH2 came later
  Table::create(july, older);
  constexpr std::uint32_t kRows = 20000;
  {
    xbase::OpenOptions o;
    o.mode = xbase::OpenMode::Exclusive;
    auto t = Table::openOrThrow(july, o);
    for (std::uint32_t i = 0; i < kRows; ++i) {
      t->append();
      t->putString("HOCODIGO", "110510");
      if (i % 4 == 0) t->deleteRecord();
    }
  }
  const std::string old = qortest::readFile(july);
  int sawOld = 0;
  for (int delay : {2, 10, 30, 60, 120, 250}) {
    SCOPED_TRACE(delay);
    qortest::writeFile(july, old);
    pid_t child = fork();
    if (child == 0) {
      rewriteMovement(july, c.session.Bas.HO);
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    xbase::OpenOptions o;
    o.readOnly = true;
    o.openIndex = false;
    auto t = Table::openOrThrow(july, o);
    if (t->structure().size() == older.size()) {
      EXPECT_EQ(qortest::readFile(july), old);
      ++sawOld;
    } else {
      EXPECT_EQ(t->structure().size(), c.session.Bas.HO.size());
      EXPECT_EQ(t->recordCount(), kRows / 4 * 3);
    }
  }
  EXPECT_GT(sawOld, 0);
  // The next run completes what the killed one left.
  EXPECT_EQ(rebuildIndexes(c.session.Pub, c.session.Bas, {}), 38);
  xbase::OpenOptions o;
  o.readOnly = true;
  auto t = Table::openOrThrow(july, o);
  EXPECT_EQ(t->recordCount(), kRows / 4 * 3);
  EXPECT_EQ(t->tagCount(), 5);
}
