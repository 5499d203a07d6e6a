#include <gtest/gtest.h>

#include <jpeglib.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "bmp_maker.h"
#include "converter/bmp_reader.h"
#include "converter/conversion.h"
#include "converter/jpeg_writer.h"
#include "platform/process.h"
#include "support/support.h"

using namespace qor::converter;
namespace fs = std::filesystem;

namespace {

struct JpegInfo {
  int width = 0, height = 0, components = 0;
  bool progressive = true;
  std::vector<std::vector<unsigned>> tables;  // luminance, chrominance
  std::vector<int> sampling;                  // h, v of each component
};

struct JumpError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Reads the header with libjpeg itself, the decoder every other reader builds on.
std::optional<JpegInfo> inspect(const std::string& bytes) {
  jpeg_decompress_struct d;
  JumpError err;
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<JumpError*>(c->err)->jump, 1);
  };
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return std::nullopt;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&d, TRUE);
  JpegInfo info;
  info.width = static_cast<int>(d.image_width);
  info.height = static_cast<int>(d.image_height);
  info.components = d.num_components;
  info.progressive = d.progressive_mode;
  for (int t = 0; t < 2; ++t) {
    std::vector<unsigned> q;
    if (d.quant_tbl_ptrs[t])
      for (int i = 0; i < DCTSIZE2; ++i) q.push_back(d.quant_tbl_ptrs[t]->quantval[i]);
    info.tables.push_back(q);
  }
  for (int c = 0; c < d.num_components; ++c) {
    info.sampling.push_back(d.comp_info[c].h_samp_factor);
    info.sampling.push_back(d.comp_info[c].v_samp_factor);
  }
  jpeg_destroy_decompress(&d);
  return info;
}

Bitmap asBitmap(const bmptest::Picture& p) {
  Bitmap b{p.width, p.height, {}};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      auto c = p.at(x, y);
      b.rgb.insert(b.rgb.end(), {c.r, c.g, c.b});
    }
  return b;
}

// What libjpeg's own command-line encoder writes for the same picture and quality, with the
// tables held to 8 bits as a baseline file needs.
JpegInfo cjpeg(const Bitmap& b, int quality) {
  qortest::TempDir dir;
  std::string ppm = "P6\n" + std::to_string(b.width) + " " + std::to_string(b.height) + "\n255\n";
  ppm.append(reinterpret_cast<const char*>(b.rgb.data()), b.rgb.size());
  qortest::writeFile(dir / "in.ppm", ppm);
  auto r = qortest::run({"cjpeg", "-baseline", "-quality", std::to_string(quality), "-outfile",
                         (dir / "out.jpg").string(), (dir / "in.ppm").string()});
  EXPECT_EQ(r.status, 0) << r.output;
  return inspect(qortest::readFile(dir / "out.jpg")).value_or(JpegInfo{});
}

void expectSameEncoding(const JpegInfo& ours, const JpegInfo& reference, int quality) {
  EXPECT_EQ(ours.tables, reference.tables) << "quality " << quality;
  EXPECT_EQ(ours.sampling, reference.sampling) << "quality " << quality;
  EXPECT_FALSE(ours.progressive);
  EXPECT_EQ(ours.components, 3);
}

const fs::path kPixvert = fs::path(QOR_BINARY_DIR) / "app" / "pixvert";

}  // namespace

TEST(JpegWriter, QuantisationTablesAreLibjpegsForTheQuality) {
  if (!qortest::haveProgram("cjpeg")) GTEST_SKIP() << "cjpeg missing";
  Bitmap b = asBitmap(bmptest::colourPicture(40, 24));
  for (int q : {1, 30, 50, 75, 100}) {
    auto jpeg = encodeJpeg(b, q);
    ASSERT_TRUE(jpeg);
    auto info = inspect(*jpeg);
    ASSERT_TRUE(info);
    expectSameEncoding(*info, cjpeg(b, q), q);
  }
}

// Every bitmap form, once converted, is read back by djpeg and ImageMagick at its size.
TEST(JpegWriter, IndependentReadersSeeTheBitmapsSize) {
  if (!qortest::haveProgram("djpeg") || !qortest::haveProgram("identify")) GTEST_SKIP();
  qortest::TempDir dir;
  int n = 0;
  for (const auto& v : bmptest::kVariants) {
    const int w = 17 + n, h = 5 + 2 * n;
    ++n;
    auto p = v.colours ? bmptest::palettePicture(w, h, v.colours) : bmptest::colourPicture(w, h);
    auto src = dir / ("v" + std::to_string(n) + ".bmp");
    qortest::writeFile(src, bmptest::makeBmp(p, v.form));
    ASSERT_TRUE(ConvertImageDefault(src, 30, nullptr)) << v.name;
    auto jpg = defaultTarget(src).string();
    auto d = qortest::run({"djpeg", "-outfile", (dir / "out.ppm").string(), jpg});
    EXPECT_EQ(d.status, 0) << v.name << d.output;
    std::string ppm = qortest::readFile(dir / "out.ppm");
    EXPECT_EQ(ppm.rfind("P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n", 0), 0u)
        << v.name;
    auto id = qortest::run({"identify", "-format", "%w %h", jpg});
    EXPECT_EQ(id.output, std::to_string(w) + " " + std::to_string(h)) << v.name;
  }
}

TEST(CommandLine, ReadsSourceTargetAndQualityAsTheRulesSay) {
  qortest::TempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  for (auto name : {"a/x.bmp", "a/w.bmp", "a/X2.BMP", "a/y.jpg"})
    qortest::writeFile(dir / name, "BM");
  auto P = [&](const char* name) { return (dir / name).string(); };
  struct Case {
    std::vector<std::string> params;
    std::string source, target;
    int quality;
  } cases[] = {
      {{P("a/x.bmp")}, P("a/x.bmp"), "", 255},
      {{P("a/x.bmp"), P("b/y.jpg"), "75"}, P("a/x.bmp"), P("b/y.jpg"), 75},
      {{P("a/x.bmp"), P("c/y.jpg"), "75"}, P("a/x.bmp"), "", 75},  // c is no folder
      {{P("a/y.jpg"), P("a/x.bmp")}, P("a/x.bmp"), "", 255},       // target before the source
      {{P("a/X2.BMP")}, P("a/X2.BMP"), "", 255},
      {{P("a/x.bmp"), P("a/w.bmp")}, P("a/w.bmp"), "", 255},
      {{P("a/x.bmp"), P("a/gone.bmp")}, P("a/x.bmp"), "", 255},
      {{P("a/x.bmp"), P("b/t.jpeg"), P("b/u.jpg"), P("a/w.bmp")}, P("a/x.bmp"), P("b/t.jpeg"), 255},
      {{"x.bmp", "30"}, "", "", 30},  // a bare name has no folder part
      {{P("a/x.bmp"), "0"}, P("a/x.bmp"), "", 255},
      {{P("a/x.bmp"), "101"}, P("a/x.bmp"), "", 255},
      {{P("a/x.bmp"), "300"}, P("a/x.bmp"), "", 255},
      {{P("a/x.bmp"), "100"}, P("a/x.bmp"), "", 100},
      {{P("a/x.bmp"), "a5"}, P("a/x.bmp"), "", 255},
      {{P("a/x.bmp"), "1.5"}, P("a/x.bmp"), "", 255},
      {{P("a/x.bmp"), "0030"}, P("a/x.bmp"), "", 255},
      {{P("a/x.bmp"), "30", "0"}, P("a/x.bmp"), "", 255},
      {{P("a/x.bmp"), "0", "030"}, P("a/x.bmp"), "", 30},
  };
  for (const auto& c : cases) {
    auto cl = parseCommandLine(c.params);
    std::string what = c.params[0] + " ... (" + std::to_string(c.params.size()) + ")";
    EXPECT_EQ(cl.SourceFile.string(), c.source) << what;
    EXPECT_EQ(cl.TargetFile.string(), c.target) << what;
    EXPECT_EQ(cl.CmdQuality, c.quality) << what;
  }
}

TEST(Conversion, AsksBeforeReplacingAndKeepsTheFileOnNo) {
  qortest::TempDir dir;
  auto src = dir / "bild.bmp";
  auto dst = dir / "ziel.jpg";
  qortest::writeFile(src, bmptest::makeBmp(bmptest::colourPicture(9, 9), {}));
  qortest::writeFile(dst, "old");
  QString asked;
  auto answer = [&](bool yes) {
    return [&asked, yes](const QString& q) {
      asked = q;
      return yes;
    };
  };
  EXPECT_FALSE(ConvertImage(src, dst, 50, answer(false)));
  EXPECT_EQ(asked,
            QString::fromUtf8("Die Datei \"ziel.jpg\" ist bereits vorhanden! Möchten Sie die "
                              "bestehende Datei überschreiben?"));
  EXPECT_EQ(qortest::readFile(dst), "old");
  EXPECT_TRUE(ConvertImage(src, dst, 50, answer(true)));
  EXPECT_TRUE(inspect(qortest::readFile(dst)));
}

TEST(Conversion, FailuresWriteNothing) {
  qortest::TempDir dir;
  qortest::writeFile(dir / "kaputt.bmp", "BM not really");
  EXPECT_FALSE(ConvertImageDefault(dir / "kaputt.bmp", 30, nullptr));
  EXPECT_FALSE(fs::exists(dir / "kaputt.jpg"));
  EXPECT_FALSE(ConvertImageDefault(dir / "fehlt.bmp", 30, nullptr));
  // A folder where the target should be cannot be replaced, and no temporary file stays.
  qortest::writeFile(dir / "gut.bmp", bmptest::makeBmp(bmptest::colourPicture(3, 3), {}));
  fs::create_directory(dir / "gut.jpg");
  bool asked = false;
  EXPECT_FALSE(ConvertImageDefault(dir / "gut.bmp", 30, [&](const QString&) {
    asked = true;
    return true;
  }));
  EXPECT_FALSE(asked);  // it is no file that could be replaced
  EXPECT_TRUE(fs::is_directory(dir / "gut.jpg"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

// The program as the error handler starts it: a relative path from the current folder and
// quality 30, with no display at all; the second time the target exists and, with nobody to
// ask, stays as it is.
TEST(Pixvert, BatchRunNeedsNoWindowAndReportsByExitStatus) {
  if (!qortest::haveProgram("cjpeg")) GTEST_SKIP() << "cjpeg missing";
  qortest::TempDir dir;
  fs::create_directory(dir / "ERRORES");
  auto picture = bmptest::colourPicture(30, 20);
  qortest::writeFile(dir / "ERRORES" / "0A1B2C.BMP", bmptest::makeBmp(picture, {}));
  std::string platform = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  ::unsetenv("QT_QPA_PLATFORM");
  ::unsetenv("DISPLAY");
  qor::platform::StartOptions in{dir.path()};
  auto rc = qor::platform::runAndWait(kPixvert, {"./ERRORES/0A1B2C.BMP", "30"}, in);
  auto jpg = dir / "ERRORES" / "0A1B2C.jpg";
  EXPECT_EQ(rc, 0);
  auto info = inspect(qortest::readFile(jpg));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 30);
  expectSameEncoding(*info, cjpeg(asBitmap(picture), 30), 30);

  qortest::writeFile(jpg, "kept");
  EXPECT_EQ(qor::platform::runAndWait(kPixvert, {"./ERRORES/0A1B2C.BMP", "30"}, in), 1);
  EXPECT_EQ(qortest::readFile(jpg), "kept");

  qortest::writeFile(dir / "ERRORES" / "leer.bmp", "");
  EXPECT_EQ(qor::platform::runAndWait(kPixvert, {"ERRORES/leer.bmp"}, in), 1);
  EXPECT_FALSE(fs::exists(dir / "ERRORES" / "leer.jpg"));
  if (!platform.empty()) ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
}

TEST(Pixvert, TargetAndQualityFromTheCommandLine) {
  qortest::TempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  auto picture = bmptest::colourPicture(12, 8);
  qortest::writeFile(dir / "a" / "x.bmp", bmptest::makeBmp(picture, {}));
  auto x = (dir / "a" / "x.bmp").string();
  EXPECT_EQ(qor::platform::runAndWait(kPixvert, {x, (dir / "b" / "y.jpg").string(), "75"}), 0);
  auto y = inspect(qortest::readFile(dir / "b" / "y.jpg"));
  ASSERT_TRUE(y);
  EXPECT_EQ(y->tables, inspect(*encodeJpeg(asBitmap(picture), 75))->tables);
  EXPECT_FALSE(fs::exists(dir / "a" / "x.jpg"));
  // A target in a folder that does not exist: the default target instead.
  EXPECT_EQ(qor::platform::runAndWait(kPixvert, {x, (dir / "c" / "y.jpg").string(), "75"}), 0);
  EXPECT_TRUE(inspect(qortest::readFile(dir / "a" / "x.jpg")));
}
