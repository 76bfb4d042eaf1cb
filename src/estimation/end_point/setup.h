// setup.h: the model as the Hessian products (products.h) see it: the
// classes of the pattern rows, the response counts that choose each
// block's base category, the classes' points at a parameter vector and a
// block's tables there. The build (setup.cpp, cell_tables.cpp) and the
// products' other sources share these; the row classes and response counts
// are also tested on their own.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"

namespace pellam::hessian_model {

inline constexpr int32_t kCoefficients = 13;  // level-1 coefficients of the multilevel model

// The model as the products see it at a parameter vector: the trait values
// of every class's points and the grid weights (the same for every class).
struct Points {
  std::vector<double> theta;  // per theta table: NP x D values
  std::vector<double> w;      // NP weights
  // The multilevel model's population values.
  int32_t NB = 0, NGT = 0;
  double D1 = 1.0;
  std::array<double, kCoefficients> A{};
  std::array<std::array<double, PatternMatrixRecord::SLOTS>, kCoefficients> Gt{};
};

// A block's cells moved by a differenced parameter, and their rho
// (K x NPP).
struct Moved {
  int32_t block, param;
  std::vector<double> rho;
};
// The differenced parameters: the cells they move, and the parameters of
// the weights with their rho (wpar x NPP).
struct Differenced {
  std::vector<Moved> moved;
  std::vector<double> wrho;
  std::vector<int32_t> wpar;
};

// The classes of the pattern rows (MODE 0 the groups, 1 the groups' rows
// of equal covariate values, 2 the rows of equal covariate values), in the
// order of their first rows: each class's group and covariate values
// (NCOV, compared bit for bit), and each row's class (-1: none). Without
// covariates group g holds the NPATG(g) rows after group g-1's, or every
// row where EVERY_ROW (one group, one dimension, unit variance).
struct RowClasses {
  std::vector<std::pair<int32_t, std::vector<double>>> classes;
  std::vector<int32_t> row;
};
RowClasses row_classes(int32_t mode, int32_t NROW, int32_t NGRP, std::span<const int32_t> NPATG,
                       bool every_row, int32_t NCOV, std::span<const double> COV);

// A block as the response counts see it: its class, categories, first
// cell and column of the pattern table.
struct BlockColumn {
  int32_t c = 0, K = 0, cell0 = 0;
  const int32_t* column = nullptr;
};
// How often each cell is a row's response, and (after the NCELLS cells,
// one per block) how many of its class's rows miss each block's item.
// The blocks come in class order. BY_BLOCK passes each block's column
// over its class's range of rows (the classes are ranges of rows), else
// over its class's rows as a list of them: the same counts.
std::vector<int64_t> response_counts(std::span<const BlockColumn> blocks, int32_t ncells,
                                     std::span<const int32_t> row_class, int32_t nclass,
                                     bool by_block);

struct Setup {
  int32_t mode = 0, D = 1, DIMS = 1, NGRP = 1;
  int64_t NP = 0;
  std::vector<int32_t> table_of_class;  // per class: its theta table
  int32_t tables = 0;
  std::vector<const std::vector<double>*> class_cov;
};

// The points at X: false where the weights are not finite or the latent
// correlations form no positive definite matrix.
bool points_at(const Setup& S, std::span<const double> X, Points& P);

// The probabilities P(k, l) of a block (K x NP, row stride NPP) at the
// points of its class, and with RHO (K x m x NPP) the analytic rho of its
// slot parameters; false where a probability is not finite. SC_SHIFT is
// added to the class's subject-covariate term (with covariates).
bool block_table(int32_t mode, int32_t row, int32_t K, int32_t D, int64_t NP, int64_t NPP,
                 std::span<const double> X, const std::vector<double>& cv, const double* theta,
                 const std::vector<std::pair<int32_t, int32_t>>* slots, int32_t m, double* P,
                 double* RHO, double SC_SHIFT = 0.0);

// The subject-covariate term of a class with covariate values CV at X
// (MODE 1): the sum of each subject covariate's effect times its value.
double subject_term(std::span<const double> X, const std::vector<double>& cv);

// The analytic second derivatives of the block's slot parameters, summed
// with the weights W(k, l) (row stride NPP) into B (m x m).
void block_slot_hessian(int32_t mode, int32_t row, int32_t K, int32_t D, int64_t NP, int64_t NPP,
                        std::span<const double> X, const std::vector<double>& cv,
                        const double* theta, const std::vector<std::pair<int32_t, int32_t>>& slots,
                        int32_t m, const double* W, std::vector<double>& B);

// The free-parameter entry (0-based) of a positive code under the code
// rule, or -1.
inline int32_t entry_of(int32_t code, int32_t N) {
  if (code <= 0 || code > Parmap::PARAMS) return -1;
  const int32_t m = PARMAP.renumber[std::size_t(code - 1)];
  return m >= 1 && m <= N ? m - 1 : -1;
}

inline bool finite_all(const std::vector<double>& v) {
  for (const double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace pellam::hessian_model
