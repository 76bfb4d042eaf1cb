// irt.h: the run sequencer.
//
// IRT runs one whole analysis: the echo file and the first pass over the
// model file, the second pass, the item count and the data, then, once or
// per simulation replication, the data of the replication (read, resampled
// or generated), the category coding, item statistics, classical item
// analysis, DIF set-up, parameter layout and model options, polychoric
// correlations and factor analysis, response patterns, the estimator chosen
// by ESTIMATE, rotation, DIF tests, plot file and parameter file; finally the
// error summary and the closing of the model file.
//
// The data as read stay unchanged in RESP and COVV for the whole run: a
// bootstrap replication draws its cases from them into a data matrix of its
// own at the front of the replication region (simul_rows(NCASEU) rows, with
// the columns the data were read with, checked against LEN with the pattern
// phase's code), takes the continuous-value rows of the same cases into a
// continuous-value matrix of its own, and every phase of that replication
// works on the drawn matrices; a GENERATE replication writes new responses
// into RESP. Since the drawn cases keep the columns they were read with,
// the category coding of every later replication runs with the item tables
// of replication 1's coding (item count, item list, item category table),
// and the tables of the parameter layout, which PATARG builds once, come
// back where replication 1 built them. Model errors found by the parameter
// layout (PATARG) or the data generator end the run with the error summary.
//
// Every phase's segments are laid out by the functions of partition.h and
// checked against LEN before the phase runs; a shortfall writes the memory
// message with the phase's code and ends the run.
//
// Ends of a run:
//   normal      after the last replication, after the Mantel-Haenszel DIF
//               test, after the statistics of a run without MODEL section,
//               or when the equating did the run;
//   early       (IRTEND.early = 1): LEN below 1,000,000 or any other memory
//               shortfall (memory message, no error summary, model file left
//               open); model-file errors after either pass (the error summary
//               "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"); a latent
//               class run with continuous items asked to become groups; an
//               MML estimation that was refused or failed (GMMLIRT false: its
//               reason is on the listing and the window), after which no
//               rotation, DIF test, plot or parameter file runs;
//   stops       (rt::stop, status 1): more than 10 categories without FACTOR
//               section, 10 or more with the FIML matrix, the second pass's
//               final checks, and the stops of the phases themselves.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/model_records.h"
#include "core/run_state.h"

namespace pellam {

// Runs one whole analysis on the work array IW (LEN 32-bit words) and the
// character work area CW (LENCW characters, 200000 from the program entry).
// The doubles that go with the work array are allocated for the run, unless
// the caller hands over a zeroed store DW of at least LEN/2 doubles (a
// harness that runs many analyses keeps one).
void IRT(std::span<int32_t> IW, std::span<char> CW, int32_t LEN, int32_t LENCW,
         std::span<double> DW = {});

// The MML estimation step (ESTIMATE=MML), called as GMMLIRT is: the run's
// labels, item list, pattern table, parameter room, work room, data matrix,
// result array and continuous values; true when it left a parameter vector.
using MmlEstimator =
    std::function<bool(std::span<char> LABELS, std::span<const int32_t> INDX,
                       std::span<int32_t> IY, std::span<double> X, std::span<double> WORK,
                       std::span<const int32_t> IC, std::span<double> FVAL,
                       std::span<double> COV)>;

// IRT with ESTIMATOR in the place of GMMLIRT: the rest of the run (rotation,
// DIF tests, files) goes on from its result as from GMMLIRT's.
void IRT(std::span<int32_t> IW, std::span<char> CW, int32_t LEN, int32_t LENCW,
         std::span<double> DW, const MmlEstimator& ESTIMATOR);

// The item tables that the category coding reads, and that the parameter
// layout of replication 1 rearranges when it takes covariate variables out
// of the items: the item count, the item variable list (ITEMV), the item
// category table, the used-variable list, the covariate counts and MAXCAT
// (a category that no case of a later replication uses keeps its place).
struct ItemTables {
  int32_t IVB = 0;
  std::vector<int32_t> INDX;
  ItemCategoryTable table;
  std::array<int32_t, 500> VARCODE{};
  int32_t NCOVT = 0;
  int32_t NIDUP = 0;
  int32_t MAXCAT = 0;  // largest category count; the parameter layout's slots follow it
};

// Values of IRT that live across the replications of a run.
struct IrtSaved {
  int32_t LENIG = 0;                   // words before the statement index, LEN - LEN/10
  int32_t LABPOS = 0;                  // first character of the label area
  int32_t NDROP = 0;                   // cases dropped by the data check
  int32_t NCASEU = 0;                  // cases kept
  int32_t DIFCNT = 0;                  // DIF constraint builds in this replication
  int64_t PARSEG = 0;                  // first word of the parameter vector the estimator filled
  int64_t PARLEN = 0;                  // its words
  int32_t NPAT = 0;                    // pattern count of the pattern builders
  bool FIRST = true;                   // first-replication flag of the resampler and generator
  int32_t GENFLAG = 0;                 // word the generator clears
  std::array<double, 20> RESULT{};     // result array of the MML driver
  std::vector<int64_t> region_starts;  // first word of each replication's region
  int64_t resp_first = 0;              // first word of RESP, the data as read
  int64_t data_first = 0;              // first word of the last replication's data matrix
  int32_t read_items = 0;              // IVB when the cases were read: RESP's item columns
  int32_t cont_columns = 0;            // columns of the continuous-value matrix COVV
  int64_t cont_first = 0;              // first word of the last replication's continuous values
  int64_t drawn_first = 0;             // first word of the last draw's source cases; 0 without
  int32_t skipped = 0;                 // resampling replications whose cases weigh nothing
  std::vector<int32_t> group_codes;    // a resampled run's group codes of the cases as read
  // Every replication draws its cases in the columns they were read with.
  // The first replication estimated (replication 1 unless a replication
  // without cases was skipped) codes them with the item tables as they
  // stand before the parameter layout (coding, kept then); every later
  // replication codes them with these tables again and gets the tables of
  // the layout back (held in layout meanwhile) where that one built it.
  bool coding_kept = false;
  ItemTables coding;
  ItemTables layout;
};
inline IrtSaved IRT_SAVED;

// Restores the program-start values of IRTEND, RUN_LEN, IRT_SAVED and the
// MCEM settings.
void reset_irt_saved();

}  // namespace pellam
