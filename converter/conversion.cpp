#include "converter/conversion.h"

#include <QFile>
#include <algorithm>

#include "converter/bmp_reader.h"
#include "converter/jpeg_writer.h"
#include "platform/registry.h"

namespace qor::converter {

std::string lowerExtension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

bool isBitmapName(const std::filesystem::path& file) {
  return lowerExtension(file) == ".bmp";
}

bool isJpegName(const std::filesystem::path& file) {
  std::string ext = lowerExtension(file);
  return ext == ".jpg" || ext == ".jpeg";
}

bool folderExists(const std::filesystem::path& file) {
  std::error_code ec;
  return file.has_parent_path() && std::filesystem::is_directory(file.parent_path(), ec);
}

CommandLine parseCommandLine(const std::vector<std::string>& params) {
  CommandLine cl;
  for (const auto& p : params) {
    std::filesystem::path file(p);
    if (!folderExists(file)) continue;
    std::error_code ec;
    if (isBitmapName(file) && std::filesystem::is_regular_file(file, ec)) {
      cl.SourceFile = file;
    } else if (isJpegName(file) && !cl.SourceFile.empty()) {
      cl.TargetFile = file;
      break;
    }
  }
  for (const auto& p : params) {
    if (p.empty() || p.size() > 3 ||
        !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    int q = std::stoi(p);
    cl.CmdQuality = q >= 1 && q <= 100 ? static_cast<std::uint8_t>(q) : kNoQuality;
  }
  return cl;
}

std::filesystem::path defaultTarget(const std::filesystem::path& source) {
  return std::filesystem::path(source).replace_extension(".jpg");
}

QString overwriteQuestion(const std::filesystem::path& target) {
  return QStringLiteral("Die Datei \"") + QFile::decodeName(target.filename().string().c_str()) +
         QStringLiteral("\" ist ") +
         QStringLiteral("bereits vorhanden! Möchten Sie die bestehende Datei überschreiben?");
}

bool ConvertImage(const std::filesystem::path& source, const std::filesystem::path& target,
                  std::uint8_t quality, const ConfirmOverwrite& confirm) {
  auto bitmap = readBmpFile(source);
  if (!bitmap) return false;
  auto jpeg = encodeJpeg(*bitmap, quality);
  if (!jpeg) return false;
  std::error_code ec;
  // A folder of that name is no file to replace: the write fails without a question.
  if (std::filesystem::exists(target, ec) && !std::filesystem::is_directory(target, ec) &&
      !(confirm && confirm(overwriteQuestion(target))))
    return false;
  return !platform::writeFileAtomically(target, *jpeg);
}

bool ConvertImageDefault(const std::filesystem::path& source, std::uint8_t quality,
                         const ConfirmOverwrite& confirm) {
  return ConvertImage(source, defaultTarget(source), quality, confirm);
}

bool convertSource(const CommandLine& cl, int shownQuality, const ConfirmOverwrite& confirm) {
  std::uint8_t quality = cl.CmdQuality >= 1 && cl.CmdQuality <= 100
                             ? cl.CmdQuality
                             : static_cast<std::uint8_t>(std::clamp(shownQuality, 1, 100));
  if (!isBitmapName(cl.SourceFile)) return false;
  if (folderExists(cl.TargetFile))
    return ConvertImage(cl.SourceFile, cl.TargetFile, quality, confirm);
  return ConvertImageDefault(cl.SourceFile, quality, confirm);
}

}  // namespace qor::converter
