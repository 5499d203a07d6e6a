#pragma once
// The index expression language: key and FOR expressions stored in a CDX. Compiled once
// into a tree whose result type and width are known before any record is seen, then
// evaluated over raw record buffers.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/date.h"
#include "xbase/error.h"

namespace xbase {

struct FieldSlot {
  std::string name;
  char type;
  int offset;  // byte offset inside the record buffer, the deleted-flag byte being 0
  int length;
  int decimals;
};
using RecordLayout = std::vector<FieldSlot>;

namespace expr {
struct Node;
}

class Expression {
 public:
  // Throws xbase::Error (EG_SYNTAX) naming the expression and what is not supported, when
  // the text cannot be compiled or refers to an unknown field.
  static Expression compile(std::string_view text, const RecordLayout& layout);

  Expression();
  ~Expression();
  Expression(const Expression&);
  Expression& operator=(const Expression&);
  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;

  char type() const;   // 'C', 'N', 'D', 'L'
  int length() const;  // C: width of the result; N, D: 8; L: 1 (= the CDX key length)
  const std::string& text() const;
  // The bytes of the record it reads (offset, length; the deleted flag is byte 0): two records
  // equal in them give it the same value.
  const std::vector<std::pair<int, int>>& reads() const;

  // Key bytes for the CDX, exactly length() bytes: C blank padded; N and D in the 8-byte
  // CDX encoding; L 'T'/'F'.
  std::string key(std::string_view record) const;
  // As key(), into out[0 .. length()); no allocation.
  void keyInto(std::string_view record, char* out) const;
  // As key(), into `out` (resized to length()): no allocation once it has held a key.
  void keyInto(std::string_view record, std::string& out) const;
  bool test(std::string_view record) const;  // value of a logical (FOR) expression

 private:
  std::shared_ptr<const expr::Node> root_;
  std::string text_;
  std::vector<std::pair<int, int>> reads_;
};

std::string encodeNumberKey(double v);
std::string encodeDateKey(const Date& d);   // blank date = 0.0
void encodeNumberKey(double v, char* out);  // 8 bytes

}  // namespace xbase
