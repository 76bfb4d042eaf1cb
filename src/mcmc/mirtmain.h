// mirtmain.h: the 1PNO/2PNO run, the MCMC sample file and the matrix print.
//
// MIRTMAIN runs the sampler of gsmul2.h on the blocks that MCMCVEK laid out
// (McmcBlocks, from W's first element) and then:
//   - writes the MCMC sample file (PRINTSAMPLE) in the listing's folder,
//     named by the stem of the listing's last component and ".par"
//     ("runs/RUN1.OUT" gives "runs/RUN1.par", "RESULTS" "RESULTS.par"), on
//     UNIT_MCMCSAMPLE; a file that cannot be opened or written completely is
//     named on the listing and removed, and the run goes on;
//   - summarises the kept draws of every item: the item table (block 8,
//     J x 6: threshold mean, SD, MCSE, slope mean, SD, MCSE; 10 batches),
//     and the factor correlations (block 10: mean, SD and MCSE matrices);
//     at diagnosis print level 5 and above lists both ("(1000F10.4)");
//   - hands the summaries on by PATTERN MATRIX code: the threshold code of
//     item i gets the threshold summaries, the slope code of its factor the
//     slope summaries (the last item wins a shared code); fixed codes are
//     skipped;
//   - calls MCHTMLOUT, which lists the estimates in the logistic metric.
// REMAINING (the words left after the blocks 1 to 14) is lowered by the
// sampler area's words; when they do not fit, the run ends with MCMCVEK's
// memory lines, before anything is sampled.
//
// PRINTSAMPLE(unit, type, q, A, B, C, rows, cols): the header record and
// one record per kept draw, each value F8.3 followed by a TAB:
//   type 1  "Beta"i per item; threshold(i, t)          A, B: rows J, cols K
//   type 2  "Beta"i "Alpha"i; threshold, slope         (element (i, t))
//   type 3  "Gamma"i "Beta"i "Alpha"i; guessing,       A, B, C: rows K, cols
//           threshold, slope (with q = 1 only)         J (element (t, i))
// Each record breaks after every 1000 items; any other type writes nothing.
// MATPRINT(A, NR, NC, unit, format): row r of A (leading dimension NR) as
// one record under the first 50 characters of the format.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

// Blocks 1 to 15 of the 1PNO/2PNO layout (b[k]); b[10] spans the three
// correlation summary matrices (3 q^2 doubles over the reserved blocks after
// it), b[15] the rest of W.
struct McmcBlocks {
  std::array<std::span<double>, 16> b{};
};
McmcBlocks carve_mcmc_blocks(std::span<double> W, int64_t N, int64_t J, int64_t q, int64_t K);

void MIRTMAIN(std::span<const int32_t> Y, std::span<const int32_t> IY, const McmcBlocks& BLOCKS,
              std::span<const char> LABELS, std::span<const int32_t> INDX, std::span<double> EST,
              std::span<double> SD, std::span<double> MCSE, int64_t& REMAINING);

void PRINTSAMPLE(int32_t UNIT, int32_t TYPE, int32_t q, std::span<const double> A,
                 std::span<const double> B, std::span<const double> C, int32_t ROWS,
                 int32_t COLS);

void MATPRINT(std::span<const double> A, int32_t NR, int32_t NC, int32_t UNIT,
              std::string_view FORMAT);

// The sample file's name for the listing named LISTING.
std::string mcmc_sample_name(std::string_view LISTING);

// Writes the sample file of one run through WRITE (which writes on
// UNIT_MCMCSAMPLE): opened, written and closed, or named on the listing and
// removed when it cannot be opened or written completely.
void write_mcmc_sample(const std::function<void()>& WRITE);

}  // namespace pellam
