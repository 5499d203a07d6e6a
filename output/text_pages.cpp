#include "output/text_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "output/tdosprn.h"
#include "platform/codepage.h"
#include "platform/xtext.h"

namespace qor::output {

std::optional<std::vector<std::string>> RLOADTEXT(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  const std::string all = ss.str();
  std::vector<std::string> records;
  size_t start = 0;
  while (start < all.size()) {
    size_t nl = all.find('\n', start);
    const bool last = nl == std::string::npos;
    if (last) nl = all.size();
    size_t end = nl;
    if (end > start && all[end - 1] == '\r') --end;
    records.push_back(all.substr(start, end - start));
    start = nl + 1;
  }
  return records;
}

std::vector<PageEntry> RNUMPAGYREG(const std::vector<std::string>& records) {
  std::vector<PageEntry> pages;
  int start = 1;
  const int n = static_cast<int>(records.size());
  for (int r = 1; r <= n; ++r) {
    if (records[r - 1].find('\x0C') != std::string::npos) {
      pages.push_back({static_cast<int>(pages.size()) + 1, start, r});
      start = r + 1;
    }
  }
  if (start <= n) pages.push_back({static_cast<int>(pages.size()) + 1, start, n});
  return pages;
}

QString RLOADPAGE(const std::vector<std::string>& records, int first, int last) {
  std::string text;
  for (int r = std::max(first, 1); r <= last && r <= static_cast<int>(records.size()); ++r) {
    text += records[r - 1];
    text += "\r\n";
  }
  std::erase_if(text, [](char c) { return c == '\x0F' || c == '\x12' || c == '\x1B'; });
  return platform::fromCp1252(platform::cp850ToCp1252(text));
}

QString pageLabel(int page, int pages) {
  return QStringLiteral("Página...%1/%2").arg(page).arg(pages);
}

double RVALOR(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == '.') kept += c;
  }
  const double v = platform::Val(kept);
  return text.find('-') != std::string_view::npos ? -v : v;
}

std::optional<std::pair<int, int>> printRange(const std::vector<PageEntry>& pages,
                                              PrintChoice choice, int currentPage,
                                              std::string_view fromText, std::string_view toText) {
  if (pages.empty()) return std::nullopt;
  const int count = static_cast<int>(pages.size());
  auto clamp = [&](double page) {
    return static_cast<int>(std::clamp(std::floor(page), 1.0, static_cast<double>(count)));
  };
  int from = 1, to = count;
  if (choice == PrintChoice::Current) {
    from = to = clamp(currentPage);
  } else if (choice == PrintChoice::Range) {
    from = clamp(RVALOR(fromText));
    to = clamp(RVALOR(toText));
    if (from > to) return std::nullopt;
  }
  return std::pair{pages[from - 1].first, pages[to - 1].last};
}

void reprint(const std::vector<std::string>& records, int first, int last, TDosPrn& printer) {
  printer.StartPage();
  int row = 1;
  for (int r = first; r <= last && r <= static_cast<int>(records.size()); ++r) {
    std::string line = records[r - 1];
    std::replace(line.begin(), line.end(), '\x12', ' ');
    const bool formFeed = line.find('\x0C') != std::string::npos;
    std::replace(line.begin(), line.end(), '\x0C', ' ');
    line = platform::RTrim(line);
    const std::string rest = line.empty() ? std::string() : line.substr(1);
    if (!line.empty() && line[0] == '\x0F') {
      printer.SayCmp(row, 0, rest, false);
    } else {
      printer.Say(row, 0, rest, false);
    }
    if (formFeed) {
      row = 1;
      printer.EndPage();
      printer.StartPage();
    } else {
      ++row;
    }
  }
}

std::string RCREATXT(const std::filesystem::path& folder) {
  using namespace std::chrono;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // Seconds since midnight with hundredths; its logarithm's last eight digits make the name.
    const auto now = system_clock::now();
    const auto t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto cs = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
    const double seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec +
                           static_cast<double>(cs) / 100.0 + attempt * 0.01;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%15.12f", std::log(std::max(seconds, 1.01)));
    const std::string digits = std::string(buf).substr(std::string(buf).size() - 8);
    const std::string name = digits + ".TXT";
    const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) throw std::system_error(errno, std::generic_category(), name);
  }
  throw std::system_error(EEXIST, std::generic_category(), "RCREATXT");
}

}  // namespace qor::output
