#include "admin/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "xbase/error.h"
#include "xbase/table.h"

namespace qor::admin {

namespace fs = std::filesystem;

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool isDbf(const fs::path& p) {
  return upper(p.extension().string()) == ".DBF";
}

// The company files of the folder, by name.
std::vector<fs::path> companyFiles(const fs::path& folder, std::string_view code) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file(ec) && !e.is_symlink(ec) &&
        companyFileName(e.path().filename().string(), code))
      out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

// Every table of the list, opened (without its index) so that nobody posts while it is read or
// replaced; `exclusive` for the restore, else shared with a lock of the whole file.
struct HeldTables {
  std::vector<std::unique_ptr<xbase::Table>> tables;
  std::string refused;  // the table that could not be had
  std::string broken;   // the table that could not be read
};
HeldTables holdTables(const std::vector<fs::path>& files, bool exclusive) {
  HeldTables h;
  for (const fs::path& f : files) {
    if (!isDbf(f)) continue;
    xbase::OpenOptions o;
    o.mode = exclusive ? xbase::OpenMode::Exclusive : xbase::OpenMode::Shared;
    o.openIndex = false;
    xbase::Table::OpenResult r;
    try {
      r = xbase::Table::open(f, o);
    } catch (const xbase::Error&) {
      // A broken table is what a restore puts right; a backup would save it broken.
      if (exclusive) continue;
      h.broken = f.string();
      h.tables.clear();
      return h;
    }
    if (r.status != xbase::OpenStatus::Ok || (!exclusive && !r.table->lockFile())) {
      h.refused = f.string();
      h.tables.clear();
      return h;
    }
    h.tables.push_back(std::move(r.table));
  }
  return h;
}

void removeQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

}  // namespace

std::string backupName(std::string_view code, std::string_view yy) {
  return "H" + std::string(code) + "ANO" + std::string(yy) + ".ZIP";
}

bool companyFileName(std::string_view name, std::string_view code) {
  const std::string n = upper(name);
  const std::size_t dot = n.find('.');
  if (dot == std::string::npos || code.size() != 2) return false;
  const std::string base = n.substr(0, dot), ext = n.substr(dot);
  if (ext != ".DBF" && ext != ".CDX" && ext != ".FPT") return false;
  if (base.size() != 6 && base.size() != 8) return false;
  if (base[0] != 'H' || !std::isupper(static_cast<unsigned char>(base[1])) ||
      base.compare(2, 2, upper(code)) != 0)
    return false;
  return std::all_of(base.begin() + 4, base.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) ||
           std::isupper(static_cast<unsigned char>(c));
  });
}

ArchiveResult writeBackup(const fs::path& folder, std::string_view code, const fs::path& target,
                          const FileProgress& progress) {
  ArchiveResult result;
  std::error_code ec;
  const fs::path partial = target.parent_path() / (target.filename().string() + ".partial");
  std::vector<fs::path> files;
  for (const fs::path& f : companyFiles(folder, code))
    if (!fs::equivalent(f, target, ec) && !fs::equivalent(f, partial, ec)) files.push_back(f);

  HeldTables held = holdTables(files, false);
  if (!held.refused.empty()) {
    result.status = ArchiveStatus::Held;
    result.detail = held.refused;
    return result;
  }
  if (!held.broken.empty()) {
    result.detail = held.broken;
    return result;
  }

  removeQuietly(partial);
  int err = 0;
  Zip z(zip_open(partial.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err));
  if (!z) {
    result.detail = partial.string();
    return result;
  }
  for (const fs::path& f : files) {
    zip_source_t* src = zip_source_file(z.get(), f.c_str(), 0, -1);
    if (!src) {
      result.detail = f.string();
      return result;
    }
    const zip_int64_t i = zip_file_add(z.get(), f.filename().c_str(), src, ZIP_FL_ENC_GUESS);
    if (i < 0) {
      zip_source_free(src);
      result.detail = f.string();
      return result;
    }
    zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 8);
  }
  // The files are read and deflated at the close, one after another.
  struct State {
    const FileProgress* progress;
    int files;
    int told = 0;
  } state{&progress, static_cast<int>(files.size())};
  if (progress && !files.empty())
    zip_register_progress_callback_with_state(
        z.get(), 0.001,
        [](zip_t*, double done, void* ud) {
          auto* s = static_cast<State*>(ud);
          const int n = std::min(s->files, static_cast<int>(done * s->files));
          while (s->told < n) (*s->progress)(++s->told);
        },
        nullptr, &state);
  if (zip_close(z.get()) != 0) {
    result.detail = zip_strerror(z.get());
    removeQuietly(partial);
    return result;
  }
  z.release();
  while (progress && state.told < state.files) progress(++state.told);
  fs::rename(partial, target, ec);
  if (ec) {
    result.detail = target.string();
    removeQuietly(partial);
    return result;
  }
  result.status = ArchiveStatus::Done;
  result.files = static_cast<int>(files.size());
  return result;
}

std::string entryRefusal(std::string_view name, std::string_view code, std::uint32_t unixMode) {
  const std::uint32_t type = unixMode & S_IFMT;
  if (type != 0 && type != S_IFREG) return "not a regular file";
  if (!companyFileName(name, code)) return "not a file of the company";
  return {};
}

ArchiveResult restoreBackup(const fs::path& archive, const fs::path& folder, std::string_view code,
                            const FileProgress& progress, std::uint64_t limit) {
  ArchiveResult result;
  int err = 0;
  Zip z(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
  if (!z) {
    result.detail = archive.string();
    return result;
  }

  // ---- every entry checked before anything is written
  struct Entry {
    zip_uint64_t index;
    std::string name;  // as it goes into the folder
    zip_uint64_t size;
  };
  std::vector<Entry> entries;
  std::set<std::string> names;
  std::uint64_t total = 0;
  const zip_int64_t count = zip_get_num_entries(z.get(), 0);
  auto refuse = [&](const std::string& what) {
    result.status = ArchiveStatus::Refused;
    result.detail = what;
    return result;
  };
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z.get(), index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE)) {
      result.detail = archive.string();
      return result;
    }
    const std::string name = st.name;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(z.get(), index, 0, &opsys, &attributes);
    const std::uint32_t mode = opsys == ZIP_OPSYS_UNIX ? attributes >> 16 : 0;
    if (std::string why = entryRefusal(name, code, mode); !why.empty())
      return refuse(name + ": " + why);
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      return refuse(name + ": encrypted");
    const std::string target = upper(name);
    if (!names.insert(target).second) return refuse(name + ": twice in the archive");
    if (st.size > limit || total + st.size > limit) return refuse(name + ": too large");
    total += st.size;
    entries.push_back({index, target, st.size});
  }

  HeldTables held = holdTables(companyFiles(folder, code), true);
  if (!held.refused.empty()) {
    result.status = ArchiveStatus::Held;
    result.detail = held.refused;
    return result;
  }

  // ---- extracted apart, then moved in
  const fs::path work = folder / (".restore-" + std::to_string(::getpid()));
  removeQuietly(work);
  std::error_code ec;
  fs::create_directory(work, ec);
  if (ec) {
    result.detail = work.string();
    return result;
  }
  std::vector<char> buffer(1 << 16);
  int n = 0;
  for (const Entry& e : entries) {
    const fs::path out = work / e.name;
    bool whole = false;
    zip_file_t* in = zip_fopen_index(z.get(), e.index, 0);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (in && fd >= 0) {
      std::uint64_t written = 0;
      whole = true;
      for (;;) {
        const zip_int64_t got = zip_fread(in, buffer.data(), buffer.size());
        if (got < 0) whole = false;  // damaged data or a wrong checksum
        if (got <= 0) break;
        written += static_cast<std::uint64_t>(got);
        if (written > e.size ||
            ::write(fd, buffer.data(), static_cast<size_t>(got)) != static_cast<ssize_t>(got)) {
          whole = false;
          break;
        }
      }
      whole = whole && written == e.size && ::fsync(fd) == 0;
    }
    if (in && zip_fclose(in) != 0) whole = false;
    if (fd >= 0 && ::close(fd) != 0) whole = false;
    if (!whole) {
      removeQuietly(work);
      result.detail = e.name;
      return result;
    }
    if (progress) progress(++n);
  }
  for (const Entry& e : entries) {
    fs::rename(work / e.name, folder / e.name, ec);
    if (ec) {
      result.detail = e.name;
      removeQuietly(work);
      return result;
    }
  }
  removeQuietly(work);
  result.status = ArchiveStatus::Done;
  result.files = static_cast<int>(entries.size());
  return result;
}

}  // namespace qor::admin
