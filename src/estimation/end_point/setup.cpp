// setup.cpp: the build of the Hessian products' tables at X (see
// products.h): the model's shape and grid, the rows' classes, the blocks and
// their base categories, the rows' entries, the first pass over the rows and
// the gradient from its sums.
#include "estimation/end_point/products.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "estimation/end_point/row_kernels.h"
#include "estimation/end_point/setup.h"
#include "likelihood/girtfcn.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "likelihood/pattern_walk.h"
#include "likelihood/prob_arrays.h"
#include "model/item_terms.h"
#include "model/mndf.h"
#include "model/pfuncsc.h"
#include "model/qmultiiter.h"

namespace pellam {

// The model as the products see it (setup.h).
using namespace hessian_model;

namespace {

// The rows' entries held at most, in bytes.
constexpr std::size_t ENTRY_BYTES = std::size_t(1) << 26;

}  // namespace

bool HessianProducts::applies() {
  if (DATDES.IVB < 1 || DATDES.IVB > ItemCategoryTable::ITEMS || RUNOPT.NQUAD < 1) return false;
  if (FACINF.FACTORS < 1 || FACINF.FACTORS > MAX_DIMS) return false;
  if (MLRCOM.MLFLAG == 1) return GRPCOM.NGRP == 1 && MLRCOM.BSP == 0 && FACINF.FACTORS == 1;
  if (MLRCOM.BSP != 0) return GRPCOM.NGRP == 1 && NCOVT == 0 && FACINF.FACTORS == 1;
  if (GRPCOM.NGRP != 1 && FACINF.VARFORM != 0) return false;
  return GRPCOM.NGRP >= 1 && int64_t(GRPCOM.NGRP) * DATDES.IVB <= Parmap::ROWS;
}

namespace hessian_model {

RowClasses row_classes(int32_t mode, int32_t NROW, int32_t NGRP, std::span<const int32_t> NPATG,
                       bool every_row, int32_t NCOV, std::span<const double> COV) {
  RowClasses out;
  out.row.assign(std::size_t(std::max(NROW, 0)), -1);
  if (mode == 0) {
    int32_t first = 0;
    for (int32_t g = 1; g <= NGRP; ++g) {
      out.classes.push_back({g, {}});
      const int32_t last = every_row ? NROW : std::min(first + NPATG[std::size_t(g - 1)], NROW);
      for (int32_t p = first; p < last; ++p) out.row[std::size_t(p)] = g - 1;
      first = std::max(first, last);
    }
    return out;
  }
  // Each row's key (its group and its covariate values' bits) in one
  // buffer; a class is made, and its key stored, only where it is new.
  using Key = std::pair<int32_t, std::vector<uint64_t>>;
  std::map<Key, int32_t> key_of;
  Key key{0, std::vector<uint64_t>(static_cast<std::size_t>(std::max(NCOV, 0)))};
  int32_t first = 0;
  const int32_t NG = mode == 2 ? 1 : NGRP;
  for (int32_t g = 1; g <= NG; ++g) {
    const int32_t last = mode == 2 ? NROW : std::min(first + NPATG[std::size_t(g - 1)], NROW);
    key.first = g;
    for (int32_t p = first; p < last; ++p) {
      for (int32_t i = 1; i <= NCOV; ++i) {
        const double v = cov_value(COV, NROW, p + 1, i);
        std::memcpy(&key.second[std::size_t(i - 1)], &v, sizeof(double));
      }
      auto it = key_of.find(key);
      if (it == key_of.end()) {
        std::vector<double> cv(static_cast<std::size_t>(std::max(NCOV, 0)));
        for (int32_t i = 1; i <= NCOV; ++i) cv[std::size_t(i - 1)] = cov_value(COV, NROW, p + 1, i);
        it = key_of.emplace(key, int32_t(out.classes.size())).first;
        out.classes.push_back({g, std::move(cv)});
      }
      out.row[std::size_t(p)] = it->second;
    }
    first = std::max(first, last);
  }
  return out;
}

std::vector<int64_t> response_counts(std::span<const BlockColumn> blocks, int32_t ncells,
                                     std::span<const int32_t> row_class, int32_t nclass,
                                     bool by_block) {
  const int32_t NROW = int32_t(row_class.size());
  std::vector<int64_t> count(std::size_t(ncells) + blocks.size(), 0);
  if (by_block) {
    // Block by block over the rows from its class's first to its last.
    std::vector<int32_t> first_row(std::size_t(nclass), NROW), end_row(std::size_t(nclass), 0),
        rows(std::size_t(nclass), 0);
    int32_t widest = 0;
    for (int32_t p = 0; p < NROW; ++p)
      if (const int32_t c = row_class[std::size_t(p)]; c >= 0) {
        first_row[std::size_t(c)] = std::min(first_row[std::size_t(c)], p);
        end_row[std::size_t(c)] = p + 1;
        ++rows[std::size_t(c)];
      }
    for (const BlockColumn& B : blocks) widest = std::max(widest, B.K);
    // Per block its categories, then the rows that miss it (any code
    // outside 0..K-1, a negative one included, as an unsigned number).
    std::vector<int64_t> tally(std::size_t(widest) + 1);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const BlockColumn& B = blocks[b];
      const uint32_t K = uint32_t(std::max(B.K, 0));
      const int32_t first = first_row[std::size_t(B.c)], end = end_row[std::size_t(B.c)];
      std::fill(tally.begin(), tally.begin() + K + 1, 0);
      if (end - first == rows[std::size_t(B.c)] && K <= 8) {
        // Every row of the range is the class's own (one class: all): a
        // pass per category, each a count of equal codes (vectorised).
        const int32_t* column = B.column + first;
        const int32_t n = end - first;
        int64_t seen = 0;
        for (uint32_t k = 0; k < K; ++k) {
          int32_t c = 0;
          for (int32_t p = 0; p < n; ++p) c += column[p] == int32_t(k);
          tally[k] = c;
          seen += c;
        }
        tally[K] = n - seen;
      } else if (end - first == rows[std::size_t(B.c)]) {
        for (int32_t p = first; p < end; ++p) ++tally[std::min(uint32_t(B.column[p]), K)];
      } else {
        for (int32_t p = first; p < end; ++p)
          if (row_class[std::size_t(p)] == B.c) ++tally[std::min(uint32_t(B.column[p]), K)];
      }
      std::copy(tally.begin(), tally.begin() + K, count.begin() + B.cell0);
      count[std::size_t(ncells) + b] = tally[K];
    }
    return count;
  }
  // Each block over the rows of its class, listed once per class (the
  // classes need not be ranges of rows).
  std::vector<int32_t> start(std::size_t(nclass) + 1, 0);
  for (int32_t p = 0; p < NROW; ++p)
    if (const int32_t c = row_class[std::size_t(p)]; c >= 0 && c < nclass)
      ++start[std::size_t(c) + 1];
  for (std::size_t c = 0; c < std::size_t(nclass); ++c) start[c + 1] += start[c];
  std::vector<int32_t> rows(static_cast<std::size_t>(start[std::size_t(nclass)]));
  std::vector<int32_t> next(start.begin(), start.end() - 1);
  for (int32_t p = 0; p < NROW; ++p)
    if (const int32_t c = row_class[std::size_t(p)]; c >= 0 && c < nclass)
      rows[std::size_t(next[std::size_t(c)]++)] = p;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const BlockColumn& B = blocks[b];
    if (B.c < 0 || B.c >= nclass) continue;
    const uint32_t K = uint32_t(std::max(B.K, 0));
    int64_t* cells = count.data() + B.cell0;
    int64_t missing = 0;
    for (int32_t at = start[std::size_t(B.c)]; at < start[std::size_t(B.c) + 1]; ++at) {
      const uint32_t y = uint32_t(B.column[rows[std::size_t(at)]]);
      if (y < K)
        ++cells[y];
      else
        ++missing;
    }
    count[std::size_t(ncells) + b] += missing;
  }
  return count;
}

}  // namespace hessian_model

// The build, step by step: each step fills the members its comment names
// and returns false where the products cannot be formed (the build then
// declines).
bool HessianProducts::build(std::span<const double> X, std::span<const int32_t> IY,
                            std::span<const double> COV, double F, std::span<const double> G) {
  second_pending = second_formed = false;
  if (!applies()) return false;
  Setup S;
  int32_t NCOV = 0;
  if (!shape(X, IY, COV, F, S, NCOV)) return false;
  std::vector<int32_t> rclass;
  if (!sort_rows(COV, NCOV, S, rclass)) return false;
  std::vector<char> is_slot;
  if (!item_blocks(IY, is_slot)) return false;
  std::vector<int64_t> count = base_categories(rclass);
  Points P0;
  if (!hessian_model::points_at(S, X, P0)) return false;
  theta_at = P0.theta;
  slot_param.assign(is_slot.begin(), is_slot.end());
  // (Tables that cannot fit are known before the differences are formed:
  // those of a multilevel run of many classes had cost a fifth of the run.)
  if (!tables_may_fit()) return false;
  Differenced moved;
  if (!differenced_cells(S, X, is_slot, moved)) return false;
  if (!cell_tables(S, X, P0, moved)) return false;
  row_scratch(P0);
  if (!row_entries(count, rclass)) return false;
  if (!first_pass(F)) return false;
  stream16_tables();
  cell_sums();
  std::vector<double> n_cell = R;
  std::vector<double> n_w(std::size_t(NPP), 0.0);
  for (std::size_t c = 0; c < cls.size(); ++c)
    for (std::size_t l = 0; l < std::size_t(NPP); ++l) n_w[l] += total[c * std::size_t(NPP) + l];
  if (!gradient_from_sums(n_cell, n_w, IY, G)) return false;
  // (The slot parameters' own are analytic and cheap: a build whose
  // tables give no finite ones declines, as it always did.)
  if (!slot_second_derivatives(S, X, P0, n_cell)) return false;
  for (const Block& B : blocks)
    if (!finite_all(B.B)) return false;
  // The likelihood's records as they were at X (CORCOM), which the
  // differenced cells moved.
  if (!hessian_model::points_at(S, X, P0)) return false;
  second_x.assign(X.begin(), X.end());
  second_n_cell = std::move(n_cell);
  second_n_w = std::move(n_w);
  second_pending = true;
  second_formed = false;
  return true;
}

bool HessianProducts::second_derivatives() {
  if (!second_pending) return second_formed;
  second_pending = false;
  // (The differences move the likelihood's records, which a probe may
  // have left at another point: they are put back as they were.)
  const Corcom records = CORCOM;
  const std::array<double, 150> nodes = QUADGR.QNODE;
  const std::array<double, MAX_DIMS> scales = NODE_SCALE;
  const Setup S = setup();
  const std::span<const double> X = second_x;
  second_formed = differenced_second_derivatives(S, X, second_n_cell, second_n_w);
  for (const Block& B : blocks) second_formed = second_formed && finite_all(B.B);
  second_formed = second_formed && finite_all(cls[0].Bw);
  CORCOM = records;
  QUADGR.QNODE = nodes;
  NODE_SCALE = scales;
  second_x = {};
  second_n_cell = {};
  second_n_w = {};
  return second_formed;
}

bool HessianProducts::shape(std::span<const double> X, std::span<const int32_t> IY,
                            std::span<const double> COV, double F, Setup& S, int32_t& NCOV) {
  // The model's kind, the grid, and the covariate columns the likelihood
  // reads.
  const int32_t IVB = DATDES.IVB;
  N = PARVAL.NFRCE;
  NROW = DATDES.NNN;
  if (N < 1 || NROW < 1 || X.size() < std::size_t(N) ||
      IY.size() < std::size_t(NROW) * (std::size_t(IVB) + 1) || !std::isfinite(F))
    return false;
  iy = IY;
  at.assign(X.begin(), X.begin() + N);
  mode = MLRCOM.MLFLAG == 1 ? 2 : NCOVT > 0 ? 1 : 0;
  S.mode = mode;
  S.NGRP = mode == 2 ? 1 : GRPCOM.NGRP;
  D = mode == 2 ? 1 : FACINF.FACTORS;
  S.D = D;
  if (mode == 2) {
    if (MLRCOM.MLSIZE1 < 1 || MLRCOM.MLSIZE1 > kCoefficients) return false;
    S.DIMS = MLRCOM.MLSIZE1 + 1;
  } else {
    S.DIMS = FACINF.FACTORS;
  }
  dims = S.DIMS;
  NP = grid_points(RUNOPT.NQUAD, S.DIMS);
  if (NP < 1 || NP > GRID_POINT_LIMIT / 2 || RUNOPT.NQUAD > 150) return false;
  S.NP = NP;
  NPP = (NP + CHUNK - 1) / CHUNK * CHUNK;
  // The covariate columns the likelihood reads: NCOVT with covariates; the
  // multilevel model's level-1 covariates (columns 1 .. NB-1) and level-2
  // ones (NB .. NB+NGT-2).
  NCOV = mode == 1 ? std::max(NCOVT, 0) : 0;
  if (mode == 2)
    NCOV = std::max(MLRCOM.MLSIZE1 - 1,
                    MLRCOM.MLSIZE1 + std::clamp(MLRCOM.MLSIZE2, int32_t(0),
                                                PatternMatrixRecord::SLOTS) - 2);
  return !(NCOV > 0 && COV.size() < std::size_t(NROW) * std::size_t(NCOV));
}

bool HessianProducts::sort_rows(std::span<const double> COV, int32_t NCOV, Setup& S,
                                std::vector<int32_t>& rclass) {
  // The classes and each row's class.
  cls.clear();
  row_class.clear();
  class_end.clear();
  hessian_model::RowClasses rc = hessian_model::row_classes(
      mode, NROW, GRPCOM.NGRP, GRPCOM.NPATG,
      GRPCOM.NGRP == 1 && FACINF.FACTORS == 1 && FACINF.VARFORM == 0, NCOV, COV);
  for (auto& [group, cov] : rc.classes) {
    Class C;
    C.group = group;
    C.cov = std::move(cov);
    cls.push_back(std::move(C));
  }
  rclass = std::move(rc.row);
  const std::size_t nclass = cls.size();
  if (nclass == 0) return false;
  S.tables = mode == 2 ? int32_t(nclass) : S.NGRP;
  S.table_of_class.resize(nclass);
  S.class_cov.resize(nclass);
  for (std::size_t c = 0; c < nclass; ++c) {
    S.table_of_class[c] = mode == 2 ? int32_t(c) : cls[c].group - 1;
    S.class_cov[c] = &cls[c].cov;
  }
  return true;
}

bool HessianProducts::item_blocks(std::span<const int32_t> IY, std::vector<char>& is_slot) {
  // The blocks: every class's items in use and their slot parameters; each
  // block's cells and its column of the pattern table.
  blocks.clear();
  const int32_t IVB = DATDES.IVB;
  const int32_t Rs = std::min(regular_slots(), PatternMatrixRecord::SLOTS);
  is_slot.assign(std::size_t(N), 0);
  ncells = 0;
  for (std::size_t c = 0; c < cls.size(); ++c) {
    Class& C = cls[c];
    C.block0 = int32_t(blocks.size());
    for (int32_t j = 1; j <= IVB; ++j) {
      const int32_t r = mode == 2 ? j : (C.group - 1) * IVB + j;
      if (r > Parmap::ROWS || r > PatternMatrixRecord::ROWS || PARMAP.IUSE[std::size_t(r - 1)] != 1)
        continue;
      const int32_t K = std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], MAX_CATEGORIES);
      if (K < 1) continue;
      Block B;
      B.c = int32_t(c);
      B.j = j;
      B.row = r;
      B.K = K;
      B.cell0 = ncells;
      for (int32_t s = 1; s <= Rs; ++s) {
        const int32_t m = entry_of(PATTERN_MATRIX.at(r, s), N);
        if (m < 0) continue;
        auto at = std::find(B.par.begin(), B.par.end(), m);
        if (at == B.par.end()) at = B.par.insert(B.par.end(), m);
        B.slots.push_back({s, int32_t(at - B.par.begin())});
        is_slot[std::size_t(m)] = 1;
      }
      B.nslot = int32_t(B.par.size());
      ncells += K;
      blocks.push_back(std::move(B));
    }
    C.nblock = int32_t(blocks.size()) - C.block0;
  }
  if (blocks.empty()) return false;
  cell_block.assign(std::size_t(ncells), 0);
  for (std::size_t b = 0; b < blocks.size(); ++b)
    for (int32_t k = 0; k < blocks[b].K; ++k)
      cell_block[std::size_t(blocks[b].cell0 + k)] = int32_t(b);
  column.assign(blocks.size(), nullptr);
  for (std::size_t b = 0; b < blocks.size(); ++b)
    column[b] = IY.data() + std::size_t(blocks[b].j - 1) * std::size_t(NROW);
  return true;
}

std::vector<int64_t> HessianProducts::base_categories(const std::vector<int32_t>& rclass) {
  // The base categories: the most frequent response of each class's item
  // (counting the rows that miss it too, for the entries).
  std::vector<hessian_model::BlockColumn> cols(blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b)
    cols[b] = {blocks[b].c, blocks[b].K, blocks[b].cell0, column[b]};
  std::vector<int64_t> count =
      hessian_model::response_counts(cols, ncells, rclass, int32_t(cls.size()), mode == 0);
  for (Block& B : blocks)
    B.base = int32_t(std::max_element(count.begin() + B.cell0, count.begin() + B.cell0 + B.K) -
                     (count.begin() + B.cell0));
  return count;
}

void HessianProducts::row_scratch(const Points& P0) {
  // The weights and their logarithms (0 and -infinity past the points),
  // and the tables a row's pass works in.
  const std::size_t npp = std::size_t(NPP), nclass = cls.size();
  const std::size_t ids = std::size_t(ncells) + blocks.size();
  wts.assign(npp, 0.0);
  logw.assign(npp, -HUGE_VAL);
  for (int64_t l = 0; l < NP; ++l) {
    wts[std::size_t(l)] = P0.w[std::size_t(l)];
    logw[std::size_t(l)] = std::log(P0.w[std::size_t(l)]);
  }
  U0.assign(nclass * npp, 0.0);
  total.assign(nclass * npp, 0.0);
  delta.assign(ids * npp, 0.0);
  std::size_t depth = 0;
  for (const Class& C : cls) depth = std::max(depth, std::size_t(C.nblock));
  stack.assign((depth + 1) * npp, 1.0);
  depth_y.assign(depth, INT32_MIN);
  ones.assign(npp, 1.0);
  depth_p.assign(depth, ones.data());

  block_K.resize(blocks.size());
  block_at.resize(blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    block_K[b] = blocks[b].K;
    block_at[b] = std::size_t(blocks[b].cell0) * npp;
  }
}

bool HessianProducts::row_entries(std::vector<int64_t>& count, std::vector<int32_t>& rclass) {
  // The rows' entries: the cells other than the base and the items
  // missing, in block order, each in a byte where the cells and blocks
  // number 256 or fewer (written by the first pass over the rows); each
  // row's class.
  const std::size_t ids = std::size_t(ncells) + blocks.size();
  const std::size_t nclass = cls.size();
  std::size_t all = 0;
  for (std::size_t id = 0; id < ids; ++id) all += std::size_t(count[id]);
  for (const Block& B : blocks) all -= std::size_t(count[std::size_t(B.cell0 + B.base)]);
  count = std::vector<int64_t>();
  entries8.clear();
  entries16.clear();
  entries32.clear();
  const std::size_t width = ids <= 256 ? 1 : ids <= 65536 ? 2 : 4;
  if (all * width > ENTRY_BYTES) return false;
  if (width == 1)
    entries8.resize(all);
  else if (width == 2)
    entries16.resize(all);
  else
    entries32.resize(all);
  entry_width = int32_t(width);
  row_count.assign(std::size_t(NROW), 0);
  block_base.resize(blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) block_base[b] = blocks[b].base;
  for (const Class& C : cls)
    if (C.nblock > UINT16_MAX) return false;
  if (mode != 0) {
    row_class.resize(std::size_t(NROW));
    for (int32_t p = 0; p < NROW; ++p)
      row_class[std::size_t(p)] =
          rclass[std::size_t(p)] < 0 ? UINT32_MAX : uint32_t(rclass[std::size_t(p)]);
  } else {
    // The group ranges give the classes, where every row is walked.
    class_end.assign(nclass, 0);
    bool every = true;
    for (int32_t p = 0; p < NROW; ++p) {
      const int32_t c = rclass[std::size_t(p)];
      if (c < 0 || (p > 0 && c < rclass[std::size_t(p - 1)])) every = false;
      if (c >= 0) class_end[std::size_t(c)] = p + 1;
    }
    for (std::size_t c = 1; c < nclass; ++c)
      class_end[c] = std::max(class_end[c], class_end[c - 1]);
    if (!every) {
      class_end.clear();
      row_class.resize(std::size_t(NROW));
      for (int32_t p = 0; p < NROW; ++p)
        row_class[std::size_t(p)] =
            rclass[std::size_t(p)] < 0 ? UINT32_MAX : uint32_t(rclass[std::size_t(p)]);
    }
  }
  rclass = std::vector<int32_t>();
  return true;
}

bool HessianProducts::first_pass(double F) {
  // n(cell, l): the rows' weights f post, and F from the same terms,
  // checked against the walk's; the rows' entries written and their
  // posterior weights kept where the rows' points, at most, are within
  // twice the limit (the vectors that count are fewer); else, where the
  // first product would keep them and the rows' points fit in its limit,
  // kept for the products now (the pass forms them anyway: the first
  // product then reads them, at half the cost of forming them again;
  // where they might not fit, the pass would hold them beside its own
  // buffers only to drop them, which raised the peak memory of 10^6 rows
  // by 38 MB).
  const std::size_t npp = std::size_t(NPP);
  const std::size_t ids = std::size_t(ncells) + blocks.size();
  acc.assign(ids * npp, 0.0);
  R.assign(std::size_t(ncells) * npp, 0.0);
  tt.assign(npp + 1, 0.0);
  uu.assign(npp, 0.0);
  double Fmine = 0.0;
  post.clear();
  post_ranges.clear();
  held_listed = false;
  late_post = rt::LargeVector<double>();
  late_ranges = rt::LargeVector<uint32_t>();
  formed = 0;
  keep_late = false;
  if (double(NROW) * double(npp) <= 2.0 * double(POSTERIOR_LIMIT)) {
    post.reserve(std::min(POSTERIOR_LIMIT, std::size_t(NROW) * npp));
    post_ranges.assign(2 * std::size_t(NROW), 0);
  } else if (PRODUCTS_BEFORE_HOLDING == 0 &&
             double(NROW) * double(npp) <= double(LATE_POSTERIOR_LIMIT)) {
    late_post.reserve(std::min(LATE_POSTERIOR_LIMIT, std::size_t(NROW) * npp));
    late_ranges.assign(2 * std::size_t(NROW), 0);
  }
  row_ranges = rt::LargeVector<uint32_t>();
  if (npp > CHUNK) row_ranges.assign(2 * std::size_t(NROW), 0);
  const bool passed =
      entry_width == 1
          ? rows_pass(entries8.data(), false, &Fmine, nullptr, nullptr, entries8.data())
      : entry_width == 2
          ? rows_pass(entries16.data(), false, &Fmine, nullptr, nullptr, entries16.data())
          : rows_pass(entries32.data(), false, &Fmine, nullptr, nullptr, entries32.data());
  if (post_ranges.empty()) post.clear();
  if (!post.empty()) row_ranges = rt::LargeVector<uint32_t>();
  if (late_ranges.size() == 2 * std::size_t(NROW)) {
    formed = -1;  // (the products read them)
  } else {
    late_post = rt::LargeVector<double>();
    late_ranges = rt::LargeVector<uint32_t>();
  }
  if (!passed || !(std::abs(Fmine - F) <= 1.0e-9 * std::max(1.0, std::abs(F)))) return false;
  F_at = F;
  F_own = Fmine;
  return true;
}

void HessianProducts::stream16_tables() {
  // Products that form the rows' weights again on a grid of 16 points:
  // from the base rows and the entries' ratios, where every point of every
  // class's base row lies well inside the range of doubles.
  T0.clear();
  if (!post.empty() || NPP != CHUNK || entry_width != 1) return;
  const std::size_t npp = std::size_t(NPP), nclass = cls.size();
  const std::size_t ids = std::size_t(ncells) + blocks.size();
  std::vector<double> t0(nclass * npp, 0.0);
  bool safe = true;
  for (std::size_t c = 0; c < nclass && safe; ++c) {
    const Class& C = cls[c];
    std::array<double, CHUNK> lt{};
    for (int64_t l = 0; l < NP; ++l) lt[std::size_t(l)] = logw[std::size_t(l)];
    for (int32_t b = C.block0; b < C.block0 + C.nblock; ++b) {
      const Block& B = blocks[std::size_t(b)];
      for (int64_t l = 0; l < NP; ++l)
        lt[std::size_t(l)] += std::log(prob[std::size_t(B.cell0 + B.base) * npp + std::size_t(l)]);
    }
    double top = -HUGE_VAL, low = HUGE_VAL;
    for (int64_t l = 0; l < NP; ++l) {
      top = std::max(top, lt[std::size_t(l)]);
      low = std::min(low, lt[std::size_t(l)]);
    }
    // (Its products then stay below e^460 and its terms above e^-660.)
    safe = std::isfinite(top) && top > -460.0 && low - top > -660.0;
    for (int64_t l = 0; l < NP && safe; ++l)
      t0[c * npp + std::size_t(l)] = std::exp(lt[std::size_t(l)] - top);
  }
  if (!safe) return;
  ratio.assign(ids * npp, 1.0);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const Block& B = blocks[b];
    const double* pb = prob.data() + std::size_t(B.cell0 + B.base) * npp;
    for (int32_t k = 0; k <= B.K; ++k) {
      if (k == B.base) continue;
      const std::size_t id = k < B.K ? std::size_t(B.cell0 + k) : std::size_t(ncells) + b;
      for (int64_t l = 0; l < NP; ++l)
        ratio[id * npp + std::size_t(l)] =
            (k < B.K ? prob[std::size_t(B.cell0 + k) * npp + std::size_t(l)] : 1.0) / pb[l];
    }
  }
  std::size_t longest = 0;
  for (int32_t p = 0; p < NROW; ++p)
    longest = std::max(longest, std::size_t(row_count[std::size_t(p)]));
  Tst.assign((longest + 1) * npp, 0.0);
  Ust.assign((longest + 1) * npp, 0.0);
  Wst.assign((longest + 1) * npp, 0.0);
  path.assign(longest + 1, 0);
  T0 = std::move(t0);
}

bool HessianProducts::gradient_from_sums(const std::vector<double>& n_cell,
                                         const std::vector<double>& n_w,
                                         std::span<const int32_t> IY, std::span<const double> G) {
  // The gradient from the sums n: -sum n rho over every cell and the
  // weights; its item-parameter entries against the walk's.
  const std::size_t npp = std::size_t(NPP);
  const std::vector<int32_t>& wpar = cls[0].wpar;
  grad.assign(std::size_t(N), 0.0);
  for (const Block& B : blocks) {
    const std::size_t m = B.par.size();
    for (int32_t k = 0; k < B.K; ++k) {
      const double* nk = n_cell.data() + std::size_t(B.cell0 + k) * npp;
      for (std::size_t a = 0; a < m; ++a) {
        const double* q = rho.data() + B.rho0 + (std::size_t(k) * m + a) * npp;
        double sum = 0.0;
        for (std::size_t l = 0; l < npp; ++l) sum += q[l] * nk[l];
        grad[std::size_t(B.par[a])] -= sum;
      }
    }
  }
  for (std::size_t a = 0; a < wpar.size(); ++a) {
    double sum = 0.0;
    for (std::size_t l = 0; l < npp; ++l) sum += rhow[a * npp + l] * n_w[l];
    grad[std::size_t(wpar[a])] -= sum;
  }
  if (!finite_all(grad)) return false;
  if (G.size() >= std::size_t(N)) {
    const std::size_t IVB = std::size_t(DATDES.IVB);
    double cases = 0.0;
    for (int32_t p = 0; p < NROW; ++p)
      cases += std::abs(double(IY[IVB * std::size_t(NROW) + std::size_t(p)]));
    for (int32_t i = 0; i < N; ++i)
      if (slot_param[std::size_t(i)] &&
          !(std::abs(grad[std::size_t(i)] - G[std::size_t(i)]) <=
            1.0e-7 * std::max(1.0, cases) + 1.0e-7 * std::abs(G[std::size_t(i)])))
        return false;
  }
  return true;
}

const double* HessianProducts::theta_of(const Setup& S, const Points& P, int32_t c) const {
  return P.theta.data() +
         std::size_t(S.table_of_class[std::size_t(c)]) * std::size_t(NP) * std::size_t(D);
}

hessian_model::Setup HessianProducts::setup() const {
  hessian_model::Setup S;
  S.mode = mode;
  S.D = D;
  S.DIMS = dims;
  S.NGRP = mode == 2 ? 1 : GRPCOM.NGRP;
  S.NP = NP;
  S.tables = mode == 2 ? int32_t(cls.size()) : S.NGRP;
  for (const Class& C : cls) {
    S.table_of_class.push_back(mode == 2 ? int32_t(S.table_of_class.size()) : C.group - 1);
    S.class_cov.push_back(&C.cov);
  }
  return S;
}

}  // namespace pellam
