// read.cpp: formatted and list-directed input.
//
// Formatted fields follow gfortran's input editing: blanks are ignored (BN,
// the default) or read as zeros (BZ), a blank field is zero, a number without
// a decimal point has d implied decimals, an exponent (E, D, Q or a bare sign)
// and an explicit point override them, a comma ends a numeric field early,
// and a short record is padded with blanks. Decimal strings are converted
// with strtod/strtof, so values are correctly rounded for their type.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/rt_detail.h"

namespace rt {
namespace {

using detail::EditState;
using detail::Kind;
using detail::Node;
using detail::Op;

struct Ref {
  enum T : std::uint8_t { Int, Float, Double, Bool, Str } t = Int;
  void* p = nullptr;
};

class Targets {
 public:
  explicit Targets(std::span<const Target> t) : t_(t) {}
  bool more() {
    while (idx_ < t_.size() && sub_ >= count(t_[idx_])) {
      ++idx_;
      sub_ = 0;
    }
    return idx_ < t_.size();
  }
  Ref take() {
    const Target& t = t_[idx_];
    std::size_t k = sub_++;
    switch (t.index()) {
      case 0:
        return {Ref::Int, std::get<0>(t)};
      case 1:
        return {Ref::Float, std::get<1>(t)};
      case 2:
        return {Ref::Double, std::get<2>(t)};
      case 3:
        return {Ref::Bool, std::get<3>(t)};
      case 4:
        return {Ref::Str, std::get<4>(t)};
      case 5:
        return {Ref::Int, &std::get<5>(t)[k]};
      case 6:
        return {Ref::Float, &std::get<6>(t)[k]};
      default:
        return {Ref::Double, &std::get<7>(t)[k]};
    }
  }

 private:
  static std::size_t count(const Target& t) {
    switch (t.index()) {
      case 5:
        return std::get<5>(t).size();
      case 6:
        return std::get<6>(t).size();
      case 7:
        return std::get<7>(t).size();
      default:
        return 1;
    }
  }
  std::span<const Target> t_;
  std::size_t idx_ = 0, sub_ = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Parses an integer field. Blanks are skipped (BN) or zeros (BZ, after the
// first non-blank). Returns 0 or IOSTAT_BAD_VALUE.
int parse_int(std::string_view f, bool bz, std::int64_t& v) {
  std::size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  bool neg = false;
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) {
    neg = f[i] == '-';
    ++i;
    if (i == f.size()) return IOSTAT_BAD_VALUE;  // a sign that ends the field
  }
  std::int64_t x = 0;
  for (; i < f.size(); ++i) {
    char c = f[i];
    if (c == ' ' || c == '\t') {
      if (!bz) continue;
      c = '0';
    }
    if (!is_digit(c)) return IOSTAT_BAD_VALUE;
    x = x * 10 + (c - '0');
    if (x > 4294967296LL) return IOSTAT_OVERFLOW;
  }
  v = neg ? -x : x;
  if (v > INT32_MAX || v < INT32_MIN) return IOSTAT_OVERFLOW;
  return 0;
}

// Parses a real field with D implied decimals and scale factor K; SINGLE
// rounds to float. Returns 0 or IOSTAT_BAD_VALUE.
int parse_real(std::string_view f, int d, int k, bool bz, bool single, double& out) {
  char buf[400];
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < f.size() && (f[i] == ' ' || f[i] == '\t')) ++i;
  if (i == f.size()) {
    out = 0;
    return 0;
  }
  bool neg = false;
  if (f[i] == '+' || f[i] == '-') {
    neg = f[i] == '-';
    ++i;
    while (i < f.size() && (f[i] == ' ' || f[i] == '\t')) ++i;  // also under BZ
    if (i == f.size()) {
      out = 0;
      return 0;
    }
  }
  // Infinity and NaN as gfortran accepts them.
  {
    std::string_view rest = f.substr(i);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    auto ieq = [](std::string_view a, std::string_view b) {
      if (a.size() != b.size()) return false;
      for (std::size_t j = 0; j < a.size(); ++j)
        if ((a[j] | 0x20) != b[j]) return false;
      return true;
    };
    if (ieq(rest, "inf") || ieq(rest, "infinity")) {
      out = neg ? -HUGE_VAL : HUGE_VAL;
      return 0;
    }
    if (ieq(rest, "nan") ||
        (rest.size() > 4 && ieq(rest.substr(0, 4), "nan(") && rest.back() == ')')) {
      out = neg ? -std::nan("") : std::nan("");
      return 0;
    }
  }
  if (neg) buf[n++] = '-';
  int after_point = 0;
  bool point = false, any = false;
  for (; i < f.size(); ++i) {
    char c = f[i];
    if (c == ' ' || c == '\t') {
      if (!bz) continue;
      c = '0';
    }
    if (is_digit(c)) {
      if (n < 380) {
        buf[n++] = c;
        if (point) ++after_point;
      } else if (!point) {
        --after_point;  // digits beyond the buffer only scale the value
      }
      any = true;
    } else if (c == '.') {
      if (point) return IOSTAT_BAD_VALUE;
      point = true;
    } else {
      break;
    }
  }
  bool has_exp = false;
  long expv = 0;
  if (i < f.size()) {
    // an exponent: a letter and an optional sign, or a sign, then digits
    char c = f[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') {
      ++i;
      while (i < f.size() && f[i] == ' ') ++i;
    } else if (c != '+' && c != '-') {
      return IOSTAT_BAD_VALUE;
    }
    has_exp = true;
    bool eneg = false;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) {
      eneg = f[i] == '-';
      ++i;
    }
    if (i == f.size()) return IOSTAT_BAD_VALUE;  // nothing after the exponent's start
    for (; i < f.size(); ++i) {
      char e = f[i];
      if (e == ' ' || e == '\t') {
        if (!bz) continue;
        e = '0';
      }
      if (!is_digit(e)) return IOSTAT_BAD_VALUE;
      if (expv < 100000) expv = expv * 10 + (e - '0');
    }
    if (eneg) expv = -expv;
    long adjusted = expv - (point ? 0 : d);
    if (adjusted >= 10000 || adjusted <= -10000) return IOSTAT_BAD_VALUE;
  }
  if (!any) {
    // no digits: zero, negative after a minus when a point or an exponent
    // follows it; a sign alone reads as +0
    out = (neg && (point || has_exp)) ? -0.0 : 0.0;
    return 0;
  }
  long scale = has_exp ? expv : -k;
  scale -= point ? after_point : d;
  n += static_cast<std::size_t>(std::snprintf(buf + n, sizeof buf - n, "e%ld", scale));
  buf[n] = '\0';
  if (single)
    out = std::strtof(buf, nullptr);
  else
    out = std::strtod(buf, nullptr);
  return 0;
}

int parse_logical(std::string_view f, bool& v) {
  std::size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  if (i < f.size() && f[i] == '.') ++i;
  if (i >= f.size()) return IOSTAT_BAD_VALUE;
  char c = static_cast<char>(f[i] & ~0x20);
  if (c == 'T')
    v = true;
  else if (c == 'F')
    v = false;
  else
    return IOSTAT_BAD_VALUE;
  return 0;
}

int store_number(const Ref& t, double x, bool integral, std::int64_t iv) {
  switch (t.t) {
    case Ref::Int:
      if (integral) {
        *static_cast<std::int32_t*>(t.p) = static_cast<std::int32_t>(iv);
      } else {
        if (!(std::fabs(x) < 2147483648.0)) return IOSTAT_OVERFLOW;
        *static_cast<std::int32_t*>(t.p) = static_cast<std::int32_t>(x);
      }
      return 0;
    case Ref::Float:
      *static_cast<float*>(t.p) = integral ? static_cast<float>(iv) : static_cast<float>(x);
      return 0;
    case Ref::Double:
      *static_cast<double*>(t.p) = integral ? static_cast<double>(iv) : x;
      return 0;
    default:
      return IOSTAT_BAD_VALUE;
  }
}

// The record being read and the position in it.
struct InRec {
  std::string rec;
  std::size_t pos = 0;
  // W characters from POS (fewer at the end of the record: the rest is
  // padding); a numeric field ends early at a comma, which is consumed.
  std::string_view field(int w, bool numeric) {
    std::size_t start = pos;
    pos += static_cast<std::size_t>(w);
    if (start >= rec.size()) return {};
    std::size_t end = std::min(pos, rec.size());
    std::string_view f(rec.data() + start, end - start);
    if (numeric) {
      std::size_t c = f.find(',');
      if (c != std::string_view::npos) {
        pos = start + c + 1;
        f = f.substr(0, c);
      }
    }
    return f;
  }
};

int read_item(InRec& r, const Node& n, const EditState& st, const Ref& t) {
  switch (n.kind) {
    case Kind::A: {
      if (t.t != Ref::Str) return IOSTAT_BAD_VALUE;
      auto* s = static_cast<std::string*>(t.p);
      int w = n.w;
      if (w < 0)
        w = s->empty() ? static_cast<int>(r.rec.size() > r.pos ? r.rec.size() - r.pos : 0)
                       : static_cast<int>(s->size());
      std::string_view f = r.field(w, false);
      s->assign(f);
      s->resize(static_cast<std::size_t>(w), ' ');
      return 0;
    }
    case Kind::L: {
      std::string_view f = r.field(n.w < 0 ? 1 : n.w, true);
      bool v = false;
      int e = parse_logical(f, v);
      if (e) return e;
      if (t.t == Ref::Bool)
        *static_cast<bool*>(t.p) = v;
      else
        return IOSTAT_BAD_VALUE;
      return 0;
    }
    case Kind::I:
    case Kind::B:
    case Kind::O:
    case Kind::Z: {
      std::string_view f = r.field(n.w < 0 ? 12 : n.w, true);
      std::int64_t v = 0;
      int e;
      if (n.kind == Kind::I) {
        e = parse_int(f, st.blank_zero, v);
      } else {
        int base = n.kind == Kind::B ? 2 : n.kind == Kind::O ? 8 : 16;
        std::string digits;
        for (char c : f)
          if (c != ' ') digits.push_back(c);
        if (digits.empty()) {
          e = 0;
        } else {
          char* end;
          errno = 0;
          unsigned long long u = std::strtoull(digits.c_str(), &end, base);
          e = (*end || errno) ? IOSTAT_BAD_VALUE : 0;
          v = static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
        }
      }
      if (e) return e;
      if (t.t == Ref::Bool || t.t == Ref::Str) return IOSTAT_BAD_VALUE;
      return store_number(t, 0, true, v);
    }
    default: {
      int w = n.w < 0 ? 25 : n.w;
      std::string_view f = r.field(w, true);
      if (t.t == Ref::Bool) {
        bool v;
        int e = parse_logical(f, v);
        if (!e) *static_cast<bool*>(t.p) = v;
        return e;
      }
      if (t.t == Ref::Str) return IOSTAT_BAD_VALUE;
      if (t.t == Ref::Int && n.kind == Kind::G) {
        std::int64_t v = 0;
        int e = parse_int(f, st.blank_zero, v);
        if (e) return e;
        return store_number(t, 0, true, v);
      }
      double x = 0;
      int e = parse_real(f, n.d < 0 ? 0 : n.d, st.scale, st.blank_zero, t.t == Ref::Float, x);
      if (e) return e;
      return store_number(t, x, false, 0);
    }
  }
}

// One formatted read; NEXT(rec) fetches a record (false at the end).
template <class Next>
int run_read(std::string_view fmt, std::span<const Target> into, Next&& next) {
  const detail::Parsed& P = detail::parse_format(fmt);
  detail::Walker W(P);
  EditState st;
  thread_local InRec r;
  r.pos = 0;
  if (!next(r.rec)) return IOSTAT_END;
  Targets tg(into);
  for (;;) {
    const Node& nd = W.next();
    if (W.runaway()) return IOSTAT_FORMAT;  // repeats without a data descriptor
    switch (nd.op) {
      case Op::Data: {
        if (!tg.more()) return 0;
        Ref t = tg.take();
        int e = read_item(r, nd, st, t);
        if (e) return e;
        break;
      }
      case Op::Literal:
        return IOSTAT_FORMAT;  // a character constant in an input format
      case Op::X:
      case Op::TR:
        r.pos += static_cast<std::size_t>(nd.n);
        break;
      case Op::T:
        r.pos = nd.n > 0 ? static_cast<std::size_t>(nd.n - 1) : 0;
        break;
      case Op::TL:
        r.pos = r.pos > static_cast<std::size_t>(nd.n) ? r.pos - static_cast<std::size_t>(nd.n) : 0;
        break;
      case Op::Slash:
        for (int k = 0; k < nd.n; ++k) {
          if (!next(r.rec)) return IOSTAT_END;
          r.pos = 0;
        }
        break;
      case Op::Colon:
        if (!tg.more()) return 0;
        break;
      case Op::Scale:
      case Op::BlankNull:
      case Op::BlankZero:
        st.apply(nd);
        break;
      case Op::End:
        if (!tg.more()) return 0;
        if (!P.has_data) return IOSTAT_FORMAT;
        if (!next(r.rec)) return IOSTAT_END;
        r.pos = 0;
        W.revert();
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::string check_read_format(std::string_view fmt, int n) {
  const detail::Parsed& P = detail::parse_format(fmt, false);
  if (!P.error.empty()) return P.error;
  detail::Walker W(P);
  for (int left = n; left > 0;) {
    const Node& nd = W.next();
    if (W.runaway()) return "no data edit descriptor among the repeated edits";
    switch (nd.op) {
      case Op::Data:
        switch (nd.kind) {
          case Kind::I:
          case Kind::F:
          case Kind::E:
          case Kind::EN:
          case Kind::ES:
          case Kind::D:
          case Kind::G:
            break;
          default:
            return "an edit descriptor that cannot read a number";
        }
        if (nd.w <= 0) return "an edit descriptor without a field width";
        --left;
        break;
      case Op::Literal:
        return "a character constant in an input format";
      case Op::End:
        if (!P.has_data) return "no data edit descriptor";
        W.revert();
        break;
      default:
        break;
    }
  }
  return {};
}

namespace {

// Records of an internal file.
struct StringRecords {
  std::string_view text;
  std::size_t pos = 0;
  bool operator()(std::string& rec) {
    if (pos > text.size() || (pos == text.size() && pos != 0)) return false;
    if (text.empty()) {
      pos = 1;
      rec.clear();
      return true;  // an empty internal file holds one empty record
    }
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    rec.assign(text.substr(pos, end - pos));
    if (!rec.empty() && rec.back() == '\r') rec.pop_back();
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    return true;
  }
};

// ---------------------------------------------------------------- list-directed

template <class Next>
class ListReader {
 public:
  explicit ListReader(Next& next) : next_(next) {}

  // 1: a value in VAL (NUL when a null value); 0: a slash ended the list;
  // -1: end of file.
  int value(std::string& val, bool& null) {
    if (repeat_ > 0) {
      --repeat_;
      val = rep_val_;
      null = rep_null_;
      return 1;
    }
    if (slash_) return 0;
    if (!started_) {
      started_ = true;
      if (!next_(rec_)) return -1;
      pos_ = 0;
    }
    for (;;) {
      while (pos_ < rec_.size() && (rec_[pos_] == ' ' || rec_[pos_] == '\t')) ++pos_;
      if (pos_ >= rec_.size()) {
        if (!next_(rec_)) return -1;
        pos_ = 0;
        continue;
      }
      char c = rec_[pos_];
      if (c == ',') {
        ++pos_;
        if (after_value_) {
          after_value_ = false;
          continue;
        }
        null = true;
        val.clear();
        return 1;
      }
      if (c == '/') {
        slash_ = true;
        return 0;
      }
      val.clear();
      null = false;
      after_value_ = true;
      if (c == '\'' || c == '"') {
        quoted(c, val);
        return 1;
      }
      std::size_t s = pos_;
      while (pos_ < rec_.size() && rec_[pos_] != ' ' && rec_[pos_] != '\t' && rec_[pos_] != ',' &&
             rec_[pos_] != '/')
        ++pos_;
      std::string_view tok(rec_.data() + s, pos_ - s);
      std::size_t star = tok.find('*');
      if (star != std::string_view::npos && star > 0) {
        bool digits = true;
        for (std::size_t j = 0; j < star; ++j) digits = digits && is_digit(tok[j]);
        if (digits) {
          int r = std::atoi(std::string(tok.substr(0, star)).c_str());
          std::string_view rest = tok.substr(star + 1);
          if (rest.empty() && pos_ < rec_.size() && (rec_[pos_] == '\'' || rec_[pos_] == '"') &&
              pos_ == s + tok.size()) {
            quoted(rec_[pos_], rep_val_);
            rep_null_ = false;
          } else {
            rep_val_.assign(rest);
            rep_null_ = rest.empty();
          }
          if (r < 1) return -2;
          repeat_ = r - 1;
          val = rep_val_;
          null = rep_null_;
          return 1;
        }
      }
      val.assign(tok);
      return 1;
    }
  }

 private:
  void quoted(char q, std::string& val) {
    ++pos_;
    for (;;) {
      if (pos_ >= rec_.size()) {
        if (!next_(rec_)) return;
        pos_ = 0;
        continue;
      }
      char c = rec_[pos_++];
      if (c == q) {
        if (pos_ < rec_.size() && rec_[pos_] == q) {
          val.push_back(q);
          ++pos_;
          continue;
        }
        return;
      }
      val.push_back(c);
    }
  }

  Next& next_;
  std::string rec_;
  std::size_t pos_ = 0;
  bool started_ = false, after_value_ = false, slash_ = false;
  int repeat_ = 0;
  std::string rep_val_;
  bool rep_null_ = false;
};

template <class Next>
int run_read_list(std::span<const Target> into, Next&& next) {
  ListReader<Next> lr(next);
  Targets tg(into);
  std::string val;
  bool any_target = false;
  while (tg.more()) {
    any_target = true;
    Ref t = tg.take();
    bool null = false;
    int k = lr.value(val, null);
    if (k == -1) return IOSTAT_END;
    if (k == -2) return IOSTAT_BAD_VALUE;
    if (k == 0) return 0;
    if (null) continue;
    switch (t.t) {
      case Ref::Str:
        *static_cast<std::string*>(t.p) = val;
        break;
      case Ref::Bool: {
        bool v;
        if (parse_logical(val, v)) return IOSTAT_BAD_VALUE;
        *static_cast<bool*>(t.p) = v;
        break;
      }
      case Ref::Int: {
        std::int64_t v;
        if (val.empty()) return IOSTAT_BAD_VALUE;
        for (char c : val)
          if (c == ' ') return IOSTAT_BAD_VALUE;
        int e = parse_int(val, false, v);
        if (e) return e;
        *static_cast<std::int32_t*>(t.p) = static_cast<std::int32_t>(v);
        break;
      }
      default: {
        double x;
        int e = parse_real(val, 0, 0, false, t.t == Ref::Float, x);
        if (e) return e;
        store_number(t, x, false, 0);
        break;
      }
    }
  }
  if (!any_target) {
    std::string rec;
    if (!next(rec)) return IOSTAT_END;
  }
  return 0;
}

}  // namespace

int read(int unit, std::string_view fmt, std::initializer_list<Target> into) {
  return read(unit, fmt, std::span<const Target>(into.begin(), into.size()));
}

int read(int unit, std::string_view fmt, std::span<const Target> into) {
  detail::Unit* u = detail::find(unit);
  if (!u) return IOSTAT_NOT_CONNECTED;
  if (u->console) std::fflush(stdout);
  const int e = run_read(fmt, into, [u](std::string& rec) { return detail::get_record(*u, rec); });
  return e == IOSTAT_END && u->overlong ? IOSTAT_RECORD_LENGTH : e;
}

int read_string(std::string_view text, std::string_view fmt, std::initializer_list<Target> into) {
  StringRecords src{text};
  return run_read(fmt, std::span<const Target>(into.begin(), into.size()), src);
}

int read_list(int unit, std::initializer_list<Target> into) {
  return read_list(unit, std::span<const Target>(into.begin(), into.size()));
}

int read_list(int unit, std::span<const Target> into) {
  detail::Unit* u = detail::find(unit);
  if (!u) return IOSTAT_NOT_CONNECTED;
  if (u->console) std::fflush(stdout);
  auto next = [u](std::string& rec) { return detail::get_record(*u, rec); };
  const int e = run_read_list(into, next);
  return e == IOSTAT_END && u->overlong ? IOSTAT_RECORD_LENGTH : e;
}

int read_list_string(std::string_view text, std::initializer_list<Target> into) {
  StringRecords src{text};
  return run_read_list(std::span<const Target>(into.begin(), into.size()), src);
}

bool console_read(std::string& line) {
  std::fflush(stdout);
  detail::Unit* u = detail::find(CONSOLE);
  if (!detail::get_record(*u, line)) {
    line.clear();
    return false;
  }
  return true;
}

}  // namespace rt
