// mirtmain.cpp: the 1PNO/2PNO run and the MCMC sample file.
#include "core/output_files.h"
#include "mcmc/mirtmain.h"

#include <algorithm>
#include <vector>

#include "core/fildir.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/run_state.h"
#include "core/units.h"
#include "mcmc/dmatmean.h"
#include "mcmc/gsmul2.h"
#include "mcmc/mchtmlout.h"
#include "mcmc/mcmcvek.h"
#include "output/outfile.h"
#include "runtime/rt.h"

namespace pellam {

// Cuts the work array into numbered blocks, runs the sampler on them and turns the kept draws into
// a sample file, summary tables and estimates. MIRTMAIN drives this: it claims the scratch area in
// block 15, has INIT and GSMUL2 work on the blocks, writes the draws out, and reduces them to the
// item table in block 8 and the correlation matrices in block 10. The item values then go to EST,
// SD and MCSE by pattern code. MCMCST has to be filled beforehand, and W has to hold all fourteen
// fixed blocks.
McmcBlocks carve_mcmc_blocks(std::span<double> W, int64_t N, int64_t J, int64_t q, int64_t K) {
  // Entry k - 1 is the size of block k in doubles. With N = 200, J = 3, q = 1 and K = 20, blocks 1
  // to 9 take 1 + 60 + 60 + 20 + 1 + 2 + 2 + 18 + 200 = 364 doubles, which is also what at10 gives
  // below.
  const int64_t sizes[14] = {q,         J * K, J * K, q * q * K, q * q, 2 * q, 2 * q,
                             6 * J,     q * N, q * q, q * N,     2 * J, q * q, 4};
  McmcBlocks s;
  std::size_t at = 0;
  for (int k = 1; k <= 14; ++k) {
    s.b[std::size_t(k)] = W.subspan(at, std::size_t(sizes[k - 1]));
    at += std::size_t(sizes[k - 1]);
  }
  // The three correlation summaries run on into the reserved blocks.
  const std::size_t at10 = std::size_t(5 * q + 2 * J * K + q * q * K + q * q + 6 * J + q * N);
  // Block 10 alone has q * q doubles, so the other two matrices lie over the start of block 11.
  // Nothing kept in block 11 survives the correlation summaries. The minimum keeps the span inside
  // W.
  s.b[10] = W.subspan(at10, std::min(std::size_t(3 * q * q), W.size() - at10));
  s.b[15] = W.subspan(at);
  return s;
}

std::string mcmc_sample_name(std::string_view LISTING) {
  return derived_stem(LISTING) + ".par";
}

void write_mcmc_sample(const std::function<void()>& WRITE) {
  const std::string name = mcmc_sample_name(trim_right(rt::name_of(UNIT_LISTING)));
  if (!open_output(UNIT_MCMCSAMPLE, name)) return;
  WRITE();
  // The success line depends on close_output, since a write can still fail when the file is
  // closed.
  if (close_output(UNIT_MCMCSAMPLE, name, true))
    rt::write(UNIT_LISTING, "(/' THE MCMC DRAWS ARE WRITTEN IN ',A)", {std::string_view(name)});
}

void PRINTSAMPLE(int32_t UNIT, int32_t TYPE, int32_t q, std::span<const double> A,
                 std::span<const double> B, std::span<const double> C, int32_t ROWS,
                 int32_t COLS) {
  const std::string_view TAB = "\t";
  std::vector<rt::Item> items;
  if (TYPE == 1 || TYPE == 2) {
    const int32_t J = ROWS, K = COLS;
    // Each heading takes three entries (text, number, TAB). The records of draws need fewer, so
    // clear() below keeps enough storage for them.
    items.reserve(std::size_t(J) * (TYPE == 1 ? 3 : 6));
    for (int32_t i = 1; i <= J; ++i) {
      items.insert(items.end(), {std::string_view("Beta"), i, TAB});
      if (TYPE == 2) items.insert(items.end(), {std::string_view("Alpha"), i, TAB});
    }
    rt::write(UNIT, TYPE == 1 ? "(1000(A,I0,A))" : "(1000(A,I0,A,A,I0,A))", items);
    for (int32_t t = 0; t < K; ++t) {
      items.clear();
      for (int32_t i = 0; i < J; ++i) {
        // Items run fastest here: with J = 3, the second draw of item 1 is element 1 * 3 + 0 = 3.
        const std::size_t e = std::size_t(t) * std::size_t(J) + std::size_t(i);
        items.insert(items.end(), {B[e], TAB});
        if (TYPE == 2) items.insert(items.end(), {A[e], TAB});
      }
      // The format covers 1000 items, after which it starts over on a new line. A value too wide
      // for F8.3, such as 10000, prints as eight asterisks.
      rt::write(UNIT, TYPE == 1 ? "(1000(F8.3,A))" : "(1000(F8.3,A,F8.3,A))", items);
    }
  } else if (TYPE == 3 && q == 1) {
    const int32_t K = ROWS, J = COLS;
    items.reserve(std::size_t(J) * 9);
    for (int32_t i = 1; i <= J; ++i)
      items.insert(items.end(), {std::string_view("Gamma"), i, TAB, std::string_view("Beta"), i,
                                 TAB, std::string_view("Alpha"), i, TAB});
    rt::write(UNIT, "(1000(A,I0,A,A,I0,A,A,I0,A))", items);
    for (int32_t t = 0; t < K; ++t) {
      items.clear();
      for (int32_t i = 0; i < J; ++i) {
        // Draws run fastest in this layout, the reverse of types 1 and 2: with K = 2, the first
        // draw of item 2 is element 1 * 2 + 0 = 2.
        const std::size_t e = std::size_t(i) * std::size_t(K) + std::size_t(t);
        items.insert(items.end(), {C[e], TAB, B[e], TAB, A[e], TAB});
      }
      rt::write(UNIT, "(1000(F8.3,A,F8.3,A,F8.3,A))", items);
    }
  }
}

void MATPRINT(std::span<const double> A, int32_t NR, int32_t NC, int32_t UNIT,
              std::string_view FORMAT) {
  const std::string_view fmt = FORMAT.substr(0, std::min<std::size_t>(50, FORMAT.size()));
  // A is stored by columns, so each printed row has to be gathered first: with NR = 2, row 1 takes
  // elements 0, 2, 4. A negative NC counts as 0.
  std::vector<double> row(std::size_t(std::max(NC, 0)));
  for (int32_t r = 0; r < NR; ++r) {
    for (int32_t c = 0; c < NC; ++c)
      row[std::size_t(c)] = A[std::size_t(c) * std::size_t(NR) + std::size_t(r)];
    rt::write(UNIT, fmt, {std::span<const double>(row)});
  }
}

void MIRTMAIN(std::span<const int32_t> Y, std::span<const int32_t> IY, const McmcBlocks& BLOCKS,
              std::span<const char> LABELS, std::span<const int32_t> INDX, std::span<double> EST,
              std::span<double> SD, std::span<double> MCSE, int64_t& REMAINING) {
  const int32_t N = MCMCST.cases, J = MCMCST.items, q = MCMCST.factors;
  const int32_t K = MCMCST.chain_length - MCMCST.burn_in;
  const int32_t TYPE = MCMCST.parameter_type;
  const int64_t area = sampler_area_doubles(N, J, q);
  // REMAINING counts words and area doubles, hence the factor 2. If it falls to -200 with RUN_LEN
  // = 15000, the reported need is 15000 + 200 = 15200.
  REMAINING -= 2 * area;
  if (REMAINING < 0 || int64_t(BLOCKS.b[15].size()) < area)
    mcmc_memory_failure(RUN_LEN, int64_t(RUN_LEN) - REMAINING);
  const auto& b = BLOCKS.b;
  const SamplerArea S = carve_sampler_area(b[15], N, J, q);
  const auto& s = S.sub;
  std::vector<int32_t> nk(std::size_t(q), 0);
  const std::size_t qq = std::size_t(q) * std::size_t(q);
  // INIT has to run before GSMUL2: both work on nk, blocks 6 and 7 and the sub-areas 1 to 5. Its
  // last argument is the part of sub-area 5 behind the first q * q doubles.
  INIT(nk, b[5], Y, b[6], b[7], s[1], s[2], s[3], s[4], s[5], s[5].subspan(qq));
  GSMUL2(Y, IY, nk, b[6], b[7], b[2], b[3], b[4], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8],
         s[9], s[10], s[11], s[12], s[13], s[14], s[15], s[16], s[17], s[18], s[19], s[20], s[21],
         s[22], s[23], s[24], s[25], s[26], s[27], s[28], s[29], s[30]);

  // The sampler has left slopes in block 2 and thresholds in block 3. Sub-area 30 only fills the
  // guessing argument, which PRINTSAMPLE does not read for these types. Any other type still gets
  // a sample file, but an empty one.
  if (TYPE == 1 || TYPE == 2)
    write_mcmc_sample(
        [&] { PRINTSAMPLE(UNIT_MCMCSAMPLE, TYPE, q, b[2], b[3], s[30], J, K); });
  else
    write_mcmc_sample([] {});

  // Item summaries: thresholds into columns 1-3, slopes into 4-6.
  const std::span<double> table = b[8];
  // Each call below reduces J x K draws to one value per item, in a table column of J doubles:
  // with J = 3 the columns start at 0, 3, 6, 9, 12 and 15.
  const std::size_t j = std::size_t(J);
  DMATMEAN(b[3], J, K, 1, 1, J, K, table.subspan(0, j), 2);
  DMATSTD(b[3], J, K, 1, 1, J, K, table.subspan(j, j), 2);
  DMCSE(b[3], J, K, 1, 1, J, K, table.subspan(2 * j, j), 2, 10);
  DMATMEAN(b[2], J, K, 1, 1, J, K, table.subspan(3 * j, j), 2);
  DMATSTD(b[2], J, K, 1, 1, J, K, table.subspan(4 * j, j), 2);
  DMCSE(b[2], J, K, 1, 1, J, K, table.subspan(5 * j, j), 2, 10);
  if (CTLCOM.print_level >= 5) {
    rt::write_list(UNIT_LISTING, {"1-3, B-mean, B-std, B-mcse, 4-6, A-mean, A-std, A-mcse"});
    MATPRINT(table, J, 6, UNIT_LISTING, "(1000F10.4)");
  }
  const std::span<double> rho = b[10];
  DMATMEA3(b[4], q, q, K, 1, 1, 1, q, q, K, rho.subspan(0, qq), q, 3);
  DMATST3(b[4], q, q, K, 1, 1, 1, q, q, K, rho.subspan(qq, qq), q, 3);
  DMCSE3(b[4], q, q, K, 1, 1, 1, q, q, K, rho.subspan(2 * qq, qq), q, 10);
  if (CTLCOM.print_level >= 5) {
    rt::write_list(UNIT_LISTING, {"  RHO-estimation"});
    MATPRINT(rho.subspan(0, qq), q, q, UNIT_LISTING, "(1000F10.4)");
    rt::write_list(UNIT_LISTING, {"  RHO-std"});
    MATPRINT(rho.subspan(qq, qq), q, q, UNIT_LISTING, "(1000F10.4)");
    rt::write_list(UNIT_LISTING, {"  RHO-mese"});
    MATPRINT(rho.subspan(2 * qq, qq), q, q, UNIT_LISTING, "(1000F10.4)");
  }

  // Hand-on by code. The parameter vector holds a dichotomous item's
  // threshold as it stands (the tables list its intercept B = -b).
  auto put = [&](int32_t k, double e, double sd, double se) {
    // Codes of 0 or less belong to no estimated parameter. Only the length of EST is tested, so SD
    // and MCSE must be at least as long.
    if (k <= 0 || std::size_t(k) > EST.size()) return;
    EST[std::size_t(k - 1)] = e;
    SD[std::size_t(k - 1)] = sd;
    MCSE[std::size_t(k - 1)] = se;
  };
  auto tab = [&](int32_t i, int32_t c) { return table[std::size_t(c - 1) * j + std::size_t(i - 1)]; };
  for (int32_t i = 1; i <= J; ++i)
    put(PATTERN_MATRIX.at(i, 3), tab(i, 1), tab(i, 2), tab(i, 3));
  // The table has one slope per item but the pattern has q slope columns, starting at column 5
  // when MAXCAT is 2. The same slope is offered to each column, and put drops it where the item
  // has no positive code.
  for (int32_t d = 1; d <= q; ++d)
    for (int32_t i = 1; i <= J; ++i)
      put(PATTERN_MATRIX.at(i, RUNOPT.MAXCAT + 2 + d), tab(i, 4), tab(i, 5), tab(i, 6));
  // Comes last because it is given the three arrays just filled.
  MCHTMLOUT(EST, SD, MCSE, INDX, LABELS, IY);
}

}  // namespace pellam
