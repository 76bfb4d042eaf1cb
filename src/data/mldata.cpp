// mldata.cpp: the per-case pattern file of multilevel runs and runs with
// covariates (see mldata.h).
#include "data/mldata.h"

#include <algorithm>
#include <limits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/getptn.h"
#include "data/ncaseg.h"
#include "runtime/rt.h"

namespace pellam {

void reset_mldata_words() { D1CODE = 0; }

namespace {

inline std::size_t at(int32_t i, int32_t k, int32_t NNN) {
  return std::size_t(k - 1) * std::size_t(NNN) + std::size_t(i - 1);
}

void refuse(const char* fmt) {
  rt::write(UNIT_LISTING, fmt);
  RUNOPT.ERRCODE += 1;
}

// The multilevel parameter codes, at print level 1.
void list_multilevel_codes() {
  const int32_t NMLDIM = std::clamp(MLRCOM.MLSIZE1, 0, 29);
  const int32_t NMLGAM = std::clamp(MLRCOM.MLSIZE2, 0, 30);
  const int32_t NMLU = std::clamp(MLRCOM.MLNRAND, 0, 30);
  rt::write(UNIT_LISTING, "(/,/,2X,'MULTILEVEL MODEL')");
  for (int32_t m = 1; m <= NMLDIM; ++m)
    rt::write(UNIT_LISTING, "(4X,'B',I1,' =',I5)", {m - 1, PATTERN_MATRIX.at(500, m)});
  if (D1CODE != 0) rt::write(UNIT_LISTING, "(4X,'D1 =',I5)", {D1CODE});
  std::vector<int32_t> codes;
  for (int32_t m = 1; m <= NMLDIM; ++m) {
    codes.clear();
    for (int32_t k = 1; k <= NMLGAM; ++k) codes.push_back(PATTERN_MATRIX.at(500 + m, k));
    rt::write(UNIT_LISTING, "(4X,'B',I1,': G0 ..',10I5)",
              {m - 1, std::span<const int32_t>(codes)});
  }
  for (int32_t k = 1; k <= NMLU; ++k) {
    codes.clear();
    for (int32_t e = k * (k - 1) / 2 + 1; e <= k * (k + 1) / 2 && e <= 468; ++e)
      codes.push_back(PATTERN_MATRIX.RPATMX[std::size_t(e - 1)]);
    rt::write(UNIT_LISTING, "(4X,'U',I1,':',10I5)", {k - 1, std::span<const int32_t>(codes)});
  }
}

// The levels of group covariate V, whose codes stand in data column SRC:
// each case's value in column COL of CONT becomes the rank of its code among
// the covariate's codes, 0 for the lowest (the reference) to L - 1. The
// codes are those the category coding found in the data as first read
// (COVCOM.gc_codes) for the covariate they were counted for, else those of
// this data. A code that is none of them (a missing value) takes level 0,
// which adds no effect. A level that no case has leaves its effects without
// information: it is refused, false.
bool group_levels(int32_t v, int32_t src, std::span<const int32_t> data, int32_t NNN,
                  std::span<double> cont, int32_t col) {
  std::vector<int32_t> codes;
  const int32_t L = COVCOM.NGCOVT > 0 ? COVCOM.GCOVT[std::size_t(COVCOM.NGCOVT - 1)] / 1000 : 0;
  if (v == COVCOM.gc_variable && L >= 1) {
    codes.assign(COVCOM.gc_codes.begin(),
                 COVCOM.gc_codes.begin() + std::min<std::size_t>(std::size_t(L), COVCOM.gc_codes.size()));
  } else {
    for (int32_t i = 1; i <= NNN; ++i) codes.push_back(data[at(i, src, NNN)]);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  }
  std::vector<int32_t> cases(codes.size(), 0);
  for (int32_t i = 1; i <= NNN; ++i) {
    const int32_t x = data[at(i, src, NNN)];
    const auto it = std::lower_bound(codes.begin(), codes.end(), x);
    int32_t level = 0;
    if (it != codes.end() && *it == x) {
      level = int32_t(it - codes.begin());
      cases[std::size_t(level)] += 1;
    }
    cont[at(i, col, NNN)] = double(level);
  }
  for (std::size_t l = 0; l < codes.size(); ++l) {
    if (cases[l] > 0) continue;
    const std::string line =
        rt::format("('*** ERROR *** THE CODE',I6,' OF THE GROUP COVARIATE (VARIABLE',I4,"
                   "') HAS NO CASES: ITS LEVEL CANNOT BE ESTIMATED')",
                   {codes[l], v});
    rt::write(UNIT_LISTING, "(/,/,2X,A)", {std::string_view(line)});
    rt::console(line);
    RUNOPT.ERRCODE += 1;
    return false;
  }
  return true;
}

// The cases that weights W stand for, within the count's range.
int32_t total_weight(const std::vector<int32_t>& w) {
  int64_t t = 0;
  for (const int32_t f : w) t += std::max(f, 0);
  return int32_t(std::min<int64_t>(t, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void MLDATA(std::span<const int32_t> INDX, std::span<int32_t> data, std::span<double> cont,
            int32_t& patterns) {
  const bool multilevel = MLRCOM.MLFLAG > 0;
  const int32_t NNN = DATDES.NNN;
  const int32_t IVB = DATDES.IVB;
  const int32_t NCONT = std::max(TECOPT.NCONT, 0);
  const int32_t NCV = std::max(multilevel ? MLRCOM.MLNCOV : NCOVT, 0);
  const int32_t NR = NCONT + NCV;  // reals per case record
  clear_group_counts();
  if (!multilevel) patterns = 0;

  if (NNN <= 0) {
    refuse("(/,/,2X,'NO CASES FOR THE RESPONSE PATTERN TABLE')");
    return;
  }
  const std::size_t n = std::size_t(NNN);
  if (IVB < 0 || IVB > 200 || data.size() < n * std::size_t(IVB + 1) ||
      (multilevel && data.size() < n * std::size_t(IVB + 2)))
    rt::stop(1, "MLDATA: work area too small for the pattern table");
  if (cont.size() < n * std::size_t(NR)) {
    refuse("(/,/,2X,'COVARIATE VALUES DO NOT FIT THE DATA AREA')");
    return;
  }

  // Data column of the group codes of a single-level run with several
  // groups, 0 otherwise.
  int32_t group_column = 0;
  // Each case's frequency: its CLUSTER weight in a single-level run with a
  // frequency column (behind the L data columns, as the case reader put
  // it), else 1. A multilevel run's CLUSTER column is the case's cluster.
  std::vector<int32_t> weight(n, 1);
  if (multilevel) {
    if (CTLCOM.print_level == 1) list_multilevel_codes();
    const int32_t nclust = std::clamp(NCLUST, 0, 300);
    const std::span<const int32_t> gcode(GRPCOM.GCODE.data(), std::size_t(nclust));
    rt::write(UNIT_LISTING, "(/,2X,'MULTI-LEVEL CLUSTER CODES')");
    rt::write(UNIT_LISTING, "(15I6)", {gcode});
    const int32_t* ccol = data.data() + at(1, IVB + 2, NNN);
    for (int32_t k = 1; k <= nclust; ++k) {
      const int32_t code = gcode[std::size_t(k - 1)];
      GRPCOM.NCASEG[std::size_t(k - 1)] = int32_t(std::count(ccol, ccol + NNN, code));
    }
    rt::write(UNIT_LISTING, "(/,2X,'SAMPLES IN EACH GROUP')");
    rt::write(UNIT_LISTING, "(15I6)",
              {std::span<const int32_t>(GRPCOM.NCASEG.data(), std::size_t(nclust))});
    rt::write(UNIT_LISTING, "(/)");
    // The model has one group (the clusters are its level-2 units): every
    // case is a row of it, which the scorers and fit statistics read.
    GRPCOM.NPATG[0] = NNN;
    // The multilevel covariates of each case stand in columns NCONT + 1 ..
    // NCONT + MLNCOV of the continuous-value matrix, where the case reader
    // put them in the order of the multilevel covariate list.
  } else {
    GRPCOM.NCASEG[0] = NNN;
    GRPCOM.NPATG[0] = NNN;
    patterns = NNN;

    // The data columns. Before the parameter layout the data matrix columns
    // followed INDX in ascending variable order; the layout has since moved
    // the covariate variables behind the items in INDX. The L columns that
    // hold data are the IVB items and the distinct covariate variables
    // (NCOVT counts a variable that is two kinds of covariate twice).
    const int32_t L = IVB + NCV - std::max(COVCOM.NIDUP, 0);
    if (L > 200 || std::size_t(std::max(L, 0)) > INDX.size() ||
        data.size() < n * std::size_t(std::max(L, IVB + 1))) {
      refuse("(/,/,2X,'COVARIATE VALUES DO NOT FIT THE DATA AREA')");
      patterns = 0;
      return;
    }
    // Rank of every INDX entry among INDX(1..L): column[q-1] is the data
    // column of the variable INDX(q). Stable, so equal entries keep order.
    std::vector<int32_t> pos(static_cast<std::size_t>(std::max(L, 0)));
    for (int32_t q = 1; q <= L; ++q) pos[std::size_t(q - 1)] = q;
    std::stable_sort(pos.begin(), pos.end(), [&](int32_t a, int32_t b) {
      return INDX[std::size_t(a - 1)] < INDX[std::size_t(b - 1)];
    });
    std::vector<int32_t> column(pos.size());
    for (int32_t r = 1; r <= L; ++r) column[std::size_t(pos[std::size_t(r - 1)] - 1)] = r;
    if (RUNOPT.JFREQ > 0) {
      if (data.size() < n * std::size_t(L + 1)) {
        refuse("(/,/,2X,'COVARIATE VALUES DO NOT FIT THE DATA AREA')");
        patterns = 0;
        return;
      }
      for (int32_t i = 1; i <= NNN; ++i) weight[std::size_t(i - 1)] = data[at(i, L + 1, NNN)];
      GRPCOM.NCASEG[0] = total_weight(weight);
    }
    // The group codes stand behind the L data columns and the frequency
    // column, as the case reader put them.
    if (GRPCOM.NGRP > 1 && GRPCOM.GINDEX > 0) {
      group_column = L + 2;
      if (data.size() < n * std::size_t(group_column)) {
        refuse("(/,/,2X,'COVARIATE VALUES DO NOT FIT THE DATA AREA')");
        patterns = 0;
        return;
      }
    }
    if (CTLCOM.print_level == 1) {
      rt::write(UNIT_LISTING, "(/,2X,'<MLDATA> SORTED INDX AND POSITIONS')");
      for (int32_t r = 1; r <= L; ++r)
        rt::write(UNIT_LISTING, "(2X,2I6)",
                  {INDX[std::size_t(pos[std::size_t(r - 1)] - 1)], pos[std::size_t(r - 1)]});
    }

    // The covariate values of each case reach the continuous-value matrix
    // here, in the order the covariate model reads a covariate row: item
    // covariates (NIRTS), subject covariates (JCOVT), group-covariate levels
    // (GCOVT modulo 1000); each taken from the data column of its variable,
    // as the category coding left it. They go to columns NCONT + 1 ..
    // NCONT + NCOVT, behind the continuous variables.
    std::vector<int32_t> source;  // data column of covariate c
    auto add = [&](int32_t v) {
      int32_t col = 0;
      for (int32_t q = 1; q <= L && col == 0; ++q)
        if (INDX[std::size_t(q - 1)] == v) col = column[std::size_t(q - 1)];
      source.push_back(col);
    };
    for (int32_t c = 0; c < std::clamp(COVCOM.NICOVT, 0, 7); ++c) add(RUNOPT.NIRTS[std::size_t(c)]);
    for (int32_t c = 0; c < std::clamp(COVCOM.NSCOVT, 0, 10); ++c) add(COVCOM.JCOVT[std::size_t(c)]);
    for (int32_t c = 0; c < std::clamp(COVCOM.NGCOVT, 0, 10); ++c)
      add(COVCOM.GCOVT[std::size_t(c)] % 1000);
    for (int32_t c = 1; c <= NCV; ++c) {
      const int32_t src = c <= int32_t(source.size()) ? source[std::size_t(c - 1)] : 0;
      if (src == 0) {
        rt::write(UNIT_LISTING, "(/,/,2X,'COVARIATE',I4,' IS NOT AMONG THE DATA COLUMNS')", {c});
        RUNOPT.ERRCODE += 1;
        clear_group_counts();
        patterns = 0;
        return;
      }
    }
    for (int32_t c = 1; c <= NCV; ++c) {
      const int32_t src = source[std::size_t(c - 1)];
      for (int32_t i = 1; i <= NNN; ++i)
        cont[at(i, NCONT + c, NNN)] = double(data[at(i, src, NNN)]);
    }
    // A group covariate's value becomes the level of its code.
    const int32_t first_gc = std::clamp(COVCOM.NICOVT, 0, 7) + std::clamp(COVCOM.NSCOVT, 0, 10);
    for (int32_t c = first_gc + 1; c <= std::min(NCV, first_gc + std::clamp(COVCOM.NGCOVT, 0, 10));
         ++c) {
      const int32_t v = COVCOM.GCOVT[std::size_t(c - first_gc - 1)] % 1000;
      if (!group_levels(v, source[std::size_t(c - 1)], data, NNN, cont, NCONT + c)) {
        clear_group_counts();
        patterns = 0;
        return;
      }
    }

    // Column alignment: column k of every row receives the data of variable
    // INDX(k). Columns beyond IVB are not written back.
    bool ascending = true;
    for (int32_t k = 1; k <= IVB; ++k) ascending = ascending && column[std::size_t(k - 1)] == k;
    if (!ascending) {
      std::vector<int32_t> tmp(static_cast<std::size_t>(L));
      for (int32_t i = 1; i <= NNN; ++i) {
        for (int32_t r = 1; r <= L; ++r) tmp[std::size_t(r - 1)] = data[at(i, r, NNN)];
        for (int32_t k = 1; k <= IVB; ++k)
          data[at(i, k, NNN)] = tmp[std::size_t(column[std::size_t(k - 1)] - 1)];
      }
    }
  }

  if (!check_pattern_responses(data, NNN, IVB)) {
    clear_group_counts();
    if (!multilevel) patterns = 0;
    return;
  }

  // The order of the records: the cases in data order; with several groups
  // group by group in GCODE order (each group's cases in data order), the
  // rows of group g being the NPATG(g) after those of the groups before it.
  // A case whose code is no group's belongs to no row; a code listed twice
  // keeps its cases in its first group.
  std::vector<int32_t> order;
  order.reserve(n);
  if (group_column > 0) {
    clear_group_counts();
    std::vector<uint8_t> taken(n, 0);
    const int32_t ngrp = std::clamp(GRPCOM.NGRP, 0, 300);
    for (int32_t g = 1; g <= ngrp; ++g) {
      const int32_t code = GRPCOM.GCODE[std::size_t(g - 1)];
      int32_t count = 0;
      int64_t cases = 0;
      for (int32_t i = 1; i <= NNN; ++i) {
        if (taken[std::size_t(i - 1)] != 0 || data[at(i, group_column, NNN)] != code) continue;
        taken[std::size_t(i - 1)] = 1;
        order.push_back(i);
        ++count;
        cases += weight[std::size_t(i - 1)];
      }
      GRPCOM.NCASEG[std::size_t(g - 1)] =
          int32_t(std::clamp<int64_t>(cases, 0, std::numeric_limits<int32_t>::max()));
      GRPCOM.NPATG[std::size_t(g - 1)] = count;
    }
    patterns = int32_t(order.size());
  } else {
    for (int32_t i = 1; i <= NNN; ++i) order.push_back(i);
  }

  // The file: the pattern tables' scratch file, opened in replication 1 and
  // rewound and rewritten every call.
  if (!start_pattern_file()) {
    clear_group_counts();
    if (!multilevel) patterns = 0;
    return;
  }
  write_int_record(UNIT_PATTERN,
                   std::span<const int32_t>(ITEM_CATEGORY_TABLE.JITEMC.data(), std::size_t(IVB)));
  std::vector<int32_t> rec(std::size_t(IVB) + 1);
  for (const int32_t i : order) {
    for (int32_t k = 1; k <= IVB; ++k) rec[std::size_t(k - 1)] = data[at(i, k, NNN)];
    rec[std::size_t(IVB)] = weight[std::size_t(i - 1)];
    write_int_record(UNIT_PATTERN, rec);
  }
  // Real records: the NCONT continuous values and then the NCV covariate
  // values of the case, the NCONT + NC values that READIY reads per record.
  std::vector<double> real(static_cast<std::size_t>(NR));
  for (const int32_t i : order) {
    for (int32_t m = 1; m <= NR; ++m) real[std::size_t(m - 1)] = cont[at(i, m, NNN)];
    write_real_record(UNIT_PATTERN, real);
  }
  // The case-to-pattern map in column IVB + 1, as the pattern builders leave
  // it: the row of each case in the file, 0 for a case in no row. Its
  // covariate values were taken into the continuous-value matrix above.
  for (int32_t i = 1; i <= NNN; ++i) data[at(i, IVB + 1, NNN)] = 0;
  for (std::size_t r = 0; r < order.size(); ++r)
    data[at(order[r], IVB + 1, NNN)] = int32_t(r + 1);
}

}  // namespace pellam
