// ncovariate.h: the covariate variable list and the item and continuous
// index lists that the case readers and every later data phase use.
//
// NCOVARIATE (single-level runs) gathers the variable numbers of the item
// covariates (RUNOPT.NIRTS), subject covariates (COVCOM.JCOVT) and group
// covariates (COVCOM.GCOVT modulo 1000, the level count stripped), sorts them
// ascending and counts repeated entries: NCOVT := their number, COVCOM.NIDUP
// := repeats. With no covariates at all it leaves NCOVT and the list alone
// (NIDUP := 0).
//
// MLCOVARIATE (multilevel runs) copies the multilevel covariate lists of the
// PATTERN MATRIX (row r0 = 500 + MLFLAG + MLSIZE1, then rows r0+1 ..
// r0+MLSIZE1: column 1 the count, columns 2.. the variable numbers) into the
// list in that order, duplicates kept; MLRCOM.MLNCOV := their number.
//
// CINDX splits the used variables (VARCODE entries >= 1) into the item list
// INDX and the continuous list JNDX (JPTYPE 7), both in used-variable order,
// skipping the used variables that are multilevel covariates (the first
// MLNCOV entries of EXCLUDE, compared as variable numbers); it sets
// DATDES.IVB and TECOPT.NCONT, and stores the frequency variable JFREQ, when
// there is one, after the items in INDX(IVB+1) without counting it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

// LIST: room NICOVT + NSCOVT + NGCOVT.
void NCOVARIATE(std::span<int32_t> list);
// LIST: room (MLSIZE2 + 1) x MLSIZE1; entries past its end are not written
// (MLNCOV still counts them).
void MLCOVARIATE(std::span<int32_t> list);
// The multilevel covariate list as MLCOVARIATE gathers it, without setting
// anything.
std::vector<int32_t> multilevel_covariates();
// INDX, JNDX: room NVAR (INDX one more when JFREQ > 0 and every variable is
// an item). EXCLUDE: MLNCOV entries (empty in a single-level run).
void CINDX(std::span<int32_t> INDX, std::span<int32_t> JNDX, std::span<const int32_t> exclude);

}  // namespace pellam
