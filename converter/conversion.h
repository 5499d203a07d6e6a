#pragma once
// The converter's work without its window: the command line, the default target and the
// conversion of one bitmap into a JPEG file.
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qor::converter {

constexpr std::uint8_t kNoQuality = 255;

struct CommandLine {
  std::filesystem::path SourceFile;
  std::filesystem::path TargetFile;
  std::uint8_t CmdQuality = kNoQuality;
};

// The file pass and then the quality pass over the parameters (without the program name).
CommandLine parseCommandLine(const std::vector<std::string>& params);

// The extension in lower case, with its dot (".bmp"); empty when there is none.
std::string lowerExtension(const std::filesystem::path& file);
bool isBitmapName(const std::filesystem::path& file);
bool isJpegName(const std::filesystem::path& file);
// True when the folder part names an existing folder (a bare name has no folder part).
bool folderExists(const std::filesystem::path& file);

// The source with its extension replaced by ".jpg".
std::filesystem::path defaultTarget(const std::filesystem::path& source);

// Asked before an existing target is replaced; true = replace.
using ConfirmOverwrite = std::function<bool(const QString& question)>;
QString overwriteQuestion(const std::filesystem::path& target);

// Reads the bitmap, encodes it and writes the target; when the target exists `confirm` is
// asked first. True when the file was written. Any failure leaves the target as it was.
bool ConvertImage(const std::filesystem::path& source, const std::filesystem::path& target,
                  std::uint8_t quality, const ConfirmOverwrite& confirm);
bool ConvertImageDefault(const std::filesystem::path& source, std::uint8_t quality,
                         const ConfirmOverwrite& confirm);

// The conversion of the "Konvertieren" button: the command-line quality when there is one,
// else `shownQuality`; the target when its folder exists, else the default target. Nothing
// happens (false) when the source is not a ".bmp".
bool convertSource(const CommandLine& cl, int shownQuality, const ConfirmOverwrite& confirm);

}  // namespace qor::converter
