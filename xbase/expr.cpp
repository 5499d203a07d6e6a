#include "xbase/expr.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace xbase {
namespace expr {

// Every intermediate text fits here; compile() refuses expressions that would need more.
constexpr int kMaxCap = 2048;
constexpr int kMaxDepth = 200;  // parser levels; about four per parenthesis

// A compiled node. Character results have a fixed maximum width (len) and an actual width
// returned by c(); c() needs `cap` bytes at out because children evaluate in place.
struct Node {
  char type = 'C';
  int len = 0;
  int cap = 0;
  bool isConst = false;
  virtual ~Node() = default;
  virtual int c(const char*, char*) const { return 0; }
  virtual double n(const char*) const { return 0; }
  virtual std::int64_t d(const char*) const { return 0; }  // Julian day, 0 = blank
  virtual bool l(const char*) const { return false; }
};
using P = std::shared_ptr<Node>;

namespace {

// ---- value helpers -------------------------------------------------------------------------

double parseNumber(const char* s, int n) {
  int i = 0;
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int j = i;
  while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
  if (j < n && s[j] == '.') {
    ++j;
    while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
  }
  double v = 0;
  if (j > i) std::from_chars(s + i, s + j, v);
  return neg ? -v : v;
}

std::int64_t daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

constexpr std::int64_t kJulianOf1970 = 2440588;

void civilFromJulian(std::int64_t jdn, int& y, int& m, int& d) {
  std::int64_t z = jdn - kJulianOf1970 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = static_cast<int>(z - era * 146097);
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe + era * 400) + (m <= 2);
}

std::int64_t parseDate(const char* s) {
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    v[i] = s[i] - '0';
  }
  const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  const int m = v[4] * 10 + v[5];
  const int d = v[6] * 10 + v[7];
  if (m < 1 || m > 12 || d < 1 || d > 31) return 0;
  return daysFromCivil(y, m, d) + kJulianOf1970;
}

void writeDtos(std::int64_t jdn, char* out) {
  if (jdn <= 0) {
    std::memset(out, ' ', 8);
    return;
  }
  int y, m, d;
  civilFromJulian(jdn, y, m, d);
  const int v[3] = {y, m, d};
  const int w[3] = {4, 2, 2};
  int p = 0;
  for (int k = 0; k < 3; ++k) {
    int x = v[k];
    for (int i = w[k] - 1; i >= 0; --i) {
      out[p + i] = static_cast<char>('0' + x % 10);
      x /= 10;
    }
    p += w[k];
  }
}

// STR(): right aligned in `len`, `dec` decimals, rounded half away from zero; asterisks
// when it does not fit (what every xBase engine stores).
void formatNumber(double v, int len, int dec, char* out) {
  std::memset(out, ' ', static_cast<std::size_t>(len));
  char buf[400];
  int n = 0;
  const double scaled = std::fabs(v) * std::pow(10.0, dec);
  if (scaled < 9e17) {
    auto u = static_cast<std::uint64_t>(std::floor(scaled + 0.5 + scaled * 1e-15));
    char digits[24];
    int nd = 0;
    do {
      digits[nd++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0 || nd <= dec);
    if (v < 0) {
      bool nonzero = false;
      for (int i = 0; i < nd; ++i) nonzero |= digits[i] != '0';
      if (nonzero) buf[n++] = '-';
    }
    for (int i = nd - 1; i >= 0; --i) {
      buf[n++] = digits[i];
      if (i == dec && dec > 0) buf[n++] = '.';
    }
  } else {
    n = std::snprintf(buf, sizeof buf, "%.*f", dec, v);
    if (n < 0 || n >= static_cast<int>(sizeof buf)) n = len + 1;
  }
  if (n > len) {
    std::memset(out, '*', static_cast<std::size_t>(len));
    return;
  }
  std::memcpy(out + len - n, buf, static_cast<std::size_t>(n));
}

unsigned char upper1252(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<unsigned char>(c - 16);
  if (c == 0xFF) return 0x9F;
  return c;
}

unsigned char lower1252(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 16);
  if (c == 0x9F) return 0xFF;
  return c;
}

// ---- leaves --------------------------------------------------------------------------------

struct FieldC : Node {
  int off;
  FieldC(int o, int l) : off(o) { type = 'C', len = cap = l; }
  int c(const char* r, char* out) const override {
    std::memcpy(out, r + off, static_cast<std::size_t>(len));
    return len;
  }
};
struct FieldN : Node {
  int off, w;
  FieldN(int o, int l) : off(o), w(l) { type = 'N'; }
  double n(const char* r) const override { return parseNumber(r + off, w); }
};
struct FieldD : Node {
  int off;
  explicit FieldD(int o) : off(o) { type = 'D'; }
  std::int64_t d(const char* r) const override { return parseDate(r + off); }
};
struct FieldL : Node {
  int off;
  explicit FieldL(int o) : off(o) { type = 'L'; }
  bool l(const char* r) const override {
    const char v = r[off];
    return v == 'T' || v == 't' || v == 'Y' || v == 'y';
  }
};
struct ConstC : Node {
  std::string v;
  explicit ConstC(std::string s) : v(std::move(s)) {
    type = 'C', len = cap = static_cast<int>(v.size()), isConst = true;
  }
  int c(const char*, char* out) const override {
    std::memcpy(out, v.data(), v.size());
    return len;
  }
};
struct ConstN : Node {
  double v;
  explicit ConstN(double x) : v(x) { type = 'N', isConst = true; }
  double n(const char*) const override { return v; }
};
struct ConstL : Node {
  bool v;
  explicit ConstL(bool x) : v(x) { type = 'L', isConst = true; }
  bool l(const char*) const override { return v; }
};
struct Deleted : Node {
  Deleted() { type = 'L'; }
  bool l(const char* r) const override { return r[0] == '*'; }
};

// ---- character operators and functions ----------------------------------------------------

struct Concat : Node {
  P a, b;
  bool minus;  // a - b: a's trailing blanks move to the end
  Concat(P x, P y, bool m) : a(std::move(x)), b(std::move(y)), minus(m) {
    type = 'C', len = a->len + b->len, cap = std::max(a->cap, a->len + b->cap);
  }
  int c(const char* r, char* out) const override {
    const int la = a->c(r, out);
    const int lb = b->c(r, out + la);
    if (!minus) return la + lb;
    int t = la;
    while (t > 0 && out[t - 1] == ' ') --t;
    std::memmove(out + t, out + la, static_cast<std::size_t>(lb));
    std::memset(out + t + lb, ' ', static_cast<std::size_t>(la - t));
    return la + lb;
  }
};

enum class Fn { Left, Right, Substr, Upper, Lower, Trim, LTrim, AllTrim, PadL, PadR, PadC };

struct TextFn : Node {
  Fn fn;
  P a;
  int p1, p2;  // LEFT/RIGHT/PAD width; SUBSTR start and width
  char fill;
  TextFn(Fn f, P x, int q1, int q2, char fl) : fn(f), a(std::move(x)), p1(q1), p2(q2), fill(fl) {
    type = 'C';
    switch (fn) {
      case Fn::Left:
      case Fn::Right:
        len = std::clamp(p1, 0, a->len);
        break;
      case Fn::Substr:
        len = std::clamp(p2, 0, std::max(0, a->len - p1));
        break;
      case Fn::PadL:
      case Fn::PadR:
      case Fn::PadC:
        len = std::max(p1, 0);
        break;
      default:
        len = a->len;
    }
    cap = std::max(a->cap, len);
  }
  int c(const char* r, char* out) const override {
    int n = a->c(r, out);
    switch (fn) {
      case Fn::Left:
        return std::min(n, len);
      case Fn::Right: {
        const int k = std::min(n, len);
        std::memmove(out, out + n - k, static_cast<std::size_t>(k));
        return k;
      }
      case Fn::Substr: {
        if (p1 >= n) return 0;
        const int k = std::min(n - p1, len);
        std::memmove(out, out + p1, static_cast<std::size_t>(k));
        return k;
      }
      case Fn::Upper:
        for (int i = 0; i < n; ++i)
          out[i] = static_cast<char>(upper1252(static_cast<unsigned char>(out[i])));
        return n;
      case Fn::Lower:
        for (int i = 0; i < n; ++i)
          out[i] = static_cast<char>(lower1252(static_cast<unsigned char>(out[i])));
        return n;
      case Fn::Trim:
        while (n > 0 && out[n - 1] == ' ') --n;
        return n;
      case Fn::LTrim:
      case Fn::AllTrim: {
        int s = 0;
        while (s < n && out[s] == ' ') ++s;
        std::memmove(out, out + s, static_cast<std::size_t>(n - s));
        n -= s;
        if (fn == Fn::AllTrim)
          while (n > 0 && out[n - 1] == ' ') --n;
        return n;
      }
      case Fn::PadR:
        if (n >= len) return len;
        std::memset(out + n, fill, static_cast<std::size_t>(len - n));
        return len;
      case Fn::PadL:
        if (n >= len) return len;
        std::memmove(out + len - n, out, static_cast<std::size_t>(n));
        std::memset(out, fill, static_cast<std::size_t>(len - n));
        return len;
      case Fn::PadC: {
        if (n >= len) return len;
        const int left = (len - n) / 2;
        std::memmove(out + left, out, static_cast<std::size_t>(n));
        std::memset(out, fill, static_cast<std::size_t>(left));
        std::memset(out + left + n, fill, static_cast<std::size_t>(len - n - left));
        return len;
      }
    }
    return n;
  }
};

struct Str : Node {
  P a;
  int dec;
  bool zero;
  Str(P x, int l, int d, bool z) : a(std::move(x)), dec(d), zero(z) { type = 'C', len = cap = l; }
  int c(const char* r, char* out) const override {
    formatNumber(a->n(r), len, dec, out);
    if (zero && out[0] != '*') {
      bool neg = false;
      for (int i = 0; i < len && (out[i] == ' ' || out[i] == '-'); ++i) {
        neg |= out[i] == '-';
        out[i] = '0';
      }
      if (neg) out[0] = '-';
    }
    return len;
  }
};

struct Dtos : Node {
  P a;
  explicit Dtos(P x) : a(std::move(x)) { type = 'C', len = cap = 8; }
  int c(const char* r, char* out) const override {
    writeDtos(a->d(r), out);
    return 8;
  }
};

// ---- numbers and dates ---------------------------------------------------------------------

struct Val : Node {
  P a;
  explicit Val(P x) : a(std::move(x)) { type = 'N'; }
  double n(const char* r) const override {
    char buf[kMaxCap];
    return parseNumber(buf, a->c(r, buf));
  }
};

struct Arith : Node {
  P a, b;
  char op;
  Arith(P x, P y, char o) : a(std::move(x)), b(std::move(y)), op(o) {
    type = 'N', isConst = a->isConst && b->isConst;
  }
  double n(const char* r) const override {
    const double x = a->n(r), y = b->n(r);
    switch (op) {
      case '+':
        return x + y;
      case '-':
        return x - y;
      case '*':
        return x * y;
      case '/':
        return y == 0 ? 0 : x / y;
      default:
        return y == 0 ? 0 : std::fmod(x, y);
    }
  }
};

struct Neg : Node {
  P a;
  explicit Neg(P x) : a(std::move(x)) { type = 'N', isConst = a->isConst; }
  double n(const char* r) const override { return -a->n(r); }
};

struct DateArith : Node {  // D + N, N + D, D - N (result D) and D - D (result N)
  P a, b;
  bool minus;
  DateArith(P x, P y, bool m) : a(std::move(x)), b(std::move(y)), minus(m) {
    type = (a->type == 'D' && b->type == 'D') ? 'N' : 'D';
  }
  std::int64_t d(const char* r) const override {
    const P& dd = a->type == 'D' ? a : b;
    const P& nn = a->type == 'D' ? b : a;
    const std::int64_t base = dd->d(r);
    if (base == 0) return 0;
    const auto k = static_cast<std::int64_t>(std::llround(nn->n(r)));
    return minus ? base - k : base + k;
  }
  double n(const char* r) const override { return static_cast<double>(a->d(r) - b->d(r)); }
};

struct DatePart : Node {  // YEAR(), MONTH(), DAY()
  P a;
  int part;
  DatePart(P x, int p) : a(std::move(x)), part(p) { type = 'N'; }
  double n(const char* r) const override {
    const std::int64_t j = a->d(r);
    if (j == 0) return 0;
    int y, m, d;
    civilFromJulian(j, y, m, d);
    return part == 0 ? y : part == 1 ? m : d;
  }
};

// ---- logic ---------------------------------------------------------------------------------

enum class Cmp { Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Contains };

struct Compare : Node {
  P a, b;
  Cmp op;
  Compare(P x, P y, Cmp o) : a(std::move(x)), b(std::move(y)), op(o) { type = 'L'; }

  static int order(double x, double y) { return x < y ? -1 : x > y ? 1 : 0; }
  bool l(const char* r) const override {
    int rel = 0;
    switch (a->type) {
      case 'N':
        rel = order(a->n(r), b->n(r));
        break;
      case 'D':
        rel = order(static_cast<double>(a->d(r)), static_cast<double>(b->d(r)));
        break;
      case 'L':
        rel = static_cast<int>(a->l(r)) - static_cast<int>(b->l(r));
        break;
      default:
        return text(r);
    }
    return decide(rel);
  }
  bool decide(int rel) const {
    switch (op) {
      case Cmp::Eq:
      case Cmp::ExactEq:
        return rel == 0;
      case Cmp::Ne:
        return rel != 0;
      case Cmp::Lt:
        return rel < 0;
      case Cmp::Le:
        return rel <= 0;
      case Cmp::Gt:
        return rel > 0;
      case Cmp::Ge:
        return rel >= 0;
      case Cmp::Contains:
        return false;
    }
    return false;
  }
  bool text(const char* r) const {
    char x[kMaxCap], y[kMaxCap];
    const int lx = a->c(r, x), ly = b->c(r, y);
    switch (op) {
      case Cmp::Contains:
        return ly >= lx && (lx == 0 || std::search(y, y + ly, x, x + lx) != y + ly);
      case Cmp::ExactEq:
        return lx == ly && std::memcmp(x, y, static_cast<std::size_t>(lx)) == 0;
      case Cmp::Eq:
      case Cmp::Ne: {
        // "=" without SET EXACT: the left side begins with the right side.
        bool eq = true;
        for (int i = 0; i < ly && eq; ++i) eq = (i < lx ? x[i] : ' ') == y[i];
        return op == Cmp::Eq ? eq : !eq;
      }
      default: {
        const int m = std::max(lx, ly);
        int rel = 0;
        for (int i = 0; i < m && rel == 0; ++i) {
          const auto cx = static_cast<unsigned char>(i < lx ? x[i] : ' ');
          const auto cy = static_cast<unsigned char>(i < ly ? y[i] : ' ');
          rel = cx < cy ? -1 : cx > cy ? 1 : 0;
        }
        return decide(rel);
      }
    }
  }
};

struct Logic : Node {
  P a, b;
  char op;  // '&', '|', '!'
  Logic(P x, P y, char o) : a(std::move(x)), b(std::move(y)), op(o) { type = 'L'; }
  bool l(const char* r) const override {
    if (op == '!') return !a->l(r);
    if (op == '&') return a->l(r) && b->l(r);
    return a->l(r) || b->l(r);
  }
};

struct Iif : Node {
  P cond, a, b;
  Iif(P k, P x, P y) : cond(std::move(k)), a(std::move(x)), b(std::move(y)) {
    type = a->type, len = std::max(a->len, b->len), cap = std::max({a->cap, b->cap, len});
  }
  int c(const char* r, char* out) const override {
    return cond->l(r) ? a->c(r, out) : b->c(r, out);
  }
  double n(const char* r) const override { return cond->l(r) ? a->n(r) : b->n(r); }
  std::int64_t d(const char* r) const override { return cond->l(r) ? a->d(r) : b->d(r); }
  bool l(const char* r) const override { return cond->l(r) ? a->l(r) : b->l(r); }
};

// ---- parser --------------------------------------------------------------------------------

enum class T { End, Name, Num, Str, Op, LParen, RParen, Comma };

struct Token {
  T kind = T::End;
  std::string text;  // names upper case; operators normalised (".AND." -> "&")
  double num = 0;
};

class Parser {
 public:
  Parser(std::string_view text, const RecordLayout& layout) : s_(text), layout_(layout) {
    advance();
  }

  // The record bytes the nodes made so far read.
  std::vector<std::pair<int, int>> reads;

  P parseAll() {
    P e = parseOr();
    if (tok_.kind != T::End) fail("unexpected '" + tok_.text + "'");
    return e;
  }

  [[noreturn]] void fail(const std::string& what) const {
    ErrorInfo info;
    info.genCode = EG_SYNTAX;
    info.description = "Unsupported index expression \"" + std::string(s_) + "\": " + what;
    info.operation = "INDEX";
    throw Error(std::move(info));
  }

 private:
  void advance() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    tok_ = Token{};
    if (pos_ >= s_.size()) return;
    const char ch = s_[pos_];
    auto isAlpha = [](char x) {
      return (x >= 'A' && x <= 'Z') || (x >= 'a' && x <= 'z') || x == '_';
    };
    auto isDigit = [](char x) { return x >= '0' && x <= '9'; };
    if (isAlpha(ch)) {
      std::size_t e = pos_;
      while (e < s_.size() && (isAlpha(s_[e]) || isDigit(s_[e]))) ++e;
      tok_.kind = T::Name;
      for (std::size_t i = pos_; i < e; ++i)
        tok_.text += static_cast<char>(upper1252(static_cast<unsigned char>(s_[i])));
      pos_ = e;
      return;
    }
    if (isDigit(ch) || (ch == '.' && pos_ + 1 < s_.size() && isDigit(s_[pos_ + 1]))) {
      std::size_t e = pos_;
      while (e < s_.size() && (isDigit(s_[e]) || s_[e] == '.')) ++e;
      tok_.kind = T::Num;
      tok_.text = std::string(s_.substr(pos_, e - pos_));
      tok_.num = parseNumber(tok_.text.data(), static_cast<int>(tok_.text.size()));
      pos_ = e;
      return;
    }
    if (ch == '"' || ch == '\'' || ch == '[') {
      const char close = ch == '[' ? ']' : ch;
      const std::size_t e = s_.find(close, pos_ + 1);
      if (e == std::string_view::npos) fail("unterminated text");
      tok_.kind = T::Str;
      tok_.text = std::string(s_.substr(pos_ + 1, e - pos_ - 1));
      pos_ = e + 1;
      return;
    }
    if (ch == '.') {
      const std::size_t e = s_.find('.', pos_ + 1);
      if (e == std::string_view::npos) fail("stray '.'");
      std::string w;
      for (std::size_t i = pos_ + 1; i < e; ++i)
        w += static_cast<char>(upper1252(static_cast<unsigned char>(s_[i])));
      pos_ = e + 1;
      tok_.kind = T::Op;
      if (w == "AND")
        tok_.text = "&";
      else if (w == "OR")
        tok_.text = "|";
      else if (w == "NOT")
        tok_.text = "!";
      else if (w == "T" || w == "Y")
        tok_.kind = T::Name, tok_.text = ".T.";
      else if (w == "F" || w == "N")
        tok_.kind = T::Name, tok_.text = ".F.";
      else
        fail("unknown operator ." + w + ".");
      return;
    }
    static const char* const ops[] = {"==", "!=", "<>", "<=", ">=", "->", "+", "-", "*",
                                      "/",  "%",  "=",  "#",  "<",  ">",  "$", "!"};
    for (const char* op : ops) {
      const std::size_t n = std::strlen(op);
      if (s_.substr(pos_, n) == op) {
        tok_.kind = T::Op;
        tok_.text = op;
        if (tok_.text == "<>" || tok_.text == "#") tok_.text = "!=";
        pos_ += n;
        return;
      }
    }
    pos_++;
    if (ch == '(')
      tok_.kind = T::LParen, tok_.text = "(";
    else if (ch == ')')
      tok_.kind = T::RParen, tok_.text = ")";
    else if (ch == ',')
      tok_.kind = T::Comma, tok_.text = ",";
    else
      fail(std::string("unexpected character '") + ch + "'");
  }

  bool isOp(const char* op) const { return tok_.kind == T::Op && tok_.text == op; }

  struct Depth {
    Parser& p;
    explicit Depth(Parser& q) : p(q) {
      if (++p.depth_ > kMaxDepth) p.fail("nested too deeply");
    }
    ~Depth() { --p.depth_; }
  };

  P check(P n) {
    if (n->type == 'C' && n->cap > kMaxCap) fail("text result too long");
    return n;
  }

  void need(const P& n, char type, const char* what) {
    if (n->type != type) fail(std::string(what) + " needs a " + typeName(type) + " value");
  }
  static const char* typeName(char t) {
    switch (t) {
      case 'C':
        return "character";
      case 'N':
        return "numeric";
      case 'D':
        return "date";
      default:
        return "logical";
    }
  }

  P parseOr() {
    Depth g(*this);
    return parseLogic(&Parser::parseAnd, "|", ".OR.");
  }
  P parseAnd() { return parseLogic(&Parser::parseNot, "&", ".AND."); }
  P parseLogic(P (Parser::*operand)(), const char* op, const char* name) {
    P a = (this->*operand)();
    while (isOp(op)) {
      advance();
      P b = (this->*operand)();
      need(a, 'L', name), need(b, 'L', name);
      a = std::make_shared<Logic>(a, b, op[0]);
    }
    return a;
  }
  P parseNot() {
    Depth g(*this);
    if (isOp("!")) {
      advance();
      P a = parseNot();
      need(a, 'L', ".NOT.");
      return std::make_shared<Logic>(a, nullptr, '!');
    }
    return parseCompare();
  }
  P parseCompare() {
    P a = parseAdd();
    static const std::pair<const char*, Cmp> ops[] = {
        {"=", Cmp::Eq},  {"==", Cmp::ExactEq}, {"!=", Cmp::Ne}, {"<", Cmp::Lt},
        {"<=", Cmp::Le}, {">", Cmp::Gt},       {">=", Cmp::Ge}, {"$", Cmp::Contains}};
    for (const auto& [text, op] : ops) {
      if (!isOp(text)) continue;
      advance();
      P b = parseAdd();
      if (a->type != b->type) fail("comparison of different types");
      if (a->type == 'L' && op != Cmp::Eq && op != Cmp::ExactEq && op != Cmp::Ne)
        fail("order comparison of logical values");
      if (op == Cmp::Contains && a->type != 'C') fail("$ needs character values");
      return std::make_shared<Compare>(a, b, op);
    }
    return a;
  }
  P parseAdd() {
    P a = parseMul();
    while (isOp("+") || isOp("-")) {
      const bool minus = tok_.text == "-";
      advance();
      P b = parseMul();
      if (a->type == 'C' && b->type == 'C')
        a = check(std::make_shared<Concat>(a, b, minus));
      else if (a->type == 'N' && b->type == 'N')
        a = std::make_shared<Arith>(a, b, minus ? '-' : '+');
      else if ((a->type == 'D' && b->type == 'N') || (a->type == 'N' && b->type == 'D' && !minus) ||
               (a->type == 'D' && b->type == 'D' && minus))
        a = std::make_shared<DateArith>(a, b, minus);
      else
        fail(std::string("'") + (minus ? '-' : '+') + "' of " + typeName(a->type) + " and " +
             typeName(b->type));
    }
    return a;
  }
  P parseMul() {
    P a = parseUnary();
    while (isOp("*") || isOp("/") || isOp("%")) {
      const char op = tok_.text[0];
      advance();
      P b = parseUnary();
      need(a, 'N', "arithmetic"), need(b, 'N', "arithmetic");
      a = std::make_shared<Arith>(a, b, op);
    }
    return a;
  }
  P parseUnary() {
    Depth g(*this);
    if (isOp("-") || isOp("+")) {
      const bool neg = tok_.text == "-";
      advance();
      P a = parseUnary();
      need(a, 'N', "sign");
      return neg ? std::make_shared<Neg>(a) : a;
    }
    return parsePrimary();
  }

  P parsePrimary() {
    Depth g(*this);
    switch (tok_.kind) {
      case T::Num: {
        P n = std::make_shared<ConstN>(tok_.num);
        advance();
        return n;
      }
      case T::Str: {
        P n = check(std::make_shared<ConstC>(tok_.text));
        advance();
        return n;
      }
      case T::LParen: {
        advance();
        P e = parseOr();
        if (tok_.kind != T::RParen) fail("missing ')'");
        advance();
        return e;
      }
      case T::Name:
        break;
      default:
        fail(tok_.kind == T::End ? "unexpected end" : "unexpected '" + tok_.text + "'");
    }
    std::string name = tok_.text;
    advance();
    if (name == ".T." || name == ".F.") return std::make_shared<ConstL>(name == ".T.");
    if (isOp("->")) {
      // Only the FIELD alias names the indexed table itself; another alias is not ours.
      if (name != "FIELD" && name != "_FIELD") fail("alias " + name + "-> refers to another table");
      advance();
      if (tok_.kind != T::Name) fail("field name expected after ->");
      name = tok_.text;
      advance();
      return field(name);
    }
    if (tok_.kind == T::LParen) return function(name);
    return field(name);
  }

  P field(const std::string& name) {
    for (const FieldSlot& f : layout_) {
      if (f.name.size() != name.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < name.size() && same; ++i)
        same =
            upper1252(static_cast<unsigned char>(f.name[i])) == static_cast<unsigned char>(name[i]);
      if (!same) continue;
      reads.emplace_back(f.offset, f.length);
      switch (f.type) {
        case 'C':
          return check(std::make_shared<FieldC>(f.offset, f.length));
        case 'N':
        case 'F':
          return std::make_shared<FieldN>(f.offset, f.length);
        case 'D':
          return std::make_shared<FieldD>(f.offset);
        case 'L':
          return std::make_shared<FieldL>(f.offset);
        default:
          fail("field " + name + " of type " + std::string(1, f.type) + " in a key");
      }
    }
    fail("unknown field " + name);
  }

  int constInt(const P& n, const char* fn) {
    if (n->type != 'N' || !n->isConst) fail(std::string(fn) + " needs a constant number");
    const double v = n->n(nullptr);
    if (v < -100000 || v > 100000) fail(std::string(fn) + " argument out of range");
    return static_cast<int>(v);
  }

  P function(const std::string& typed) {
    static const char* const names[] = {"LEFT",  "RIGHT",   "SUBSTR",  "UPPER", "LOWER", "TRIM",
                                        "RTRIM", "LTRIM",   "ALLTRIM", "PADL",  "PADR",  "PADC",
                                        "STR",   "STRZERO", "DTOS",    "DTOC",  "VAL",   "IIF",
                                        "IF",    "DELETED", "YEAR",    "MONTH", "DAY"};
    // xBase accepts a function name cut to its first four letters or more.
    std::string name;
    for (const char* n : names)
      if (typed == n) name = n;
    if (name.empty() && typed.size() >= 4)
      for (const char* n : names)
        if (std::string_view(n).starts_with(typed)) {
          if (!name.empty()) fail("ambiguous function " + typed);
          name = n;
        }
    if (name.empty()) fail("function " + typed + "() is not supported");

    advance();  // '('
    std::vector<P> args;
    if (tok_.kind != T::RParen) {
      for (;;) {
        args.push_back(parseOr());
        if (tok_.kind == T::Comma) {
          advance();
          continue;
        }
        break;
      }
    }
    if (tok_.kind != T::RParen) fail("missing ')' after " + name + " arguments");
    advance();

    auto arity = [&](std::size_t lo, std::size_t hi) {
      if (args.size() < lo || args.size() > hi) fail("wrong number of arguments to " + name);
    };
    auto textFn = [&](Fn f, int p1 = 0, int p2 = 0, char fill = ' ') {
      need(args[0], 'C', name.c_str());
      return check(std::make_shared<TextFn>(f, args[0], p1, p2, fill));
    };
    if (name == "LEFT" || name == "RIGHT") {
      arity(2, 2);
      return textFn(name == "LEFT" ? Fn::Left : Fn::Right, constInt(args[1], name.c_str()));
    }
    if (name == "SUBSTR") {
      arity(2, 3);
      need(args[0], 'C', "SUBSTR");
      const int start = std::max(1, constInt(args[1], "SUBSTR"));
      const int width = args.size() == 3 ? constInt(args[2], "SUBSTR") : args[0]->len;
      return textFn(Fn::Substr, start - 1, width);
    }
    if (name == "UPPER" || name == "LOWER") {
      arity(1, 1);
      return textFn(name == "UPPER" ? Fn::Upper : Fn::Lower);
    }
    if (name == "TRIM" || name == "RTRIM" || name == "LTRIM" || name == "ALLTRIM") {
      arity(1, 1);
      return textFn(name == "LTRIM" ? Fn::LTrim : name == "ALLTRIM" ? Fn::AllTrim : Fn::Trim);
    }
    if (name == "PADL" || name == "PADR" || name == "PADC") {
      arity(2, 3);
      char fill = ' ';
      if (args.size() == 3) {
        if (args[2]->type != 'C' || !args[2]->isConst || args[2]->len < 1)
          fail(name + " needs a constant fill text");
        fill = static_cast<const ConstC&>(*args[2]).v[0];
      }
      const int width = constInt(args[1], name.c_str());
      return textFn(name == "PADL"   ? Fn::PadL
                    : name == "PADR" ? Fn::PadR
                                     : Fn::PadC,
                    width, 0, fill);
    }
    if (name == "STR" || name == "STRZERO") {
      arity(1, 3);
      need(args[0], 'N', name.c_str());
      const int width = args.size() >= 2 ? constInt(args[1], name.c_str()) : 10;
      const int dec = args.size() == 3 ? constInt(args[2], name.c_str()) : 0;
      if (width < 1 || width > 255 || dec < 0 || dec >= width) fail(name + " width out of range");
      return std::make_shared<Str>(args[0], width, dec, name == "STRZERO");
    }
    if (name == "DTOS" || name == "DTOC") {
      // DTOC() alone depends on the date format setting; DTOC(d, 1) is the sortable form.
      arity(name == "DTOS" ? 1 : 2, name == "DTOS" ? 1 : 2);
      need(args[0], 'D', name.c_str());
      if (name == "DTOC" && constInt(args[1], "DTOC") != 1)
        fail("DTOC needs 1 as its second argument");
      return std::make_shared<Dtos>(args[0]);
    }
    if (name == "VAL") {
      arity(1, 1);
      need(args[0], 'C', "VAL");
      return std::make_shared<Val>(args[0]);
    }
    if (name == "IIF" || name == "IF") {
      arity(3, 3);
      need(args[0], 'L', name.c_str());
      if (args[1]->type != args[2]->type) fail(name + " branches of different types");
      return check(std::make_shared<Iif>(args[0], args[1], args[2]));
    }
    if (name == "DELETED") {
      arity(0, 0);
      reads.emplace_back(0, 1);
      return std::make_shared<Deleted>();
    }
    arity(1, 1);  // YEAR, MONTH, DAY
    need(args[0], 'D', name.c_str());
    return std::make_shared<DatePart>(args[0], name == "YEAR" ? 0 : name == "MONTH" ? 1 : 2);
  }

  std::string_view s_;
  const RecordLayout& layout_;
  std::size_t pos_ = 0;
  Token tok_;
  int depth_ = 0;
};

}  // namespace
}  // namespace expr

// ---- Expression ------------------------------------------------------------------------------

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(const Expression&) = default;
Expression& Expression::operator=(const Expression&) = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

Expression Expression::compile(std::string_view text, const RecordLayout& layout) {
  expr::Parser parser(text, layout);
  Expression e;
  e.text_ = std::string(text);
  bool blank = true;
  for (char c : text) blank &= c == ' ' || c == '\t';
  if (blank) parser.fail("empty");
  e.root_ = parser.parseAll();
  e.reads_ = std::move(parser.reads);
  if (e.root_->type == 'C' && (e.root_->len < 1 || e.root_->len > 240))
    parser.fail("key width " + std::to_string(e.root_->len) + " (1 to 240)");
  return e;
}

char Expression::type() const {
  return root_ ? root_->type : 'C';
}

int Expression::length() const {
  if (!root_) return 0;
  switch (root_->type) {
    case 'C':
      return root_->len;
    case 'L':
      return 1;
    default:
      return 8;
  }
}

const std::vector<std::pair<int, int>>& Expression::reads() const {
  return reads_;
}

const std::string& Expression::text() const {
  return text_;
}

void Expression::keyInto(std::string_view record, char* out) const {
  const char* r = record.data();
  switch (root_->type) {
    case 'C': {
      // Most keys (fields and their concatenations) never need more room than their width:
      // they are evaluated in place.
      if (root_->cap <= root_->len) {
        const int n = std::min(root_->c(r, out), root_->len);
        std::memset(out + n, ' ', static_cast<std::size_t>(root_->len - n));
        return;
      }
      char buf[expr::kMaxCap];
      const int n = std::min(root_->c(r, buf), root_->len);
      std::memcpy(out, buf, static_cast<std::size_t>(n));
      std::memset(out + n, ' ', static_cast<std::size_t>(root_->len - n));
      return;
    }
    case 'N':
      encodeNumberKey(root_->n(r), out);
      return;
    case 'D':
      encodeNumberKey(static_cast<double>(root_->d(r)), out);
      return;
    default:
      out[0] = root_->l(r) ? 'T' : 'F';
  }
}

void Expression::keyInto(std::string_view record, std::string& out) const {
  out.resize(static_cast<std::size_t>(length()));
  keyInto(record, out.data());
}

std::string Expression::key(std::string_view record) const {
  std::string k(static_cast<std::size_t>(length()), '\0');
  keyInto(record, k.data());
  return k;
}

bool Expression::test(std::string_view record) const {
  return root_ && root_->type == 'L' && root_->l(record.data());
}

void encodeNumberKey(double v, char* out) {
  if (v == 0) v = 0;  // -0 sorts as +0
  auto bits = std::bit_cast<std::uint64_t>(v);
  if (bits >> 63)
    bits = ~bits;
  else
    bits |= std::uint64_t{1} << 63;
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(bits >> (56 - 8 * i));
}

std::string encodeNumberKey(double v) {
  std::string k(8, '\0');
  encodeNumberKey(v, k.data());
  return k;
}

std::string encodeDateKey(const Date& d) {
  return encodeNumberKey(static_cast<double>(d.julian()));
}

}  // namespace xbase
