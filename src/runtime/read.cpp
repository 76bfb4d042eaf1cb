// read.cpp: formatted and list-directed input.
//
// Formatted fields follow gfortran's input editing: blanks are ignored (BN,
// the default) or read as zeros (BZ), a blank field is zero, a number without
// a decimal point has d implied decimals, an exponent (E, D, Q or a bare sign)
// and an explicit point override them, a comma ends a numeric field early,
// and a short record is padded with blanks. Decimal strings are converted
// with strtod/strtof, so values are correctly rounded for their type.
//
// Fast path. A READ whose targets are all numbers (INTEGER, REAL*4, REAL*8,
// scalars or arrays) under a format of numeric edits (I, F, E, EN, ES, D,
// G), positioning, slashes, BN/BZ and kP runs from a plan: the walk of the
// format for that target shape, made once and kept with the parsed format,
// lists for every item the records to read before it, the moves within the
// record and the field's edit. Running it cuts each field in place from the
// record, as the general interpreter does (a comma still ends a field early
// and shifts what follows), and reads plain real fields (digits, a point,
// blanks, a sign) with one exact operation of doubles; every other field
// goes to the general interpreter's field readers. So the two paths give the
// same values, statuses and record counts for any input; a format or target
// the plan does not cover (A, L, B, O, Z, logical or text targets, literal
// edits before the end, very long move chains) runs the general interpreter.
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Powers of ten held exactly by a double (10^22 is the largest) and by a
// float (10^10).
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr float kPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                             1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The plain real fields of parse_real: [blanks][sign][blanks] then digits,
// at most one point and blanks (skipped, or zeros under BZ), nothing else.
// The value M x 10^E10 (M at most 19 significant digits) is then the
// correctly rounded result of one IEEE operation when M and 10^|E10| are
// exact in the type (Clinger's fast path): exactly what strtod/strtof give
// for the decimal string parse_real builds. Anything else: false.
bool fast_real(std::string_view f, int d, int k, bool bz, bool single, double& out) {
  if (f.size() > 64) return false;  // (parse_real buffers 380 digits; stay far below)
  const char* p = f.data();
  const char* const e = p + f.size();
  while (p < e && (*p == ' ' || *p == '\t')) ++p;
  if (p == e) {
    out = 0;
    return true;
  }
  bool neg = false;
  if (*p == '+' || *p == '-') {
    neg = *p == '-';
    ++p;
    while (p < e && (*p == ' ' || *p == '\t')) ++p;
    if (p == e) {
      out = 0;
      return true;
    }
  }
  std::uint64_t m = 0;
  int sig = 0, after = 0;
  bool point = false, any = false;
  for (; p < e; ++p) {
    char c = *p;
    if (c == ' ' || c == '\t') {
      if (!bz) continue;
      c = '0';
    }
    const unsigned dg = static_cast<unsigned>(c - '0');
    if (dg <= 9) {
      any = true;
      if (point) ++after;
      if (m != 0 || dg != 0) {
        if (++sig > 19) return false;
        m = m * 10 + dg;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;  // an exponent, a second point or sign, letters
    }
  }
  if (!any) return false;  // a lone point or sign: the general reader's rules
  const long e10 = -static_cast<long>(k) - (point ? after : d);
  if (m == 0) {
    out = neg ? -0.0 : 0.0;
    return true;
  }
  double x;
  if (e10 == 0 && m <= (std::uint64_t(1) << 24)) {
    x = static_cast<double>(m);  // exact in both types
  } else if (single) {
    if (m > (std::uint64_t(1) << 24) || e10 < -10 || e10 > 10) return false;
    const float mf = static_cast<float>(m);
    const float xf = e10 < 0 ? mf / kPow10f[-e10] : mf * kPow10f[e10];
    x = xf;
  } else {
    if (m > (std::uint64_t(1) << 53) || e10 < -22 || e10 > 22) return false;
    const double md = static_cast<double>(m);
    x = e10 < 0 ? md / kPow10[-e10] : md * kPow10[e10];
  }
  out = neg ? -x : x;
  return true;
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
  std::string_view rec;  // the record's characters, CR dropped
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
      // (short fields, the usual ones, are scanned in line)
      std::size_t c = std::string_view::npos;
      if (f.size() <= 16) {
        for (std::size_t j = 0; j < f.size(); ++j) {
          if (f[j] == ',') {
            c = j;
            break;
          }
        }
      } else {
        c = f.find(',');
      }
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

// ---------------------------------------------------------------- plans

bool fast_on = true;

// The shape of one target: its kind and element count (1 for a scalar).
struct Shape {
  std::uint8_t kind;
  std::size_t count;
  bool operator==(const Shape&) const = default;
};

Shape shape_of(const Target& t) {
  switch (t.index()) {
    case 0: return {Ref::Int, 1};
    case 1: return {Ref::Float, 1};
    case 2: return {Ref::Double, 1};
    case 3: return {Ref::Bool, 1};
    case 4: return {Ref::Str, 1};
    case 5: return {Ref::Int, std::get<5>(t).size()};
    case 6: return {Ref::Float, std::get<6>(t).size()};
    default: return {Ref::Double, std::get<7>(t).size()};
  }
}

}  // namespace

namespace detail {

struct ReadPlan {
  std::vector<Shape> shape;  // the targets it was made for
  bool usable = false;       // false: such READs run the general interpreter
  // A move within the record: N right (X, TR), N left stopping at the
  // record's start (TL), or to column N + 1 (T).
  struct Move {
    enum Op : std::uint8_t { Right, Left, To } op;
    std::size_t n;
  };
  struct Step {
    std::uint64_t records;  // records to read before the field (each starts at 0)
    std::uint32_t moves_begin, moves_end;  // moves after them, before the field
    int w;                 // field width
    int d;                 // implied decimals of a real field
    int scale;             // kP in force
    bool bz;               // BZ in force
    bool integer;          // read as an integer (I, or G into an integer)
    int plain;             // -scale - d: the power of ten of a field without a point
    // One-character real fields without implied decimals or scale (F1.0)
    // that follow one another from this step on, without records or moves
    // between them: read in one loop.
    std::uint32_t digits;
  };
  std::vector<Move> moves;
  std::vector<Step> steps;       // one per item read, in order
  std::uint64_t tail_records = 0;  // records read after the last field
  int result = 0;                // the statement's status when all went well
};

}  // namespace detail

namespace {

using detail::ReadPlan;

// Plans are kept for this many target shapes per format text; larger target
// lists, longer move chains between two fields, run the general interpreter.
constexpr std::size_t kPlansPerFormat = 8;
constexpr std::size_t kMaxPlanItems = std::size_t(1) << 16;
constexpr std::size_t kMaxMovesPerField = 64;

// The walk of run_read's general loop for the target shape SHAPE, without
// records: what it reads, where, and how it ends.
std::shared_ptr<const ReadPlan> make_plan(const detail::Parsed& P, std::vector<Shape> shape) {
  auto plan = std::make_shared<ReadPlan>();
  plan->shape = std::move(shape);
  std::size_t total = 0;
  for (const Shape& s : plan->shape) {
    if (s.kind != Ref::Int && s.kind != Ref::Float && s.kind != Ref::Double) return plan;
    total += s.count;
  }
  if (total > kMaxPlanItems) return plan;
  std::vector<std::uint8_t> kinds;  // the kind of every item
  kinds.reserve(total);
  for (const Shape& s : plan->shape) kinds.insert(kinds.end(), s.count, s.kind);

  detail::Walker W(P);
  EditState st;
  std::size_t taken = 0;
  std::uint64_t records = 0;
  std::uint32_t moves_begin = 0;
  auto new_records = [&](std::uint64_t n) {
    records += n;
    plan->moves.resize(moves_begin);  // a new record starts at its column 1
  };
  auto move = [&](ReadPlan::Move::Op op, std::size_t n) {
    auto& mv = plan->moves;
    if (op == ReadPlan::Move::To) {
      mv.resize(moves_begin);
    } else if (mv.size() > moves_begin && mv.back().op == op) {
      mv.back().n += n;  // two moves the same way are one
      return true;
    }
    mv.push_back({op, n});
    return mv.size() - moves_begin <= kMaxMovesPerField;
  };
  for (;;) {
    const Node& nd = W.next();
    if (W.runaway()) {
      plan->result = IOSTAT_FORMAT;
      break;
    }
    bool done = false;
    switch (nd.op) {
      case Op::Data: {
        if (taken == total) {
          done = true;
          break;
        }
        const std::uint8_t kind = kinds[taken++];
        ReadPlan::Step s{};
        s.records = records;
        s.moves_begin = moves_begin;
        s.moves_end = static_cast<std::uint32_t>(plan->moves.size());
        s.scale = st.scale;
        s.bz = st.blank_zero;
        switch (nd.kind) {
          case Kind::I:
            s.integer = true;
            s.w = nd.w < 0 ? 12 : nd.w;
            break;
          case Kind::F:
          case Kind::E:
          case Kind::EN:
          case Kind::ES:
          case Kind::D:
          case Kind::G:
            s.integer = nd.kind == Kind::G && kind == Ref::Int;
            s.w = nd.w < 0 ? 25 : nd.w;
            s.d = nd.d < 0 ? 0 : nd.d;
            break;
          default:
            return plan;  // A, L, B, O, Z: the general interpreter
        }
        s.plain = -s.scale - s.d;
        plan->steps.push_back(s);
        records = 0;
        moves_begin = static_cast<std::uint32_t>(plan->moves.size());
        break;
      }
      case Op::Literal:
        plan->result = IOSTAT_FORMAT;
        done = true;
        break;
      case Op::X:
      case Op::TR:
        if (!move(ReadPlan::Move::Right, static_cast<std::size_t>(nd.n))) return plan;
        break;
      case Op::T:
        move(ReadPlan::Move::To, nd.n > 0 ? static_cast<std::size_t>(nd.n - 1) : 0);
        break;
      case Op::TL:
        if (!move(ReadPlan::Move::Left, static_cast<std::size_t>(nd.n))) return plan;
        break;
      case Op::Slash:
        new_records(static_cast<std::uint64_t>(nd.n));
        break;
      case Op::Colon:
        done = taken == total;
        break;
      case Op::Scale:
      case Op::BlankNull:
      case Op::BlankZero:
        st.apply(nd);
        break;
      case Op::End:
        if (taken == total) {
          done = true;
        } else if (!P.has_data) {
          plan->result = IOSTAT_FORMAT;
          done = true;
        } else {
          new_records(1);
          W.revert();
        }
        break;
      default:
        break;
    }
    if (done) break;
  }
  plan->tail_records = records;
  auto& steps = plan->steps;
  for (std::size_t k = steps.size(); k-- > 0;) {
    const bool digit = steps[k].w == 1 && !steps[k].integer && steps[k].plain == 0;
    const bool joins = k + 1 < steps.size() && steps[k + 1].records == 0 &&
                       steps[k + 1].moves_begin == steps[k + 1].moves_end;
    steps[k].digits = digit ? 1 + (joins ? steps[k + 1].digits : 0) : 0;
  }
  plan->usable = true;
  return plan;
}

// The plan of FMT's parsed form P for the targets INTO, made at its first use.
const ReadPlan& plan_for(const detail::Parsed& P, std::span<const Target> into) {
  for (const auto& pl : P.read_plans) {
    if (pl->shape.size() != into.size()) continue;
    bool same = true;
    for (std::size_t k = 0; same && k < into.size(); ++k) same = pl->shape[k] == shape_of(into[k]);
    if (same) return *pl;
  }
  std::vector<Shape> shape;
  shape.reserve(into.size());
  for (const Target& t : into) shape.push_back(shape_of(t));
  if (P.read_plans.size() >= kPlansPerFormat) P.read_plans.erase(P.read_plans.begin());
  P.read_plans.push_back(make_plan(P, std::move(shape)));
  return *P.read_plans.back();
}

// Reads one field of step S into the item at P of kind KIND.
inline void plan_moves(InRec& r, const ReadPlan& pl, const ReadPlan::Step& s) {
  for (std::uint32_t m = s.moves_begin; m < s.moves_end; ++m) {
    const ReadPlan::Move& mv = pl.moves[m];
    switch (mv.op) {
      case ReadPlan::Move::Right: r.pos += mv.n; break;
      case ReadPlan::Move::Left: r.pos = r.pos > mv.n ? r.pos - mv.n : 0; break;
      case ReadPlan::Move::To: r.pos = mv.n; break;
    }
  }
}

// True when the eight characters at P are all digits: no byte below '0'
// (the subtraction sets its top bit) nor above '9' (the addition does); a
// borrow or carry between bytes only comes from a byte that is flagged
// itself.
inline bool eight_digits(const char* p) {
  std::uint64_t u;
  std::memcpy(&u, p, 8);
  return !(((u - 0x3030303030303030ULL) | (u + 0x4646464646464646ULL)) & 0x8080808080808080ULL);
}

#if defined(__SSE2__)
// True when the sixteen characters at P are all digits: their distances from
// '0', as unsigned bytes, are at most 9.
inline bool sixteen_digits(const char* p) {
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                 _mm_set1_epi8('0'));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, nine), nine)) == 0xFFFF;
}
#endif

// True when the N characters at P are all digits (in blocks, the last one
// overlapping the one before).
inline bool all_digits(const char* p, std::size_t n) {
#if defined(__SSE2__)
  if (n >= 16) {
    for (std::size_t j = 0; j + 16 < n; j += 16)
      if (!sixteen_digits(p + j)) return false;
    return sixteen_digits(p + n - 16);
  }
#endif
  if (n < 8) {
    for (std::size_t j = 0; j < n; ++j)
      if (static_cast<unsigned>(p[j] - '0') > 9) return false;
    return true;
  }
  for (std::size_t j = 0; j + 8 < n; j += 8)
    if (!eight_digits(p + j)) return false;
  return eight_digits(p + n - 8);
}

#if defined(__SSE2__)
// Four 32-bit integers as doubles into OUT.
inline void put_four(__m128i q, double* out) {
  _mm_storeu_pd(out, _mm_cvtepi32_pd(q));
  _mm_storeu_pd(out + 2, _mm_cvtepi32_pd(_mm_shuffle_epi32(q, 0x0E)));
}
// The digits at P as their values, sixteen at a time.
inline void sixteen_values(const char* p, double* out) {
  const __m128i z = _mm_setzero_si128();
  const __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                 _mm_set1_epi8('0'));
  const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
  put_four(_mm_unpacklo_epi16(lo, z), out);
  put_four(_mm_unpackhi_epi16(lo, z), out + 4);
  put_four(_mm_unpacklo_epi16(hi, z), out + 8);
  put_four(_mm_unpackhi_epi16(hi, z), out + 12);
}
#endif

// The N digits at P (all of them digits) as their values into OUT.
inline void digit_values(const char* p, double* out, std::size_t n) {
  std::size_t j = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    // The last sixteen overlap the ones before: the same values again.
    for (; j + 16 < n; j += 16) sixteen_values(p + j, out + j);
    sixteen_values(p + n - 16, out + n - 16);
    return;
  }
#endif
  for (; j < n; ++j) out[j] = static_cast<double>(p[j] - '0');
}

// Up to L one-character real fields in a row (steps whose DIGITS allow it)
// into OUT: a digit is its value, a blank, a tab, a comma or the padding
// beyond the record 0 (as fast_real reads them). Stops before any other
// character; returns the number of fields read.
inline std::size_t digit_run(InRec& r, double* out, std::size_t L) {
  const char* const p = r.rec.data();
  const std::size_t pos = r.pos;
  const std::size_t inside = pos < r.rec.size() ? std::min(L, r.rec.size() - pos) : 0;
  std::size_t j = 0;
  // Eight digits at a time while the characters are all digits.
  while (j + 8 <= inside && eight_digits(p + pos + j)) j += 8;
  // (P + POS points into the record only when some field lies inside it.)
  if (j > 0) digit_values(p + pos, out, j);
  for (; j < inside; ++j) {
    const char c = p[pos + j];
    const unsigned dg = static_cast<unsigned>(c - '0');
    if (dg <= 9)
      out[j] = static_cast<double>(dg);
    else if (c == ' ' || c == '\t' || c == ',')
      out[j] = 0.0;
    else
      break;
  }
  if (j == inside)
    for (; j < L; ++j) out[j] = 0.0;
  r.pos = pos + j;
  return j;
}

// Reads one field of step S into the item at P of kind KIND, after the
// step's moves unless MOVED.
inline int plan_field(InRec& r, const ReadPlan& pl, const ReadPlan::Step& s, std::uint8_t kind,
                      void* p, bool moved = false) {
  if (!moved) plan_moves(r, pl, s);
  const Ref t{static_cast<Ref::T>(kind), p};
  if (s.w == 1 && !s.integer && s.plain == 0) {
    // A one-character real field without implied decimals or scale: a digit
    // is its value, a blank, a comma or nothing zero; others as below.
    const std::size_t at = r.pos++;
    const char c = at < r.rec.size() ? r.rec[at] : ' ';
    const unsigned dg = static_cast<unsigned>(c - '0');
    if (dg <= 9 || c == ' ' || c == ',' || c == '\t') {
      const double x = dg <= 9 ? static_cast<double>(dg) : 0.0;
      return store_number(t, x, false, 0);
    }
    r.pos = at;
  }
  const std::string_view f = r.field(s.w, true);
  if (s.integer) {
    std::int64_t v = 0;
    const int e = parse_int(f, s.bz, v);
    if (e) return e;
    return store_number(t, 0, true, v);
  }
  double x = 0;
  const bool single = kind == Ref::Float;
  if (!fast_real(f, s.d, s.scale, s.bz, single, x)) {
    const int e = parse_real(f, s.d, s.scale, s.bz, single, x);
    if (e) return e;
  }
  return store_number(t, x, false, 0);
}

// One READ by plan; the first record is in R.
template <class Next>
int run_plan(const ReadPlan& pl, std::span<const Target> into, Next& next, InRec& r) {
  const std::size_t n = pl.steps.size();
  std::size_t k = 0;
  for (const Target& t : into) {
    if (k == n) break;
    const Shape sh = shape_of(t);
    char* base;
    std::size_t size;
    switch (t.index()) {
      case 0: base = reinterpret_cast<char*>(std::get<0>(t)); size = 4; break;
      case 1: base = reinterpret_cast<char*>(std::get<1>(t)); size = 4; break;
      case 2: base = reinterpret_cast<char*>(std::get<2>(t)); size = 8; break;
      case 5: base = reinterpret_cast<char*>(std::get<5>(t).data()); size = 4; break;
      case 6: base = reinterpret_cast<char*>(std::get<6>(t).data()); size = 4; break;
      case 7: base = reinterpret_cast<char*>(std::get<7>(t).data()); size = 8; break;
      default: return IOSTAT_FORMAT;  // not in a usable plan
    }
    const std::size_t m = std::min(sh.count, n - k);
    for (std::size_t j = 0; j < m;) {
      const ReadPlan::Step& s = pl.steps[k];
      if (s.records) {
        for (std::uint64_t q = 0; q < s.records; ++q)
          if (!next(r.rec)) return IOSTAT_END;
        r.pos = 0;
      }
      bool moved = false;
      if (s.digits > 1 && sh.kind == Ref::Double) {
        plan_moves(r, pl, s);
        moved = true;
        const std::size_t L = std::min<std::size_t>(s.digits, m - j);
        const std::size_t got = digit_run(r, reinterpret_cast<double*>(base) + j, L);
        j += got;
        k += got;
        if (got == L) continue;
      }
      // (after a digit run, a step without moves of its own)
      const int e = plan_field(r, pl, pl.steps[k], sh.kind, base + j * size, moved);
      if (e) return e;
      ++j;
      ++k;
    }
  }
  for (std::uint64_t q = 0; q < pl.tail_records; ++q)
    if (!next(r.rec)) return IOSTAT_END;
  return pl.result;
}

// One formatted read; NEXT(rec) fetches a record (false at the end).
template <class Next>
int run_read(std::string_view fmt, std::span<const Target> into, Next&& next) {
  const detail::Parsed& P = detail::parse_format(fmt);
  thread_local InRec r;
  r.pos = 0;
  if (fast_on) {
    const ReadPlan& pl = plan_for(P, into);
    if (pl.usable) {
      if (!next(r.rec)) return IOSTAT_END;
      return run_plan(pl, into, next, r);
    }
  }
  detail::Walker W(P);
  EditState st;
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

// Records of an internal file, as views of the text.
struct StringRecords {
  std::string_view text;
  std::size_t pos = 0;
  bool operator()(std::string_view& rec) {
    if (pos > text.size() || (pos == text.size() && pos != 0)) return false;
    if (text.empty()) {
      pos = 1;
      rec = {};
      return true;  // an empty internal file holds one empty record
    }
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    rec = text.substr(pos, end - pos);
    if (!rec.empty() && rec.back() == '\r') rec.remove_suffix(1);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    return true;
  }
  // The same for the list-directed reader, which keeps its own copy.
  bool operator()(std::string& rec) {
    std::string_view v;
    if (!(*this)(v)) return false;
    rec.assign(v);
    return true;
  }
};

// Records of a unit: each one read into HOLD, which the view then shows.
struct UnitRecords {
  detail::Unit* u;
  std::string& hold;
  bool operator()(std::string_view& rec) {
    if (!detail::get_record(*u, hold)) return false;
    rec = hold;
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
          // A repeat count beyond int is a bad value, not a wrapped count.
          int r = 0;
          const auto [end, ec] = std::from_chars(tok.data(), tok.data() + star, r);
          if (ec != std::errc() || end != tok.data() + star) return -2;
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

namespace detail {

int read_int_field(std::string_view f, bool bz, std::int64_t& v) {
  std::int64_t x = 0;
  const int e = parse_int(f, bz, x);
  if (e == 0) v = x;
  return e;
}

int read_real_field(std::string_view f, int d, int k, bool bz, bool single, double& out) {
  double x = 0;
  const int e = parse_real(f, d, k, bz, single, x);
  if (e == 0) out = x;
  return e;
}

bool fast_real_field(std::string_view f, int d, int k, bool bz, bool single, double& out) {
  return fast_real(f, d, k, bz, single, out);
}

void set_fast_read(bool on) { fast_on = on; }
bool fast_read() { return fast_on; }

}  // namespace detail

int read(int unit, std::string_view fmt, std::initializer_list<Target> into) {
  return read(unit, fmt, std::span<const Target>(into.begin(), into.size()));
}

int read(int unit, std::string_view fmt, std::span<const Target> into) {
  detail::Unit* u = detail::find(unit);
  if (!u) return IOSTAT_NOT_CONNECTED;
  if (u->console) std::fflush(stdout);
  thread_local std::string hold;
  const int e = run_read(fmt, into, UnitRecords{u, hold});
  return e == IOSTAT_END && u->overlong ? IOSTAT_RECORD_LENGTH : e;
}

int read_string(std::string_view text, std::string_view fmt, std::initializer_list<Target> into) {
  StringRecords src{text};
  return run_read(fmt, std::span<const Target>(into.begin(), into.size()), src);
}

PreparedRead::PreparedRead(std::string_view fmt, std::size_t n)
    : fmt_(fmt), n_(n), plan_(make_plan(detail::parse_format(fmt), {Shape{Ref::Double, n}})) {
  // N one-character real fields in a row at the start of the first record
  // (30F1.0); with nothing after them, a record that begins with N digits
  // holds them.
  const ReadPlan& pl = *plan_;
  digit_steps_ = pl.usable && n > 0 && pl.steps.size() == n && pl.steps[0].digits == n &&
                 pl.steps[0].records == 0 && pl.steps[0].moves_begin == pl.steps[0].moves_end &&
                 pl.tail_records == 0;
  digit_row_ = digit_steps_ && pl.result == 0;
}

bool PreparedRead::read_digit_row(std::string_view text, std::span<double> values) const {
  if (!digit_row_ || !fast_on || values.size() != n_ || text.size() < n_ ||
      !all_digits(text.data(), n_))
    return false;
  digit_values(text.data(), values.data(), n_);
  return true;
}

int PreparedRead::read(std::string_view text, std::span<double> values, double fill) const {
  if (read_digit_row(text, values)) return 0;
  std::fill(values.begin(), values.end(), fill);
  return read_planned(text, values);
}

int PreparedRead::read(std::string_view text, std::span<double> values) const {
  if (read_digit_row(text, values)) return 0;
  return read_planned(text, values);
}

int PreparedRead::read_planned(std::string_view text, std::span<double> values) const {
  if (!fast_on || !plan_->usable || values.size() != n_) return read_string(text, fmt_, {values});
  StringRecords src{text};
  InRec r;
  if (!src(r.rec)) return IOSTAT_END;
  // The one run of one-character fields: read in one loop unless a field
  // holds something else.
  const ReadPlan& pl = *plan_;
  if (digit_steps_ && digit_run(r, values.data(), n_) == n_) return pl.result;
  r.pos = 0;
  const Target t = values;
  return run_plan(pl, std::span<const Target>(&t, 1), src, r);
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
