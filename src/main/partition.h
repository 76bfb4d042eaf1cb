// partition.h: the partition of the work array into the segments of every
// phase of a run.
//
// Positions are 1-based word numbers of the integer work array of LEN words.
// A layout starts at a mark and adds its segments one after another; its end
// is the first word after the last segment, and that end is the number of
// words the phase needs: it fits when end <= LEN (a layout ending exactly at
// LEN passes). A double element takes two words. All layout arithmetic is
// done in 64 bits, so that no product of large counts can wrap around and
// pass the check.
//
// How the words are stored: integer segments are the words of the work array
// itself; double segments live in a companion store of LEN/2 doubles, where a
// segment that begins at word w takes elements (w-1)/2 onward. Segments that
// do not share words never share elements, and two double segments laid at
// the same words share their contents, as the phases expect of the layout
// (a later phase reading what an earlier one left at the same words). No
// double is ever read through integer words or the other way round.
//
// Phase codes of a shortfall (the memory message's EXIT CODE and ERRCODE):
//   0  work array below 1,000,000 words, the first pass overran its share,
//      or the companion store could not be allocated
//   1  item statistics, classical item analysis
//   2  polychoric correlations and factor analysis
//   5  data region, category coding, response patterns (with the scratch
//      words past the pattern table)
//   6  parameter layout, MML estimation, the rotation after MML, the
//      latent-class refit
//   8  MCEM estimation and its rotation
//   9  MCMC estimation, Mokken scaling, latent class analysis
//  10  DIF set-up, item DIF and Lagrange-multiplier tests, plot file,
//      parameter file
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "core/run_state.h"

namespace pellam {

// The fixed front of the work array from the second pass on.
inline constexpr int64_t CONSTR_FIRST = 5;     // constraint store, 1000 words
inline constexpr int64_t CONSTS_FIRST = 1005;  // constraint constants, 400 words
inline constexpr int64_t PASS2_FIRST = 1405;   // the second pass's area, then the data region

// The symbols of the length formulas.
struct LayoutSizes {
  int64_t V = 0;      // NVAR, variables in the data
  int64_t I = 0;      // IVB, items
  int64_t U = 0;      // NCONT, continuous variables
  int64_t N = 0;      // NNN at the point of the layout
  int64_t M = 0;      // MAXCAT
  int64_t F = 0;      // FACTORS
  int64_t G = 0;      // NGRP (at least 1 where a per-group table is sized)
  int64_t P = 0;      // NFRCE
  int64_t K = 0;      // NCOVT
  int64_t NCIA1 = 0;  // first size of the classical item analysis (MAXCAT)
  int64_t NCIA2 = 0;  // second size of the classical item analysis (3)
};

// One phase's layout. start[0] is the mark it begins at, start[k] the first
// word of its k-th segment (so start[1] is segment 1, A1 of the classical
// item analysis, E1 of an estimator); end the first word after the last one.
struct Layout {
  std::vector<int64_t> start;
  std::vector<int64_t> length;  // length[k] of segment k (length[0] = 0)
  int64_t end = 0;
  int32_t code = 0;  // phase code of a shortfall
  int64_t operator[](std::size_t k) const { return start[k]; }
  int64_t after(std::size_t k) const { return start[k] + length[k]; }
};

// Segments of the given LENGTHS laid from MARK, with phase code CODE.
Layout lay_out(int64_t mark, std::initializer_list<int64_t> lengths, int32_t code);

// Data region from word 1405: 1 COVL (COVLEN words), 2 ITEMV (V), 3 CONTV
// (V), 4 CASEF (N, the cases in the data), 5 VARC (V), 6 COVV, the
// continuous-value matrix (2*w*NCASEU, w = U + NCV columns and at least 1:
// the continuous variables, then the NCV covariate values that the pattern
// builders keep per case), 7 RESP ((I + j + g + 2)*NCASEU with j = 1 when
// JFREQ > 0, g = 1 when GINDEX > 0). Code 5.
Layout data_layout(const LayoutSizes& s, int64_t COVLEN, int64_t NCV, int64_t NCASEU, int32_t JFREQ,
                   int32_t GINDEX);
// Columns w of the continuous-value matrix: U + NCV, at least 1.
int64_t cont_width(const LayoutSizes& s, int64_t NCV);

// Front of the replication region of a resampling run, from the end of RESP:
// 1 the replication's data matrix (ROWS*(ITEMS + 2) words: the drawn cases
// with the items, frequency and group columns of the data as read, ITEMS
// being IVB when the cases were read), 2 the draw's work area (ROWS
// doubles), 3 the source case of every drawn row (ROWS words), 4 the
// replication's continuous-value matrix (2*w*ROWS words, w = WIDTH and at
// least 1: the columns of COVV). The data as read stay in RESP and COVV for
// every replication. Code 5.
Layout draw_layout(int64_t mark, int64_t ITEMS, int64_t WIDTH, int64_t ROWS);

// Replication region from R0 (the end of RESP, or of the draw's segments in
// a resampling run) while the data are read and coded: 1 R0 (V), 2 R1 (2V),
// 3 R2 (N). The category coding's segments lie at R1 + 40, R1 + 80 and
// R1 + 380 (see category_layout). Code 5.
Layout read_layout(int64_t R0, const LayoutSizes& s);

// The category coding from R1: 1 the code list (40), 2 the category segment
// (40 words while coding), 3 the work list (300), 4 the scratch list (QROOM
// words). After the coding only the category segment survives, SUMCAT + 1
// words from R1 + 40; free_mark() gives the word after it. Code 5.
Layout category_layout(int64_t R1, int64_t QROOM);
int64_t free_mark(int64_t R1, int64_t SUMCAT);

// Item statistics from the free mark: four double arrays of (U + I)*G
// elements. Code 1.
Layout unistat_layout(int64_t mark, const LayoutSizes& s);
// Classical item analysis from the free mark: A1 .. A45. Code 1.
Layout cia_layout(int64_t mark, const LayoutSizes& s);
// DIF set-up from D0: D1, D2, D3 (N), D4 (I + 1); D5 is open from end. Code 10.
Layout dif_setup_layout(int64_t D0, const LayoutSizes& s);
// Parameter layout from the free mark: P1, P2 (2MI), P3 (2I), P4 (2MI);
// end is mark Q. Code 6.
Layout parameter_layout(int64_t mark, const LayoutSizes& s);
// Polychoric correlations and factor analysis from Q: T1 .. T10. Code 2.
Layout poly_layout(int64_t Q, const LayoutSizes& s);
// Response patterns from the free mark: 1 PT ((K + I + 1)*N), 2 the scratch
// words past it (N), which the pattern builders use. E0 is start[2]. Code 5.
Layout pattern_layout(int64_t mark, const LayoutSizes& s);
// Estimators from E0. MML and MCEM: E1 ((M+1)I), E2 (N), E3, E4
// (2(2M+10)I); codes 6 and 8.
Layout mml_layout(int64_t E0, const LayoutSizes& s);
Layout mcem_layout(int64_t E0, const LayoutSizes& s);
// MCMC: H1, H2, H3 (2(M+F)I). Code 9.
Layout mcmc_layout(int64_t E0, const LayoutSizes& s);
// Mokken scaling: K1 .. K12, then K13, the sorted copy of the case matrix
// (NTOTAL*I). Code 9.
Layout mokken_layout(int64_t E0, const LayoutSizes& s, int64_t NTOTAL);
// Latent class analysis: 1 the class column of the pattern table (N), which
// lies right behind PT's first I + 1 columns when K is 0. Code 9.
Layout latent_class_layout(int64_t E0, const LayoutSizes& s);
// Latent-class refit as a multiple-group model: E1 .. E4 as for MML, E5
// ((K + I + 1)*N), then 6..9 the parameter-layout segments P1, P2, P3, P4
// of the refit, laid past the pattern table and E1 .. E5 so that building
// the new layout overwrites neither. Code 6.
Layout refit_layout(int64_t E0, const LayoutSizes& s);
// Rotation after MML: L1 (2FI) from the end of E4. Code 6.
Layout mml_rotation_layout(int64_t mark, const LayoutSizes& s);
// Rotation after MCEM: L1 .. L19 from the end of E4, past the parameter
// vector that the rotation reads. Code 8.
Layout mcem_rotation_layout(int64_t mark, const LayoutSizes& s);
// Item DIF test from PARSEG: X0 (the parameter vector, 2(M+F)IG), X1 (30),
// X2, X3 (2(M+F)IG), X4 ((P+1)P), X5, X6 (2P), X7 (2(M+F)IG). Code 10.
Layout item_dif_layout(int64_t PARSEG, const LayoutSizes& s);
// Lagrange-multiplier tests from PARSEG with D DIF constraints: Y0 .. Y16.
// Code 10.
Layout lm_layout(int64_t PARSEG, const LayoutSizes& s, int64_t D);
// Plot file from W0: W1, W2, W3 (2I). Code 10.
Layout plot_layout(int64_t W0, const LayoutSizes& s);
// Parameter file from W0: W1 .. W4 (2I), W5 (2P^2). Code 10.
Layout parfile_layout(int64_t W0, const LayoutSizes& s);

// The shape of a run as far as it is known, for planned_words: sizes not
// yet known are bounds (the most the later phases can take).
struct RunPlan {
  LayoutSizes s;           // sizes of the phases; N the cases as read (NCASEU)
  int64_t COVLEN = 0;      // words of the covariate lists
  int64_t NCV = 0;         // covariate values kept per case
  int64_t stated = 0;      // cases stated (CASEF's words), at least N
  int64_t read_items = 0;  // items the cases are read and coded with
  int32_t JFREQ = 0, GINDEX = 0;
  int64_t draw_rows = -1;      // rows of a resampled replication; -1 when none
  int64_t SUMCAT = 0;          // categories of the items read
  int64_t columns = 0;         // K + I of the pattern table, after the parameter layout
  int64_t patterns = 0;        // rows of the pattern table (N after it is built)
  int64_t D = 0;               // entries the Lagrange-multiplier tests count
  bool cia = false;            // classical item analysis (STATISTICS)
  bool dif_setup = false;      // a DIF section
  bool poly = false;           // factor analysis of the correlations
  bool patterns_built = true;  // a model or a full-information factor analysis
  int32_t estimator = 0;       // ESTIMATE
  bool refit = false;          // latent classes refitted as groups
  LayoutSizes refit_s;         // the refit's sizes (G the classes)
  bool rotation = false;       // rotation after MML or MCEM
  bool item_dif = false, lm = false, plot = false, parfile = false;
  int64_t minimiser = 0;  // words the MML minimiser takes past its layout
  int64_t sampler = 0;    // words the MCMC sampler takes past its layout
};

// The largest end of the layouts of the phases a run of shape PLAN goes
// through, from the data region to the parameter file: the LEN= that the
// whole run needs. It lays out every phase in the run's order, from the
// same layout functions and marks as the run.
int64_t planned_words(const RunPlan& PLAN);

// Checks L against LEN; on a shortfall writes the memory message with the
// layout's end and phase code and returns false.
bool check_layout(const Layout& L, int32_t LEN);

// The work array with its companion double store.
class WorkStore {
 public:
  // IW: the integer work array (LEN words). The double store is allocated
  // lazily on first use; ok() is false when that allocation failed. A
  // caller that keeps a zeroed double store of its own (LEN/2 doubles or
  // more) hands it over as DW, and nothing is allocated.
  explicit WorkStore(std::span<int32_t> IW, std::span<double> DW = {});
  int64_t words() const { return int64_t(iw_.size()); }
  // Words FIRST .. FIRST + WORDS - 1 as integers; empty when any lies outside
  // the work array (WORDS < 0 counts as 0).
  std::span<int32_t> ints(int64_t first, int64_t words);
  // The WORDS/2 doubles of the segment at FIRST; empty outside the array.
  std::span<double> reals(int64_t first, int64_t words);
  // Integer words from FIRST to the end of the array (the open free space).
  std::span<int32_t> ints_from(int64_t first);
  std::span<double> reals_from(int64_t first);
  // The 400 constraint constants (floats of the words 1005 .. 1404).
  std::span<float> constants() { return consts_; }
  bool ok();
  // Gives the integer words FIRST .. FIRST + WORDS - 1 back once no later
  // phase of the run reads them: they read as 0 afterwards, and the whole
  // memory pages among them go back to the system until a phase writes
  // there again. Words outside the work array are left alone.
  void release_ints(int64_t first, int64_t words);

 private:
  std::span<int32_t> iw_;
  struct FreeReals {
    void operator()(double* p) const;
  };
  std::unique_ptr<double[], FreeReals> dw_;
  double* store_ = nullptr;  // dw_ or the caller's store
  int64_t ndw_ = 0;
  bool tried_ = false;
  std::vector<float> consts_ = std::vector<float>(400, 0.0f);
};

// A segment handed to a phase: its first word and length in words, viewable
// as integers or as doubles of the work store.
struct Seg {
  WorkStore* store = nullptr;
  int64_t first = 0;
  int64_t words = 0;
  std::span<int32_t> ints() const {
    return store ? store->ints(first, words) : std::span<int32_t>{};
  }
  std::span<double> reals() const {
    return store ? store->reals(first, words) : std::span<double>{};
  }
};

// Segment K of layout L in store W; the open words after the layout when K
// is past its last segment.
Seg seg(WorkStore& W, const Layout& L, std::size_t K);
// The open words from FIRST to the end of the work array.
Seg open_seg(WorkStore& W, int64_t FIRST);

}  // namespace pellam
