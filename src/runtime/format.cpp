// format.cpp: format texts (parsing, cache, traversal with repeat counts and
// reversion), number editing for output and the formatted and list-directed
// writes.
//
// Numbers are edited from the correctly rounded decimal expansion of the
// binary value (std::to_chars, round half even on the exact value, as
// glibc's printf gives it; no printf call and no allocation per value), the way
// gfortran's run-time edits them; a REAL*4 item is edited from its float
// value. Field layout (optional leading zero, exponent forms, asterisks,
// Infinity/NaN) follows gfortran 12.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "runtime/rt_detail.h"

namespace rt {
namespace detail {

// ---------------------------------------------------------------- errors

void report_format_error(std::string_view fmt, std::string_view what) {
  // The counter covers the whole process and all format texts, so after 20 reports later format
  // errors are dropped silently. The views need not be NUL-terminated, hence the printing with
  // explicit lengths.
  static int reported = 0;
  if (reported >= 20) return;
  ++reported;
  std::fprintf(stderr, "rt: format %.*s: %.*s\n", static_cast<int>(fmt.size()), fmt.data(),
               static_cast<int>(what.size()), what.data());
}

// ---------------------------------------------------------------- parsing

namespace {

char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Recursive descent over the format text into the flat node list that Walker steps through. The
// first error sets stop_, which ends the loops at each depth, and the nodes parsed so far stay in
// the result.
class Parser {
 public:
  Parser(std::string_view s, Parsed& out) : s_(s), out_(out) {}

  // The list is closed with an End node even after an error, since Walker::next relies on meeting
  // one. Text after the outer right parenthesis is not looked at.
  void run() {
    skip();
    if (i_ >= s_.size() || s_[i_] != '(') {
      fail("missing initial left parenthesis");
    } else {
      ++i_;
      items(0);
    }
    Node end;
    end.op = Op::End;
    out_.nodes.push_back(end);
    // Reversion restarts at the last group opened directly inside the outer parentheses, repeat
    // count included, or at node 0 when there is none.
    out_.revert = last_top_group_;
    // Only nodes from the reversion point on count: in (F5.1,(1X)) the sole data edit lies before
    // it, so has_data stays false and run_write knows that going round again could not take
    // another item.
    for (std::size_t k = static_cast<std::size_t>(out_.revert); k < out_.nodes.size(); ++k)
      if (out_.nodes[k].op == Op::Data) out_.has_data = true;
  }

 private:
  void skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  char peek() {
    skip();
    return i_ < s_.size() ? up(s_[i_]) : '\0';
  }
  // A repeat count, width or position: nine digits at most, so that every
  // one fits an int (a longer one would be taken as another number).
  bool number(int& v) {
    skip();
    if (i_ >= s_.size() || !digit(s_[i_])) return false;
    const std::size_t from = i_;
    int x = 0, digits = 0;
    // Blanks between digits are skipped, so "1 2X" gives a count of 12. Trailing blanks are
    // consumed as well. Digits past the ninth are passed over without being added, which keeps x
    // from overflowing.
    while (i_ < s_.size() && (digit(s_[i_]) || s_[i_] == ' ')) {
      if (s_[i_] != ' ' && ++digits <= 9) x = x * 10 + (s_[i_] - '0');
      ++i_;
    }
    if (digits > 9) {
      const std::size_t at = i_;
      // The position is moved back for a moment so that the message points at the start of the
      // number and not behind it.
      i_ = from;
      fail("a number of more than 9 digits");
      i_ = at;
      x = 0;
    }
    v = x;
    return true;
  }
  void fail(std::string_view what) {
    // The first error is kept, because whatever goes wrong while the nested calls unwind is only a
    // consequence of it. Positions in the message count from 1.
    if (out_.error.empty())
      out_.error = std::string(what) + " at position " + std::to_string(i_ + 1);
    stop_ = true;
  }
  void push(Node n) { out_.nodes.push_back(std::move(n)); }
  void simple(Op op, int n = 0) {
    Node nd;
    nd.op = op;
    nd.n = n;
    push(std::move(nd));
  }

  // Entered with i_ on the opening quote. A doubled quote stands for one quote character: 'it''s'
  // gives it's. Blanks are kept, as this loop reads s_ directly and not through peek().
  void literal(char q) {
    Node nd;
    nd.op = Op::Literal;
    ++i_;
    for (;;) {
      if (i_ >= s_.size()) {
        fail("unterminated character constant");
        break;
      }
      if (s_[i_] == q) {
        if (i_ + 1 < s_.size() && s_[i_ + 1] == q) {
          nd.text.push_back(q);
          i_ += 2;
          continue;
        }
        ++i_;
        break;
      }
      nd.text.push_back(s_[i_++]);
    }
    push(std::move(nd));
  }

  // Reads what follows the descriptor letter: width, decimals and exponent width, each optional.
  // Parts not given keep the Node defaults, which the editing routines recognise as negative
  // values. A repeat count below 1 becomes 1.
  void data(Kind k, int rep) {
    Node nd;
    nd.op = Op::Data;
    nd.kind = k;
    nd.rep = rep < 1 ? 1 : rep;
    int v;
    if (number(v)) nd.w = v;
    if (peek() == '.') {
      ++i_;
      if (number(v))
        nd.d = v;
      else
        fail("missing digits after '.'");
    }
    bool real = k == Kind::F || k == Kind::E || k == Kind::EN || k == Kind::ES || k == Kind::D ||
                k == Kind::G;
    // An E here may be the exponent width or the start of the next descriptor. In "E10.3E4" it is
    // followed by digits and sets e; in "E10.3ES9.2" it is not, so i_ goes back and items() reads
    // ES9.2 next.
    if (real && k != Kind::F && nd.d >= 0 && peek() == 'E') {
      std::size_t save = i_;
      ++i_;
      if (number(v))
        nd.e = v;
      else
        i_ = save;  // an E descriptor follows without a comma
    }
    if (real && nd.w >= 0 && nd.d < 0 && nd.w > 0) {
      // Fw without decimals: gfortran takes zero decimals
      nd.d = 0;
    }
    push(std::move(nd));
  }

  // Parses up to and including the right parenthesis that closes this level. The depth limit
  // bounds the recursion and also keeps the nesting within the 32 frames that Walker::next can
  // stack.
  void items(int depth) {
    if (depth > 30) {
      fail("groups nested too deep");
      return;
    }
    while (!stop_) {
      char c = peek();
      if (c == '\0') {
        fail("missing right parenthesis");
        return;
      }
      // Commas are skipped wherever they stand, so they are optional: 1PF6.2 and 1P,F6.2 give the
      // same nodes.
      if (c == ',') {
        ++i_;
        continue;
      }
      if (c == ')') {
        ++i_;
        return;
      }
      bool neg = false, signed_num = false;
      if (c == '+' || c == '-') {
        neg = c == '-';
        signed_num = true;
        ++i_;
      }
      // The number before a letter is read first and interpreted by the case below: a repeat count
      // for data edits, groups and slashes, a distance for X, a length for H, the scale for P.
      int num = 0;
      bool have = number(num);
      if (signed_num && !have) {
        fail("sign without a number");
        return;
      }
      c = peek();
      if (c == '\0') {
        fail("missing right parenthesis");
        return;
      }
      if (signed_num && c != 'P') {
        fail("signed number not followed by P");
        return;
      }
      switch (c) {
        case 'P':
          ++i_;
          simple(Op::Scale, neg ? -num : num);
          break;
        case '(': {
          ++i_;
          // The group is remembered by index, not by reference, because parsing its contents can
          // make the vector grow and move its nodes.
          int begin = static_cast<int>(out_.nodes.size());
          Node g;
          g.op = Op::GroupBegin;
          g.rep = have && num > 0 ? num : 1;
          push(std::move(g));
          items(depth + 1);
          if (out_.nodes.size() == static_cast<std::size_t>(begin) + 1) {
            // An empty group does nothing however often it repeats; dropped,
            // so that no walk spins through its repeat count.
            out_.nodes.pop_back();
            break;
          }
          Node e;
          e.op = Op::GroupEnd;
          e.n = begin;
          // The two ends of a group hold each other's index. size() is the index the end node is
          // about to get, so this has to run before the push.
          out_.nodes[static_cast<std::size_t>(begin)].n = static_cast<int>(out_.nodes.size());
          push(std::move(e));
          // Only groups at depth 0 are candidates for reversion, and a later one replaces an
          // earlier one. An empty group has left the switch before this line and can't become the
          // target.
          if (depth == 0) last_top_group_ = begin;
          break;
        }
        case '\'':
        case '"':
          literal(s_[i_]);
          break;
        case 'H': {
          ++i_;
          if (!have) {
            fail("H without a count");
            return;
          }
          Node nd;
          nd.op = Op::Literal;
          // The count takes raw characters, blanks, quotes and parentheses included. A count past
          // the end of the text takes what is left; the loop then finds no right parenthesis and
          // reports that.
          std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(num), s_.size() - i_);
          nd.text.assign(s_.substr(i_, n));
          i_ += n;
          push(std::move(nd));
          break;
        }
        case 'X':
          ++i_;
          simple(Op::X, have ? num : 1);
          break;
        case '/':
          ++i_;
          simple(Op::Slash, have && num > 0 ? num : 1);
          break;
        case ':':
          ++i_;
          simple(Op::Colon);
          break;
        case '$':
        case '\\':
          ++i_;
          simple(Op::Dollar);
          break;
        case 'T': {
          ++i_;
          char n2 = peek();
          Op op = Op::T;
          if (n2 == 'L' || n2 == 'R') {
            op = n2 == 'L' ? Op::TL : Op::TR;
            ++i_;
          }
          int v = 0;
          if (!number(v)) {
            fail("T without a position");
            return;
          }
          simple(op, v);
          break;
        }
        case 'S': {
          ++i_;
          char n2 = peek();
          if (n2 == 'P') {
            ++i_;
            simple(Op::SignPlus);
          } else if (n2 == 'S') {
            ++i_;
            simple(Op::SignSuppress);
          } else {
            simple(Op::SignDefault);
          }
          break;
        }
        case 'B': {
          ++i_;
          char n2 = peek();
          if (n2 == 'N') {
            ++i_;
            simple(Op::BlankNull);
          } else if (n2 == 'Z') {
            ++i_;
            simple(Op::BlankZero);
          } else {
            // A B followed by neither N nor Z is the binary data edit, such as B8.
            data(Kind::B, have ? num : 1);
          }
          break;
        }
        case 'E': {
          ++i_;
          char n2 = peek();
          if (n2 == 'N') {
            ++i_;
            data(Kind::EN, have ? num : 1);
          } else if (n2 == 'S') {
            ++i_;
            data(Kind::ES, have ? num : 1);
          } else {
            data(Kind::E, have ? num : 1);
          }
          break;
        }
        case 'I':
        case 'O':
        case 'Z':
        case 'F':
        case 'D':
        case 'G':
        case 'A':
        case 'L': {
          ++i_;
          static constexpr struct {
            char c;
            Kind k;
          } map[] = {{'I', Kind::I}, {'O', Kind::O}, {'Z', Kind::Z}, {'F', Kind::F},
                     {'D', Kind::D}, {'G', Kind::G}, {'A', Kind::A}, {'L', Kind::L}};
          Kind k = Kind::I;
          for (auto& m : map)
            if (m.c == c) k = m.k;
          data(k, have ? num : 1);
          break;
        }
        case 'Q':
          ++i_;
          break;
        default:
          fail(std::string("unexpected character '") + s_[i_] + "'");
          return;
      }
    }
  }

  std::string_view s_;
  Parsed& out_;
  std::size_t i_ = 0;
  bool stop_ = false;
  int last_top_group_ = 0;
};

// With is_transparent here and std::equal_to<> in the map, find() accepts a string_view, so a
// lookup builds no std::string.
struct Hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

// Returns the parsed form of FMT, which the cache owns. The reference stays good while other texts
// are added, because the map holds pointers and a rehash does not move the Parsed objects, but it
// ends when the cache is cleared. Errors are printed when a text is parsed, not when it is found
// again.
const Parsed& parse_format(std::string_view fmt, bool report) {
  static std::unordered_map<std::string, std::unique_ptr<Parsed>, Hash, std::equal_to<>> cache;
  // The text of the last call and its form: a statement run once per case
  // (a data format) finds it without hashing.
  static std::string last_text;
  static const Parsed* last = nullptr;
  if (last != nullptr && fmt == last_text) return *last;
  auto it = cache.find(fmt);
  if (it != cache.end()) {
    last_text.assign(fmt);
    last = it->second.get();
    return *last;
  }
  auto p = std::make_unique<Parsed>();
  Parser(fmt, *p).run();
  if (report && !p->error.empty()) report_format_error(fmt, p->error);
  // The reference is taken before the pointer is moved into the map; the object itself stays where
  // it is.
  const Parsed& ref = *p;
  // A run uses a few hundred texts, but a long-lived process fed ever new
  // texts would keep them all: past 4096 the cache starts afresh. Texts are
  // parsed only at the start of a statement, so no form in use is dropped.
  if (cache.size() >= 4096) cache.clear();
  cache.emplace(std::string(fmt), std::move(p));
  last_text.assign(fmt);
  last = &ref;
  return ref;
}

// Returns the next edit to carry out, with repeat counts and groups already unrolled: 3F5.1 comes
// back as the same node three times. GroupBegin and GroupEnd are handled inside and do not reach
// the caller.
const Node& Walker::next() {
  if (rep_left_ > 0) {
    --rep_left_;
    since_data_ = 0;
    ++data_;
    return *rep_node_;
  }
  const std::vector<Node>& nodes = p_->nodes;
  for (;;) {
    const Node& nd = nodes[static_cast<std::size_t>(pc_)];
    switch (nd.op) {
      case Op::GroupBegin:
        // The frame starts with the full repeat count, and each GroupEnd takes one off. A count of
        // 3 jumps back with 2 and then 1 left, and at 0 the frame is popped and the walk goes on
        // behind the group.
        if (depth_ < 32) stack_[depth_++] = {pc_, nd.rep};
        ++pc_;
        continue;
      case Op::GroupEnd: {
        Frame& fr = stack_[depth_ - 1];
        ++total_;  // a pass through a group counts as an edit
        // A group can repeat up to 999999999 times without containing a data edit. Counting the
        // passes lets the walk break off here instead of working through them all.
        if (total_ > budget()) return end_node();
        if (--fr.left > 0) {
          pc_ = fr.begin + 1;
        } else {
          --depth_;
          ++pc_;
        }
        continue;
      }
      case Op::End:
        // pc_ is not advanced, so further calls keep returning End until revert() is called.
        return nd;
      case Op::Data:
        ++pc_;
        since_data_ = 0;
        ++data_;
        if (nd.rep > 1) {
          // The first use is returned now and the remaining rep - 1 come from the shortcut at the
          // top of the function. rep_node_ points into the node vector, which must therefore not
          // change during a walk.
          rep_left_ = nd.rep - 1;
          rep_node_ = &nd;
        }
        return nd;
      default:
        ++pc_;
        // moves and new records count by their size
        {
          const long size =
              (nd.op == Op::X || nd.op == Op::TR || nd.op == Op::Slash) && nd.n > 1 ? nd.n : 1;
          since_data_ += size;
          total_ += size;
        }
        return nd;
    }
  }
}

// Starts the next round after the End node. Clearing the group stack matches the target, which is
// either node 0 or the beginning of a top-level group. The caller's EditState is untouched, so a
// scale factor or sign mode set earlier stays in force.
void Walker::revert() {
  pc_ = p_->revert;
  depth_ = 0;
  rep_left_ = 0;
}

// ---------------------------------------------------------------- editing

namespace {

void stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w > 0 ? w : 1), '*'); }

bool printf_digits = false;  // the comparison's old digit source (set_printf_digits)

// Decimal digits of a double, correctly rounded (round half even on the
// exact binary value): std::to_chars, or printf for the comparison. The
// buffer grows to the largest conversion met and is kept.
struct Conv {
  std::vector<char> buf;
  // AX in %.*f form with DECIMALS decimals, NUL-terminated.
  const char* fixed(double ax, int decimals) {
    // The largest double has 309 digits before the point, so 330 leaves room for those, the point
    // and the terminating NUL on top of the decimals.
    std::size_t need = 330 + static_cast<std::size_t>(decimals);
    if (buf.size() < need) buf.resize(need);
    if (printf_digits) {
      std::snprintf(buf.data(), buf.size(), "%.*f", decimals, ax);
    } else {
      const auto r = std::to_chars(buf.data(), buf.data() + buf.size() - 1, ax,
                                   std::chars_format::fixed, decimals);
      *r.ptr = '\0';
    }
    return buf.data();
  }
  // NSIG correctly rounded significant digits of AX > 0 into DIG; returns X
  // with AX ~ 0.DIG * 10^X.
  int sig(double ax, int nsig, std::string& dig) {
    // For example 1234.5 with NSIG 3 prints as 1.23e+03, giving DIG "123" and the result 4, since
    // 0.123 * 10^4 is meant. A carry shows in the result too: 999.6 becomes 1.00e+03, so DIG is
    // "100" and the result again 4.
    int p = nsig - 1 < 0 ? 0 : nsig - 1;
    std::size_t need = 40 + static_cast<std::size_t>(p);
    if (buf.size() < need) buf.resize(need);
    const char* end;
    if (printf_digits) {
      end = buf.data() + std::snprintf(buf.data(), buf.size(), "%.*e", p, ax);
    } else {
      end = std::to_chars(buf.data(), buf.data() + buf.size(), ax, std::chars_format::scientific, p)
                .ptr;
    }
    const char* s = buf.data();
    dig.clear();
    dig.push_back(s[0]);
    const char* q = s + 1;
    if (*q == '.') ++q;
    while (*q >= '0' && *q <= '9') dig.push_back(*q++);
    int ex = 0;
    std::from_chars(q + 2, end, ex);  // the digits after 'e' and the sign
    if (q[1] == '-') ex = -ex;
    dig.resize(static_cast<std::size_t>(nsig < 1 ? 1 : nsig), '0');
    return ex + 1;
  }
};

thread_local Conv conv;
// Scratch strings that keep their capacity between values. The editors hand views of them to
// layout(), so nothing may run another edit on the same thread while those views are in use.
thread_local std::string tmp_int, tmp_frac, tmp_dig, tmp_exp;

void infnan(std::string& out, double x, int w, bool plus) {
  bool nan = std::isnan(x);
  bool neg = std::signbit(x);
  int nb = w;
  // Width 0 takes the shortest form: three characters, or four for an infinity that shows a sign.
  if (nb <= 0) nb = nan ? 3 : ((neg || plus) ? 4 : 3);
  if (nb < 3) {
    stars(out, nb);
    return;
  }
  std::size_t at = out.size();
  out.append(static_cast<std::size_t>(nb), ' ');
  char* p = out.data() + at;
  if (nan) {
    std::memcpy(p + nb - 3, "NaN", 3);
    return;
  }
  bool sign = neg || plus;
  // Three columns cannot show "-Inf", and dropping the minus would change the value, so the field
  // is starred. A plus sign is simply left out in that case.
  if (neg && nb == 3) {
    std::memset(p, '*', static_cast<std::size_t>(nb));
    return;
  }
  char fin = neg ? '-' : '+';
  // The long word needs 8 columns, or 9 with a sign. In width 8, plus infinity prints as
  // "Infinity" but minus infinity as "-Inf" after four blanks.
  int mark = sign ? 8 : 7;
  if (nb > mark)
    std::memcpy(p + nb - 8, "Infinity", 8);
  else
    std::memcpy(p + nb - 3, "Inf", 3);
  if (sign) {
    if (nb < 9 && nb > 3)
      p[nb - 4] = fin;
    else if (nb > 8)
      p[nb - 9] = fin;
  }
}

// Lays out SIGN INT . FRAC EXP in width W the way gfortran does: an empty
// integer part gets its optional zero when a blank is left for it; width 0
// takes the length needed (with the zero when MIN_ZERO, as for the exponent
// forms and G0, and for no decimals);
// widths 1, and 2 with a sign, never hold a number.
void layout(std::string& out, int w, bool neg, bool plus, std::string_view ip, std::string_view fp,
            std::string_view ex, bool min_zero) {
  int sign = (neg || plus) ? 1 : 0;
  // The 1 is for the decimal point, which is written even when there are no decimals.
  int len = sign + static_cast<int>(ip.size()) + 1 + static_cast<int>(fp.size()) +
            static_cast<int>(ex.size());
  if (w <= 0) {
    w = len + ((ip.empty() && (min_zero || fp.empty())) ? 1 : 0);
  }
  int blanks = w - len;
  if (blanks < 0 || w == 1 || (w == 2 && sign)) {
    stars(out, w);
    return;
  }
  // For 0.5 the integer part arrives empty and the fraction as "50": width 4 gives "0.50", width 3
  // gives ".50", and width 2 gives asterisks.
  bool zero = ip.empty() && blanks > 0;
  if (zero) --blanks;
  out.append(static_cast<std::size_t>(blanks), ' ');
  if (sign) out.push_back(neg ? '-' : '+');
  if (zero) out.push_back('0');
  out.append(ip);
  out.push_back('.');
  out.append(fp);
  out.append(ex);
}

// Edits x * 10^k with d decimals. For d + k >= 0 the scaling is done by moving the point within
// the decimal digits, not by multiplying, so rounding still acts on the exact binary value.
void edit_F(std::string& out, double x, int w, int d, int k, bool plus, bool min_zero = false) {
  if (!std::isfinite(x)) {
    infnan(out, x, w, plus);
    return;
  }
  if (d < 0) d = 0;
  // The sign bit is used and not a comparison with 0, so -0.0 keeps its minus, as does a negative
  // value that rounds to zero.
  bool neg = std::signbit(x);
  double ax = std::fabs(x);
  std::string& ip = tmp_int;
  std::string& fp = tmp_frac;
  ip.clear();
  fp.clear();
  int nd = d + k;
  if (nd < 0) {
    // scaled down past the decimals: X rounded to 10^-ND, then D decimals
    double q = std::nearbyint(ax * std::pow(10.0, nd));
    // The digits count units of the last decimal. For 12345 with k = -4 and d = 1, nd is -3, q is
    // 12, and the split below gives "1" and "2", which is 1.2.
    std::string& digits = tmp_dig;
    digits.assign(conv.fixed(q, 0));
    // Zeros are put in front until there is one digit more than the decimals, so that the two
    // splits below stay within the string: "1" with d = 2 becomes "001", then "0" and "01".
    if (digits.size() <= static_cast<std::size_t>(d))
      digits.insert(0, static_cast<std::size_t>(d) + 1 - digits.size(), '0');
    ip.assign(digits, 0, digits.size() - static_cast<std::size_t>(d));
    fp.assign(digits, digits.size() - static_cast<std::size_t>(d), static_cast<std::size_t>(d));
  } else {
    const char* s = conv.fixed(ax, nd);
    const char* dot = std::strchr(s, '.');
    std::string_view whole = dot ? std::string_view(s, static_cast<std::size_t>(dot - s)) : s;
    std::string_view frac = dot ? std::string_view(dot + 1) : std::string_view();
    // With 2P and d = 2, 1.2345 is converted to four decimals; "23" moves to the integer part and
    // "45" stays, giving 123.45. The fraction has d + k digits here, so taking k of them is always
    // in range.
    if (k >= 0) {
      ip.assign(whole);
      ip.append(frac.substr(0, static_cast<std::size_t>(k)));
      fp.assign(frac.substr(static_cast<std::size_t>(k)));
    } else {
      // A negative scale moves digits the other way. With k = -2 and d = 3, 1234.5 is converted to
      // one decimal; "34" moves behind the point and the result is 12.345. A shorter integer part
      // is filled with zeros first.
      std::size_t sh = static_cast<std::size_t>(-k);
      std::string& w2 = tmp_exp;
      w2.assign(whole);
      if (w2.size() < sh) w2.insert(0, sh - w2.size(), '0');
      ip.assign(w2, 0, w2.size() - sh);
      fp.assign(w2, w2.size() - sh, sh);
      fp.append(frac);
    }
  }
  // All leading zeros go, even the single one of "0", because layout() decides whether the
  // optional zero fits.
  std::size_t z = 0;
  while (z < ip.size() && ip[z] == '0') ++z;
  ip.erase(0, z);
  layout(out, w, neg, plus, ip, fp, {}, min_zero);
}

// Exponent part of E/D/ES/EN editing into EX; false when it does not fit.
bool exponent(std::string& ex, int expo, int e, char letter, int w) {
  int a = expo < 0 ? -expo : expo;
  char sign = expo < 0 ? '-' : '+';
  char digits[12];
  int nd = static_cast<int>(std::to_chars(digits, digits + sizeof digits, a).ptr - digits);
  ex.clear();
  // EX is built for one of three cases: the shortest exponent for width 0, the standard four
  // characters when no exponent width is given, and exactly E digits otherwise.
  if (w == 0 && e < 0) {
    // E0.d: the exponent in as few digits as it needs, none when zero
    if (a != 0) {
      ex.push_back(letter);
      ex.push_back(sign);
      ex.append(digits, static_cast<std::size_t>(nd));
    }
  } else if (e < 0) {
    if (a > 999) return false;
    // Exponents of three digits drop the letter to stay at four characters: 5 gives "E+05", -150
    // gives "-150".
    if (a <= 99) ex.push_back(letter);
    ex.push_back(sign);
    if (nd < 2) ex.push_back('0');
    ex.append(digits, static_cast<std::size_t>(nd));
  } else {
    // An explicit width is never exceeded. The caller turns the false into asterisks for the whole
    // field.
    if (nd > e) return false;
    ex.push_back(letter);
    ex.push_back(sign);
    ex.append(static_cast<std::size_t>(e - nd), '0');
    ex.append(digits, static_cast<std::size_t>(nd));
  }
  return true;
}

void edit_E(std::string& out, double x, int w, int d, int e, int k, char letter, bool plus) {
  if (!std::isfinite(x)) {
    infnan(out, x, w, plus);
    return;
  }
  if (d < 0) d = 0;
  // Outside -d < k <= d + 1 there is no significant digit left to print or too few to fill the
  // integer part. This also covers d = 0 with no scale factor.
  if (k <= -d || k > d + 1) {
    stars(out, w);
    return;
  }
  bool neg = std::signbit(x);
  double ax = std::fabs(x);
  // A positive k keeps d + 1 significant digits and puts k of them before the point; otherwise -k
  // zeros follow the point and d + k digits remain. With 1P and d = 4, 1234.5 becomes 1.2345E+03.
  int nsig = k <= 0 ? d + k : d + 1;
  std::string& dig = tmp_dig;
  int expo;
  if (ax == 0) {
    dig.assign(static_cast<std::size_t>(nsig), '0');
    expo = 0;
  } else {
    // Scaling moves the point by k places, so the exponent drops by k and the printed number keeps
    // its value. conv.sig has already included a carry from rounding.
    expo = conv.sig(ax, nsig, dig) - k;
  }
  std::string& ip = tmp_int;
  std::string& fp = tmp_frac;
  ip.clear();
  fp.clear();
  if (k <= 0) {
    fp.append(static_cast<std::size_t>(-k), '0');
    fp.append(dig);
  } else {
    std::size_t nk = std::min(dig.size(), static_cast<std::size_t>(k));
    ip.assign(dig.data(), nk);
    fp.assign(dig.data() + nk, dig.size() - nk);
  }
  std::string& ex = tmp_exp;
  if (!exponent(ex, expo, e, letter, w)) {
    stars(out, w);
    return;
  }
  layout(out, w, neg, plus, ip, fp, ex, true);
}

// One nonzero digit stands before the point, or a zero for zero. There is no scale parameter, so
// kP has no effect on this form.
void edit_ES(std::string& out, double x, int w, int d, int e, bool plus) {
  if (!std::isfinite(x)) {
    infnan(out, x, w, plus);
    return;
  }
  if (d < 0) d = 0;
  bool neg = std::signbit(x);
  double ax = std::fabs(x);
  std::string& dig = tmp_dig;
  int expo;
  if (ax == 0) {
    dig.assign(static_cast<std::size_t>(d + 1), '0');
    expo = 0;
  } else {
    expo = conv.sig(ax, d + 1, dig) - 1;
  }
  std::string_view dv(dig);
  std::string& ex = tmp_exp;
  if (!exponent(ex, expo, e, 'E', w)) {
    stars(out, w);
    return;
  }
  layout(out, w, neg, plus, dv.substr(0, 1), dv.substr(1), ex, true);
}

// The exponent is a multiple of three with one to three digits before the point. How many digits
// to ask for depends on the magnitude, so the value is converted twice: once to find the
// magnitude, then with before + d digits.
void edit_EN(std::string& out, double x, int w, int d, int e, bool plus) {
  if (!std::isfinite(x)) {
    infnan(out, x, w, plus);
    return;
  }
  if (d < 0) d = 0;
  bool neg = std::signbit(x);
  double ax = std::fabs(x);
  std::string& dig = tmp_dig;
  int expo = 0, before = 1;
  if (ax == 0) {
    dig.assign(static_cast<std::size_t>(d + 1), '0');
  } else {
    int X = conv.sig(ax, 40, dig);  // the magnitude of the exact value
    auto place = [&](int x) {
      int sci = x - 1;
      // Rounds down to a multiple of three for negative exponents too: 4 gives 3, while -1 and -3
      // give -3 and -4 gives -6. 0.5 has sci = -1 and therefore prints as 500 with exponent -3.
      expo = sci >= 0 ? sci / 3 * 3 : -((-sci + 2) / 3 * 3);
      before = sci - expo + 1;
    };
    place(X);
    // With d = 1, 999.96 rounds to 1000, so the magnitude goes from 3 to 4 and the result is
    // 1.0E+03. 99.96 moves from two integer digits to three and gives 100.0E+00.
    if (conv.sig(ax, before + d, dig) != X) {
      // rounded up to the next power of ten: 1 followed by zeros, one more
      // integer digit or the next exponent
      place(X + 1);
      dig.assign(1, '1');
      dig.append(static_cast<std::size_t>(before + d - 1), '0');
    }
  }
  std::size_t nb = std::min(dig.size(), static_cast<std::size_t>(before));
  std::string_view dv(dig);
  std::string& ex = tmp_exp;
  if (!exponent(ex, expo, e, 'E', w)) {
    stars(out, w);
    return;
  }
  layout(out, w, neg, plus, dv.substr(0, nb), dv.substr(nb), ex, true);
}

// gfortran's choice between F and E editing for Gw.d: the limits
// 10^(j-1) * (1 - 0.5/10^d) are computed in the precision of the item, and a
// value equal to a limit counts as above it. Returns the number of integer
// digits j-1 of the F form, or -1 for the E form.
template <class R>
int g_digits(R m, int d) {
  auto p10 = [](int n) {
    R r = 1;
    for (int i = 0; i < (n >= 0 ? n : -n); ++i) r *= 10;
    return n >= 0 ? r : R(1) / r;
  };
  R exp_d = p10(d);
  R r = R(0.5);
  R r_sc = R(1) - r / exp_d;
  if (m == 0) return 0;
  if (d == 0 || m < R(0.1) * r_sc || r >= exp_d - m) return -1;
  // For d = 3 the limits are 0.9995, 9.995, 99.95 and 999.5. A value of 12.5 first falls below the
  // third, so the result is 2 and edit_G prints it with one decimal.
  for (int j = 1; j <= d + 1; ++j)
    if (m < p10(j - 1) * r_sc) return j - 1;
  return d;
}

void edit_G(std::string& out, double x, bool single, int w, int d, int e, int k, bool plus) {
  if (!std::isfinite(x)) {
    infnan(out, x, w, plus);
    return;
  }
  if (d < 0) d = 0;
  double ax = std::fabs(x);
  // Width 0 without decimals prints 9 or 17 significant digits, enough to read the same REAL*4 or
  // REAL*8 value back.
  if (w == 0 && d == 0) d = single ? 9 : 17;  // G0: the digits of the kind
  int s = single ? g_digits<float>(static_cast<float>(ax), d) : g_digits<double>(ax, d);
  if (s < 0) {
    edit_E(out, x, w, d, e, w == 0 ? 0 : k, 'E', plus);
    return;
  }
  int decimals = ax == 0 ? d - 1 : d - s;
  if (w == 0) {
    edit_F(out, x, 0, decimals, 0, plus, true);
    return;
  }
  // The F form is followed by as many blanks as the exponent would take, so that both forms line
  // up in a column. G10.3 edits 12.5 as F6.1 and adds four blanks. At least one column is left for
  // the number.
  int n = e <= 0 ? 4 : e + 2;
  if (n >= w) n = w - 1;
  std::size_t at = out.size();
  edit_F(out, x, w - n, decimals, 0, plus);
  // edit_F fills only its narrower part with asterisks, so they are removed and the full width is
  // starred instead.
  if (out[at] == '*') {
    out.resize(at);
    stars(out, w);
  } else {
    out.append(static_cast<std::size_t>(n), ' ');
  }
}

}  // namespace

// The node's d is the minimum number of digits here: I5.3 edits 7 as "  007". Without a width the
// field takes 12 columns.
void edit_int(std::string& out, std::int64_t v, const Node& n, const EditState& st) {
  int w = n.w < 0 ? 12 : n.w;
  int m = n.d;
  char digits[72];
  int nd = 0;
  bool neg = false;
  if (n.kind == Kind::I || n.kind == Kind::G || n.kind == Kind::F || n.kind == Kind::E ||
      n.kind == Kind::D || n.kind == Kind::EN || n.kind == Kind::ES) {
    neg = v < 0;
    // Negating in unsigned arithmetic also gives the right magnitude for the smallest 64-bit
    // value, whose negation does not fit the signed type.
    std::uint64_t a = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    char rev[24];
    int r = 0;
    do {
      rev[r++] = static_cast<char>('0' + a % 10);
      a /= 10;
    } while (a);
    while (r) digits[nd++] = rev[--r];
  } else {
    // B, O and Z show the low 32 bits in two's complement without a sign, so -1 under Z8 is
    // FFFFFFFF.
    std::uint64_t a = static_cast<std::uint32_t>(v);
    int base = n.kind == Kind::B ? 2 : n.kind == Kind::O ? 8 : 16;
    char rev[72];
    int r = 0;
    do {
      rev[r++] = "0123456789ABCDEF"[a % static_cast<unsigned>(base)];
      a /= static_cast<unsigned>(base);
    } while (a);
    while (r) digits[nd++] = rev[--r];
  }
  std::string_view ds(digits, static_cast<std::size_t>(nd));
  int zeros = 0;
  if (m >= 0) {
    // A minimum of zero digits prints the value 0 as blanks only; with width 0 that still makes
    // one column.
    if (m == 0 && v == 0) ds = {};
    if (static_cast<int>(ds.size()) < m) zeros = m - static_cast<int>(ds.size());
  }
  bool sign = neg || (st.plus && n.kind == Kind::I);
  int len = (sign ? 1 : 0) + zeros + static_cast<int>(ds.size());
  if (w == 0) w = len > 0 ? len : 1;
  if (len > w) {
    stars(out, w);
    return;
  }
  out.append(static_cast<std::size_t>(w - len), ' ');
  if (sign) out.push_back(neg ? '-' : '+');
  out.append(static_cast<std::size_t>(zeros), '0');
  out.append(ds);
}

void edit_real(std::string& out, double x, bool single, const Node& n, const EditState& st) {
  int w = n.w, d = n.d;
  if (w < 0) {
    // descriptors without width: gfortran's defaults by kind
    switch (n.kind) {
      case Kind::F:
        w = single ? 15 : 25;
        d = single ? 7 : 16;
        break;
      default:
        w = single ? 15 : 25;
        d = single ? 7 : 16;
        break;
    }
  }
  switch (n.kind) {
    case Kind::F:
      edit_F(out, x, w, d, st.scale, st.plus);
      break;
    case Kind::E:
      edit_E(out, x, w, d, n.e, st.scale, 'E', st.plus);
      break;
    case Kind::D:
      edit_E(out, x, w, d, n.e, st.scale, 'D', st.plus);
      break;
    case Kind::ES:
      edit_ES(out, x, w, d, n.e, st.plus);
      break;
    case Kind::EN:
      edit_EN(out, x, w, d, n.e, st.plus);
      break;
    case Kind::G:
      edit_G(out, x, single, w, d, n.e, st.scale, st.plus);
      break;
    default:
      stars(out, w);
      break;
  }
}

void edit_logical(std::string& out, bool v, int w) {
  if (w < 0) w = 1;
  if (w == 0) w = 1;
  out.append(static_cast<std::size_t>(w - 1), ' ');
  out.push_back(v ? 'T' : 'F');
}

// Width zero or none takes the string's own length. Otherwise a long string keeps its leftmost
// characters and a short one is set to the right, with blanks in front.
void edit_string(std::string& out, std::string_view s, int w) {
  if (w <= 0) {
    out.append(s);
    return;
  }
  std::size_t uw = static_cast<std::size_t>(w);
  if (s.size() >= uw) {
    out.append(s.substr(0, uw));
  } else {
    out.append(uw - s.size(), ' ');
    out.append(s);
  }
}

void list_int(std::string& out, std::int64_t v) {
  Node n;
  n.kind = Kind::I;
  // Eleven columns hold every 32-bit value, the longest being -2147483648.
  n.w = 11;
  edit_int(out, v, n, EditState{});
}

void list_real(std::string& out, double x, bool single) {
  // 1PG16.9E2 (REAL*4) or 1PG25.17E3 (REAL*8) with the significant digits
  // kept at 9 or 17 in the exponent form.
  int w = single ? 16 : 25;
  int d = single ? 9 : 17;
  int e = single ? 2 : 3;
  if (!std::isfinite(x)) {
    infnan(out, x, w, false);
    return;
  }
  int n = e + 2;
  double ax = std::fabs(x);
  // X is the number of digits before the point, or 0 for values from 0.1 up to 1. Only X is used;
  // the editor called next makes its own digits. Zero has no decimal magnitude and is treated as
  // having one digit.
  int X = ax == 0 ? 1 : conv.sig(ax, d, tmp_dig);
  // Printing d - X decimals keeps d significant digits whatever the magnitude. A REAL*4 1.5 has X
  // = 1 and gets 8 decimals in 12 columns, followed by 4 blanks in place of the exponent.
  if (X >= 0 && X <= d) {
    edit_F(out, x, w - n, d - X, 0, false);
    out.append(static_cast<std::size_t>(n), ' ');
  } else {
    edit_E(out, x, w, d - 1, e, 1, 'E', false);
  }
}

void set_printf_digits(bool on) { printf_digits = on; }

}  // namespace detail

// ---------------------------------------------------------------- writes

namespace {

using detail::EditState;
using detail::Kind;
using detail::Node;
using detail::Op;

// One element of an item in a common form. A REAL*4 is widened into d, which is exact, and t
// remembers its kind so that it is still edited with single precision widths. s is a view, so the
// caller's text must outlive the statement.
struct Scalar {
  enum T : std::uint8_t { Int, Float, Double, Bool, Str } t = Int;
  std::int32_t i = 0;
  double d = 0;
  bool b = false;
  std::string_view s;
};

// The items of one statement, spans and character arrays taken element by
// element.
class Items {
 public:
  explicit Items(std::span<const Item> items) : items_(items) {}
  // Moves past used-up items and arrays of length zero. take() does not check, so it may be called
  // only after this has returned true.
  bool more() {
    while (idx_ < items_.size() && sub_ >= count(items_[idx_])) {
      ++idx_;
      sub_ = 0;
    }
    return idx_ < items_.size();
  }
  Scalar take() {
    Scalar v;
    const Item& it = items_[idx_];
    std::size_t k = sub_++;
    // The case numbers are positions in the Item variant, here and in count(); a change to the
    // order of its alternatives has to be carried through both.
    switch (it.index()) {
      case 0:
        v.t = Scalar::Int;
        v.i = std::get<0>(it);
        break;
      case 1:
        v.t = Scalar::Float;
        v.d = std::get<1>(it);
        break;
      case 2:
        v.t = Scalar::Double;
        v.d = std::get<2>(it);
        break;
      case 3:
        v.t = Scalar::Bool;
        v.b = std::get<3>(it);
        break;
      case 4:
        v.t = Scalar::Str;
        v.s = std::get<4>(it);
        break;
      case 5:
        v.t = Scalar::Str;
        v.s = std::get<5>(it).s.substr(k, 1);
        break;
      case 6:
        v.t = Scalar::Int;
        v.i = std::get<6>(it)[k];
        break;
      case 7:
        v.t = Scalar::Float;
        v.d = std::get<7>(it)[k];
        break;
      case 8:
        v.t = Scalar::Double;
        v.d = std::get<8>(it)[k];
        break;
      case 9:
        v.t = Scalar::Str;
        v.s = std::get<9>(it)[k];
        break;
    }
    return v;
  }

 private:
  static std::size_t count(const Item& it) {
    switch (it.index()) {
      case 5:
        // A character array counts one item per character, so an empty one supplies none, while an
        // empty plain string still counts as one item.
        return std::get<5>(it).s.size();
      case 6:
        return std::get<6>(it).size();
      case 7:
        return std::get<7>(it).size();
      case 8:
        return std::get<8>(it).size();
      case 9:
        return std::get<9>(it).size();
      default:
        return 1;
    }
  }
  std::span<const Item> items_;
  std::size_t idx_ = 0, sub_ = 0;
};

// The record being built, with the position for T, TL, TR and X.
struct Record {
  std::string buf;
  std::size_t pos = 0;
  // Writes over what is already at pos and appends the rest: "XYZ" at position 4 of "abcdef" gives
  // "abcdXYZ". A gap left by T or X is filled with blanks only now, so moves at the end of a
  // record add no trailing blanks.
  void put(std::string_view s) {
    if (pos == buf.size()) {
      buf.append(s);
    } else {
      if (pos > buf.size()) buf.append(pos - buf.size(), ' ');
      std::size_t over = std::min(s.size(), buf.size() - pos);
      buf.replace(pos, over, s.substr(0, over));
      buf.append(s.substr(over));
    }
    pos += s.size();
  }
  void clear() {
    buf.clear();
    pos = 0;
  }
};

thread_local std::string field;

void stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w > 0 ? w : 1), '*'); }

// A wrong item type is reported and the field is still filled, so later columns keep their places.
void edit_item(std::string& out, const Scalar& v, const Node& n, const EditState& st,
               std::string_view fmt) {
  auto mismatch = [&](const char* what) { detail::report_format_error(fmt, what); };
  switch (n.kind) {
    case Kind::I:
    case Kind::B:
    case Kind::O:
    case Kind::Z:
      if (v.t == Scalar::Int) {
        detail::edit_int(out, v.i, n, st);
      } else {
        mismatch("non-integer item under an integer descriptor");
        stars(out, n.w < 0 ? 12 : n.w);
      }
      break;
    case Kind::F:
    case Kind::E:
    case Kind::EN:
    case Kind::ES:
    case Kind::D:
    case Kind::G:
      if (v.t == Scalar::Double || v.t == Scalar::Float) {
        detail::edit_real(out, v.d, v.t == Scalar::Float, n, st);
      } else if (n.kind == Kind::G && v.t == Scalar::Int) {
        // Under G an integer ignores the decimals. In edit_int they would mean a minimum digit
        // count, and G10.3 would show 7 as 007.
        Node in = n;
        in.kind = Kind::I;
        in.d = -1;
        detail::edit_int(out, v.i, in, st);
      } else if (n.kind == Kind::G && v.t == Scalar::Bool) {
        detail::edit_logical(out, v.b, n.w);
      } else if (n.kind == Kind::G && v.t == Scalar::Str) {
        detail::edit_string(out, v.s, n.w);
      } else if (v.t == Scalar::Int) {
        mismatch("integer item under a real descriptor");
        detail::edit_real(out, static_cast<double>(v.i), false, n, st);
      } else {
        mismatch("non-numeric item under a real descriptor");
        stars(out, n.w < 0 ? 25 : n.w);
      }
      break;
    case Kind::A:
      if (v.t == Scalar::Str) {
        detail::edit_string(out, v.s, n.w);
      } else {
        mismatch("non-character item under A");
        stars(out, n.w < 0 ? 1 : n.w);
      }
      break;
    case Kind::L:
      if (v.t == Scalar::Bool) {
        detail::edit_logical(out, v.b, n.w);
      } else {
        mismatch("non-logical item under L");
        detail::edit_logical(out, v.t == Scalar::Int ? v.i != 0 : v.d != 0, n.w);
      }
      break;
  }
}

// Runs one formatted write; EMIT(record, newline) takes each record.
template <class Emit>
void run_write(std::string_view fmt, std::span<const Item> items, Emit&& emit) {
  const detail::Parsed& P = detail::parse_format(fmt);
  detail::Walker W(P);
  EditState st;
  thread_local Record rec;
  // The buffer is kept from one statement to the next and still holds the last record, so it must
  // be emptied first.
  rec.clear();
  Items it(items);
  bool dollar = false;
  for (;;) {
    const Node& nd = W.next();
    if (W.runaway()) {
      detail::report_format_error(fmt, "no data descriptor within a million edits");
      goto done;
    }
    switch (nd.op) {
      case Op::Data: {
        // Running out of items ends the statement at the next data edit. Literals before it have
        // already been written: (F5.1,' m',F5.1) with one item still ends in " m". A colon stops
        // the walk earlier.
        if (!it.more()) goto done;
        Scalar v = it.take();
        field.clear();
        edit_item(field, v, nd, st, fmt);
        rec.put(field);
        break;
      }
      case Op::Literal:
        rec.put(nd.text);
        break;
      case Op::X:
      case Op::TR:
        rec.pos += static_cast<std::size_t>(nd.n);
        break;
      case Op::T:
        rec.pos = nd.n > 0 ? static_cast<std::size_t>(nd.n - 1) : 0;
        break;
      case Op::TL:
        rec.pos =
            rec.pos > static_cast<std::size_t>(nd.n) ? rec.pos - static_cast<std::size_t>(nd.n) : 0;
        break;
      case Op::Slash:
        for (int k = 0; k < nd.n; ++k) {
          emit(std::string_view(rec.buf), true);
          rec.clear();
        }
        break;
      case Op::Colon:
        if (!it.more()) goto done;
        break;
      case Op::Scale:
      case Op::SignPlus:
      case Op::SignSuppress:
      case Op::SignDefault:
      case Op::BlankNull:
      case Op::BlankZero:
        st.apply(nd);
        break;
      case Op::Dollar:
        dollar = true;
        break;
      case Op::End:
        if (!it.more()) goto done;
        // Without this check, items left over with no data edit to take them would make the walk
        // revert again and again and emit records without end.
        if (!P.has_data) {
          detail::report_format_error(fmt, "items left but no data descriptor to take them");
          goto done;
        }
        // Reversion ends the current record, as a slash would, and the remaining items start a new
        // one.
        emit(std::string_view(rec.buf), true);
        rec.clear();
        W.revert();
        break;
      case Op::GroupBegin:
      case Op::GroupEnd:
        break;
    }
  }
done:
  // Each path ends here, so a statement emits at least one record, possibly empty. A dollar edit
  // met on the way leaves off the line end of this last record only.
  emit(std::string_view(rec.buf), !dollar);
}

void list_item(std::string& out, const Scalar& v) {
  switch (v.t) {
    case Scalar::Int:
      detail::list_int(out, v.i);
      break;
    case Scalar::Float:
      detail::list_real(out, v.d, true);
      break;
    case Scalar::Double:
      detail::list_real(out, v.d, false);
      break;
    case Scalar::Bool:
      out.push_back(v.b ? 'T' : 'F');
      break;
    case Scalar::Str:
      out.append(v.s);
      break;
  }
}

}  // namespace

void write(int unit, std::string_view fmt, std::initializer_list<Item> items) {
  write(unit, fmt, std::span<const Item>(items.begin(), items.size()));
}

void write(int unit, std::string_view fmt, std::span<const Item> items) {
  detail::Unit* u = detail::find(unit);
  // A unit that is not found makes the statement do nothing, and the format is then not parsed
  // either.
  if (!u) return;
  run_write(fmt, items, [u](std::string_view rec, bool nl) { detail::put_record(*u, rec, nl); });
  detail::end_statement(*u);
}

std::string format(std::string_view fmt, std::initializer_list<Item> items) {
  return format(fmt, std::span<const Item>(items.begin(), items.size()));
}

// A value wider than WIDTH is returned whole, neither cut nor starred.
std::string int_field(std::int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (int(digits.size()) < width) digits.insert(0, std::size_t(width) - digits.size(), ' ');
  return digits;
}

// The result has WIDTH columns, but at least 2, and starts with a blank, so neighbouring columns
// cannot run together. Infinity and NaN show as "-".
std::string real_field(double value, int width, int decimals) {
  const int w = std::max(width, 2);
  if (!std::isfinite(value)) return std::string(std::size_t(w - 1), ' ') + "-";
  const int d = std::max(decimals, 0);
  // Gives up decimals one at a time, down to one, until the first column is blank. Asterisks or a
  // digit there mean that the number is still too wide.
  for (int dd = d; dd >= std::min(d, 1); --dd) {
    const std::string f =
        format("(F" + std::to_string(w) + "." + std::to_string(dd) + ")", {value});
    if (f[0] == ' ') return f;
  }
  char text[64];
  // Falls back to an exponent form with as many digits as fit. For 123456.789 in width 8 the fixed
  // forms fail even with one decimal, and two digits give " 1.2E+05".
  for (int digits = std::min(w - 2, 17); digits >= 1; --digits) {
    const int len = std::snprintf(text, sizeof text, "%.*E", digits - 1, value);
    if (len > 0 && len <= w - 1) return std::string(std::size_t(w - len), ' ') + text;
  }
  return std::string(std::size_t(w - 1), ' ') + "-";
}

std::string format(std::string_view fmt, std::span<const Item> items) {
  std::string out;
  bool first = true;
  run_write(fmt, items, [&](std::string_view rec, bool) {
    // Line ends go between records, not after the last, so a dollar edit makes no difference here.
    if (!first) out.push_back('\n');
    first = false;
    out.append(rec);
  });
  return out;
}

std::string list_format(std::span<const Item> items) {
  std::string out;
  if (!items.empty()) out.push_back(' ');
  Items it(items);
  bool first = true, prev_char = false;
  while (it.more()) {
    Scalar v = it.take();
    bool is_char = v.t == Scalar::Str;
    // One blank separates items, except between two character items, which join directly: "ab",
    // "cd" print as "abcd". The record's leading blank was added above and is missing only when
    // there are no items.
    if (!first && !(is_char && prev_char)) out.push_back(' ');
    first = false;
    list_item(out, v);
    prev_char = is_char;
  }
  return out;
}

void write_list(int unit, std::initializer_list<Item> items) {
  detail::Unit* u = detail::find(unit);
  if (!u) return;
  thread_local std::string line;
  line = list_format(std::span<const Item>(items.begin(), items.size()));
  detail::put_record(*u, line, true);
  detail::end_statement(*u);
}

}  // namespace rt
