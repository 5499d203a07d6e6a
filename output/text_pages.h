#pragma once
// The paged text of the text preview: the lines of a print file as the text printer wrote
// them (CP850 bytes, control codes included), its pages, what a page shows and what a
// reprint sends. No window here.
#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::output {

class TDosPrn;

// One entry of the page list (APAGS): record numbers count from 1.
struct PageEntry {
  int page = 0;
  int first = 0;
  int last = 0;
  bool operator==(const PageEntry&) const = default;
};

// RLOADTEXT: each line of the file, without its line end, is one record. nullopt when the
// file cannot be read.
std::optional<std::vector<std::string>> RLOADTEXT(const std::filesystem::path& file);

// RNUMPAGYREG: a page ends with the record that holds a form feed. Records after the last
// form feed form one more page, so a text without any form feed is one page.
std::vector<PageEntry> RNUMPAGYREG(const std::vector<std::string>& records);

// RLOADPAGE: records first..last joined with CR LF, without the pitch and escape bytes
// 0x0F 0x12 0x1B (the form feed stays), decoded from CP850 for the screen.
QString RLOADPAGE(const std::vector<std::string>& records, int first, int last);

// "Página...3/7".
QString pageLabel(int page, int pages);

// RVALOR: the digits and points of the text read as a number, negative when it holds a "-".
double RVALOR(std::string_view text);

// Choices of the reprint dialog: 1 all pages, 2 the page shown, 3 the pages typed.
enum class PrintChoice { All = 1, Current = 2, Range = 3 };

// The records to reprint; page numbers typed outside the pages that exist are clamped to
// them. nullopt when nothing is to be printed (no page, or a range that ends before it
// begins).
std::optional<std::pair<int, int>> printRange(const std::vector<PageEntry>& pages,
                                              PrintChoice choice, int currentPage,
                                              std::string_view fromText = {},
                                              std::string_view toText = {});

// PRINTPRV's loop: the records first..last sent to the printer again. The bytes are already
// in the printer's code page and go out unchanged.
void reprint(const std::vector<std::string>& records, int first, int last, TDosPrn& printer);

// RCREATXT: a new, empty file named by eight digits and ".TXT" in `folder`, created
// exclusively so that two programs never share it. Returns its name (without the folder);
// throws std::system_error when no such file can be created.
std::string RCREATXT(const std::filesystem::path& folder = ".");

}  // namespace qor::output
