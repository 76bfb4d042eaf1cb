// readdb.cpp: the case-row reader and the first pass over the cases.
#include "data/readdb.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/ncovariate.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// Unreadable text cases listed one by one; later ones are only counted.
constexpr int32_t NOTES_LISTED = 10;

// The most records one case of text data may take: a format that needs
// more (or cannot read blank records at all) is read record by record from
// the unit instead.
constexpr int32_t MAX_RECORDS_PER_CASE = 1 << 20;

// Reads NVAR reals of text with FMT; 0, -1 end, or > 0 an unreadable field.
int read_text(std::string_view text, std::string_view fmt, std::span<double> row) {
  return rt::read_string(text, fmt, {row});
}

// The number of records one READ of N reals with FMT takes: the smallest k
// for which k blank records suffice. 0 when the format cannot read blank
// records or needs more than MAX_RECORDS_PER_CASE.
int32_t records_per_case(std::string_view fmt, int32_t n) {
  std::vector<double> probe(std::size_t(std::max(n, 1)));
  std::span<double> row(probe.data(), std::size_t(n));
  std::string blank;
  auto enough = [&](int32_t k) -> int {  // 1 enough, 0 too few, -1 unusable
    blank.assign(std::size_t(k), '\n');
    const int e = read_text(blank, fmt, row);
    return e == 0 ? 1 : e == rt::IOSTAT_END ? 0 : -1;
  };
  int32_t hi = 1;
  for (;;) {
    const int r = enough(hi);
    if (r < 0) return 0;
    if (r > 0) break;
    if (hi >= MAX_RECORDS_PER_CASE) return 0;
    hi *= 2;
  }
  int32_t lo = hi / 2 + 1;  // hi / 2 records were too few (or hi is 1)
  if (hi == 1) return 1;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (enough(mid) > 0) hi = mid;
    else lo = mid + 1;
  }
  return hi;
}

double value_of(std::span<const double> row, int32_t v) {
  return v >= 1 && std::size_t(v) <= row.size() ? row[std::size_t(v - 1)] : TECOPT.MISSVAL;
}

bool is_missing(double v) { return v >= TECOPT.MISSVAL; }

// Unusable as a response, frequency or group code.
bool no_integer(double v) { return case_integer(v) == TECOPT.MISCODE; }

}  // namespace

CaseRows::CaseRows(bool notes) : listed_(notes) {
  rt::rewind(DATDES.DATUNIT);
  text_ = CTLCOM.DATAFH == 2;
  if (!text_) return;
  fmt_ = std::string(DATFMT.trimmed());
  const int32_t nvar = std::max(CTLCOM.NVAR, 0);
  if (!fmt_.empty()) {
    per_case_ = records_per_case(fmt_, nvar);
    prepared_.emplace(fmt_, std::size_t(nvar));
  }
}

// A data record longer than any reader takes (a file without line ends):
// a counted error, once; the data end there.
void CaseRows::too_long() {
  if (too_long_) return;
  too_long_ = true;
  rt::write(UNIT_LISTING,
            "(/' *** ERROR *** A DATA RECORD IS LONGER THAN',I8,' CHARACTERS.'/15X,"
            "'THE DATA END BEFORE IT.')",
            {int32_t(rt::MAX_RECORD)});
  RUNOPT.ERRCODE += 1;
}

bool CaseRows::next(int32_t case_number, std::span<double> row) {
  const std::size_t nvar = std::min(row.size(), std::size_t(std::max(CTLCOM.NVAR, 0)));
  std::span<double> values = row.first(nvar);
  const int unit = DATDES.DATUNIT;

  if (!text_) {
    // One unformatted record of NVAR reals.
    if (rt::read_record(unit, bytes_) != 0) return false;
    const std::size_t have = std::min(nvar, bytes_.size() / 8);
    for (std::size_t k = 0; k < have; ++k) {
      uint64_t u = 0;
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&u, bytes_.data() + 8 * k, 8);
      } else {
        for (int b = 7; b >= 0; --b) u = (u << 8) | std::to_integer<uint64_t>(bytes_[8 * k + b]);
      }
      values[k] = std::bit_cast<double>(u);
    }
    std::fill(values.begin() + std::ptrdiff_t(have), values.end(), TECOPT.MISSVAL);
    return true;
  }

  // Text: whatever the format cannot fill stays missing, so nothing of an
  // earlier case is ever taken for this one.
  int e = 0;
  int64_t bad_record = 0;  // the file's record holding the unreadable field, 0 unknown
  if (per_case_ > 0) {
    // The case's records as one text: the record itself when the case takes
    // one (no copy), else the records joined by line ends.
    std::string_view text;
    if (per_case_ == 1) {
      if (!rt::read_line(unit, text, line_)) {
        if (rt::record_too_long(unit)) too_long();
        return false;
      }
    } else {
      text_buf_.clear();
      for (int32_t r = 1; r <= per_case_; ++r) {
        std::string_view rec;
        if (!rt::read_line(unit, rec, line_)) {  // the data end inside the case
          if (rt::record_too_long(unit)) too_long();
          return false;
        }
        if (r > 1) text_buf_.push_back('\n');
        text_buf_ += rec;
      }
      text = text_buf_;
    }
    const int64_t first = record_ + 1;
    record_ += per_case_;
    e = prepared_->read(text, values, TECOPT.MISSVAL);
    if (e > 0) {
      // The record of the field: the first k records that already fail.
      bad_record = first + per_case_ - 1;
      std::vector<double> probe(values.size());
      std::size_t end = 0;
      for (int32_t k = 1; k < per_case_; ++k) {
        end = text.find('\n', end);
        if (read_text(text.substr(0, end), fmt_, probe) > 0) {
          bad_record = first + k - 1;
          break;
        }
        ++end;
      }
    }
  } else {
    std::fill(values.begin(), values.end(), TECOPT.MISSVAL);
    e = fmt_.empty() ? rt::read_list(unit, {values}) : rt::read(unit, fmt_, {values});
    if (e == rt::IOSTAT_END) return false;
  }
  if (e == rt::IOSTAT_RECORD_LENGTH) {
    too_long();
    return false;
  }
  if (e > 0 && listed_) {
    ++notes_;
    if (notes_ <= NOTES_LISTED) {
      if (bad_record > 0)
        rt::write(UNIT_LISTING,
                  "(/' *** NOTE *** CASE',I9,', DATA RECORD',I10,': A FIELD CANNOT BE READ'/14X,"
                  "'WITH THE DATA FORMAT.  IT AND THE REST OF THE CASE ARE MISSING.')",
                  {case_number, int32_t(std::min<int64_t>(bad_record, INT32_MAX))});
      else
        rt::write(UNIT_LISTING,
                  "(/' *** NOTE *** CASE',I9,': A FIELD CANNOT BE READ WITH THE DATA FORMAT.'/"
                  "14X,'IT AND THE REST OF THE CASE ARE MISSING.')",
                  {case_number});
    }
    if (notes_ == NOTES_LISTED + 1)
      rt::write(UNIT_LISTING, "(/' *** NOTE *** FURTHER UNREADABLE CASES ARE NOT LISTED.')");
  }
  return true;
}

void clear_words(std::span<int32_t> W) {
  constexpr std::size_t kBlock = 1024;
  for (std::size_t i = 0; i < W.size(); i += kBlock) {
    const std::span<int32_t> b = W.subspan(i, std::min(kBlock, W.size() - i));
    int32_t any = 0;
    for (const int32_t x : b) any |= x;
    if (any != 0) std::fill(b.begin(), b.end(), 0);
  }
}

void READDB(std::span<const int32_t> INDX, std::span<const int32_t> JNDX,
            std::span<int32_t> flags, std::span<int32_t> keys, std::span<double> row,
            int32_t& missing) {
  const int32_t nC = std::max(DATDES.NNN, 0);
  const int32_t IVB = DATDES.IVB;
  const int32_t NCONT = TECOPT.NCONT;
  const bool binary = CTLCOM.BINFLAG != 0;
  const bool keep_missing = TECOPT.MISTYP == 6;
  missing = 0;
  const std::size_t nflags = std::min(flags.size(), std::size_t(nC));
  clear_words(flags.first(nflags));

  if (CTLCOM.print_level >= 1) {
    rt::write(UNIT_LISTING,
              "(' <READDB> BINARY=',L2,'  IVB=',I5,'  DATA TYPE=',I3,'  CASES=',I9,"
              "'  DATA UNIT=',I4)",
              {binary, IVB, CTLCOM.DATAFH, nC, DATDES.DATUNIT});
    rt::write(UNIT_LISTING,
              "(' <READDB> JFREQ=',I5,'  GINDEX=',I5,'  MISTYP=',I3,'  MISSVAL=',E12.4,"
              "'  MISCODE=',I7)",
              {RUNOPT.JFREQ, GRPCOM.GINDEX, TECOPT.MISTYP, TECOPT.MISSVAL, TECOPT.MISCODE});
    const int32_t nused = std::clamp(CTLCOM.NVAR, 0, int32_t(VARCODE.VARCODE.size()));
    rt::write(UNIT_LISTING, "(' <READDB> VARCODE:'/(1X,20I5))",
              {std::span<const int32_t>(VARCODE.VARCODE.data(), std::size_t(nused))});
    rt::write(UNIT_LISTING, "(' <READDB> DATA SOURCE=',I3,'  FORMAT=',A)",
              {DATDES.DATKIND, DATFMT.trimmed()});
    if (CTLCOM.print_level == 1)
      rt::write(UNIT_LISTING, CTLCOM.DATAFH == 2 ? "(' <READDB> READING TEXT DATA')"
                                                 : "(' <READDB> READING THE CASE FILE')");
  }

  // Multilevel covariates are tested like continuous variables.
  const std::vector<int32_t> mlcov =
      MLRCOM.MLFLAG > 0 ? multilevel_covariates() : std::vector<int32_t>{};

  // Each item's place in the row (0-based), found once; -1 for a variable
  // outside the row, which reads as missing.
  std::vector<std::ptrdiff_t> item_at(std::size_t(std::max(IVB, 0)), -1);
  for (std::size_t k = 0; k < item_at.size() && k < INDX.size(); ++k)
    if (INDX[k] >= 1 && std::size_t(INDX[k]) <= row.size()) item_at[k] = INDX[k] - 1;
  // A value v with 0 <= v < quick lies below MISSVAL and 2^31 and truncates
  // to something below a MISCODE of 0 or more (a negative MISCODE it cannot
  // reach): it has an integer form other than MISCODE. The bit patterns of
  // doubles that are not negative order as their values, and those of
  // negative values and NaN lie above every such pattern, so one unsigned
  // comparison an item tells whether the case needs the full test.
  double quick = 2147483648.0;
  if (!(TECOPT.MISSVAL >= quick)) quick = TECOPT.MISSVAL;  // NaN as well
  if (TECOPT.MISCODE >= 0 && TECOPT.MISCODE < quick) quick = TECOPT.MISCODE;
  if (!(quick > 0.0)) quick = 0.0;
  const auto quick_bits = std::bit_cast<std::uint64_t>(quick);
  const bool all_in_row =
      std::all_of(item_at.begin(), item_at.end(), [](std::ptrdiff_t at) { return at >= 0; });
  auto marked = [&](std::span<const double> r) {
    if (!keep_missing) {
      bool full = !all_in_row;
      if (all_in_row)
        for (const std::ptrdiff_t at : item_at)
          full |= std::bit_cast<std::uint64_t>(r[std::size_t(at)]) >= quick_bits;
      if (full)
        for (const std::ptrdiff_t at : item_at)
          if (no_integer(at >= 0 ? r[std::size_t(at)] : TECOPT.MISSVAL)) return true;
    }
    for (int32_t m = 1; m <= NCONT; ++m) {
      const int32_t var = std::size_t(m) <= JNDX.size() ? JNDX[std::size_t(m - 1)] : 0;
      if (!keep_missing && is_missing(value_of(r, var))) return true;
    }
    for (const int32_t var : mlcov)
      if (!keep_missing && is_missing(value_of(r, var))) return true;
    // Without a frequency or a group code a case cannot be counted.
    if (RUNOPT.JFREQ > 0 && no_integer(value_of(r, RUNOPT.JFREQ))) return true;
    if (GRPCOM.GINDEX > 0 && no_integer(value_of(r, GRPCOM.GINDEX))) return true;
    return false;
  };

  // A frequency weight says how many cases the row stands for: a whole
  // number from 0 (the row counts nothing) to FREQUENCY_WEIGHT_LIMIT. Any
  // other value (negative, not finite, fractional, too large) is a data
  // error: the row is left out and the run ends before any estimation.
  // A value in the missing range (MISSVAL and above) is a missing weight:
  // the case is left out like any case with a missing value.
  int32_t bad_weights = 0;
  int64_t total_weight = 0;
  const auto bad_weight = [&](int32_t i, double w) {
    const bool bad = !std::isfinite(w) || w < 0.0 ||
                     (w < TECOPT.MISSVAL && (w != std::trunc(w) || w > FREQUENCY_WEIGHT_LIMIT));
    if (!bad) return false;
    ++bad_weights;
    if (bad_weights <= NOTES_LISTED) {
      if (!std::isfinite(w))
        rt::write(UNIT_LISTING,
                  "(/' *** ERROR *** CASE',I9,': ITS FREQUENCY WEIGHT IS NOT A FINITE NUMBER.')",
                  {i});
      else if (w < 0.0)
        rt::write(UNIT_LISTING, "(/' *** ERROR *** CASE',I9,': ITS FREQUENCY WEIGHT IS NEGATIVE.')",
                  {i});
      else if (w != std::trunc(w))
        rt::write(UNIT_LISTING,
                  "(/' *** ERROR *** CASE',I9,': ITS FREQUENCY WEIGHT IS NOT A WHOLE NUMBER.')",
                  {i});
      else
        rt::write(UNIT_LISTING,
                  "(/' *** ERROR *** CASE',I9,': ITS FREQUENCY WEIGHT IS ABOVE',I10,'.')",
                  {i, FREQUENCY_WEIGHT_LIMIT});
    }
    if (bad_weights == NOTES_LISTED + 1)
      rt::write(UNIT_LISTING,
                "(/' *** ERROR *** FURTHER CASES WITH SUCH FREQUENCY WEIGHTS ARE NOT LISTED.')");
    return true;
  };

  CaseRows rows;
  int32_t read = 0;
  for (int32_t i = 1; i <= nC; ++i) {
    if (!rows.next(i, row)) break;
    ++read;
    const bool refused = RUNOPT.JFREQ > 0 && bad_weight(i, value_of(row, RUNOPT.JFREQ));
    if (refused || marked(row)) {
      ++missing;
      if (std::size_t(i) <= flags.size()) flags[std::size_t(i - 1)] = i;
    } else if (RUNOPT.JFREQ > 0) {
      total_weight += case_integer(value_of(row, RUNOPT.JFREQ));
    }
  }
  if (bad_weights > 0) {
    RUNOPT.ERRCODE += 1;
  } else if (total_weight > FREQUENCY_WEIGHT_LIMIT) {
    // Every count of cases (sample sizes, group sizes, pattern frequencies)
    // must fit its integer and its listing field.
    rt::write(UNIT_LISTING,
              "(/' *** ERROR *** THE FREQUENCY WEIGHTS ADD UP TO MORE THAN',I10,' CASES.')",
              {FREQUENCY_WEIGHT_LIMIT});
    RUNOPT.ERRCODE += 1;
  } else if (RUNOPT.JFREQ > 0 && missing < read && total_weight == 0) {
    // Rows that all count nothing: a run without cases.
    rt::write(UNIT_LISTING,
              "(/' *** ERROR *** THE FREQUENCY WEIGHTS OF ALL CASES ARE 0: THERE ARE NO CASES'/15X,"
              "'TO ANALYSE.')");
    RUNOPT.ERRCODE += 1;
  }
  if (read < nC) {
    rt::write(UNIT_LISTING,
              "(/' *** WARNING *** THE DATA HOLD ONLY',A,' CASES, FEWER THAN THE',A/17X,"
              "'STATED.  THE NUMBER OF CASES HAS BEEN RESET.')",
              {rt::int_field(read, 9), rt::int_field(nC, 9)});
    DATDES.NNN = read;
  }

  const std::size_t nkeys = std::min(keys.size(), std::size_t(std::max(CTLCOM.NVAR, 0)));
  for (std::size_t j = 0; j < nkeys; ++j)
    keys[j] = binary ? 0 : j < DATDES.data_units.size() ? DATDES.data_units[j] : 0;
  if (binary)
    rt::write(UNIT_LISTING,
              "(/,/,' ALL ITEM RESPONSES HAVE BEEN CONVERTED INTO ','DICHOTOMIZED DATA',/,"
              "' BECAUSE A BINARY=YES; COMMAND IS SPECIFIED')");
  rt::rewind(DATDES.DATUNIT);
}

}  // namespace pellam
