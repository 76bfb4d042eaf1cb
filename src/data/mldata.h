// mldata.h: the per-case pattern file of multilevel runs and of runs with
// covariates.
//
// MLDATA(INDX, data, cont, patterns) takes the place of GETPTN and GETPTM
// when MLRCOM.MLFLAG (multilevel) or NCOVT (covariates) is not 0. Every case
// is its own pattern, of frequency 1 or, in a single-level run with a
// frequency column (CLUSTER), its weight, which NCASEG counts (the CLUSTER
// column of a multilevel run is the case's cluster); the records keep the
// data order,
// except in a single-level run of several groups (GINDEX > 0, NGRP > 1),
// whose records go group by group in GCODE order (data order within a
// group; a case whose code is no group's is left out, a code listed twice
// keeps its cases in its first group), NCASEG(g) = NPATG(g) the group's
// cases. A multilevel model has one group of NNN rows (NPATG(1) = NNN);
// its NCASEG counts the cases of each cluster. Afterwards column IVB + 1
// of the data matrix is the case-to-pattern map, as GETPTN leaves it: the
// row of each case in the file, 0 for a case in none.
//   INDX      item variable numbers in model order (covariate variables
//             behind the items)
//   data      data matrix, NNN x (IVB+2) INTEGER, leading dimension NNN;
//             column IVB+2 the cluster code (multilevel). In a single-level
//             run the item columns are realigned to the item order; the
//             group code of a run of several groups stands in column L + 2
//             (L the item and distinct covariate columns).
//   cont      continuous-value matrix, leading dimension NNN, at least
//             NCONT + NCV columns (see below)
//   patterns  out, single-level runs: the rows written (NNN, less the
//             cases of no group); multilevel runs: not set
//
// Real values of a case: NCONT + NCV reals, NCV = MLNCOV (multilevel) or
// NCOVT (single level): columns 1..NCONT of cont hold the continuous
// variables (JNDX order), columns NCONT+1..NCONT+NCV the case's covariate
// values. In a single-level run MLDATA itself copies them there from the
// case's data row before realigning it: the item covariates (RUNOPT.NIRTS),
// then the subject covariates (COVCOM.JCOVT), then the group covariates'
// levels (COVCOM.GCOVT modulo 1000), each looked up by variable number among
// the item columns of the data (a covariate that is not among them is
// refused: "(/,/,2X,'COVARIATE',I4,' IS NOT AMONG THE DATA COLUMNS')"). A
// group covariate's level is the rank of its code among the level codes
// the category coding found (COVCOM.gc_codes; for a further group
// covariate, its codes in this data): 0 for the lowest, the reference, up to
// L - 1, whatever the codes (0,1,2 and 2,3,4 and 1,5,9 give the same levels);
// a code that is none of them (missing) takes level 0. A level without a
// case (a replication that drew none) is refused: "*** ERROR *** THE CODE
// c OF THE GROUP COVARIATE (VARIABLE v) HAS NO CASES: ITS LEVEL CANNOT BE
// ESTIMATED". In a
// multilevel run the case reader (READDA) leaves the multilevel covariates
// there, in the order of the multilevel covariate list. READIY reads the
// same NCONT + NCV values.
//
// File: unit 15, the scratch file of the pattern tables (start_pattern_file,
// getptn.h: a file of its own in the system's temporary folder, gone when
// the run ends in whatever way), opened in replication 1 only; every call
// rewinds and writes: JITEMC(1..IVB); per case data(i, 1..IVB)
// and its frequency; per case its NCONT + NCV reals (an empty record when
// there are none). NCASEG and NPATG are rebuilt on every call.
//
// Listing: a multilevel run lists the cluster codes and the cases of every
// cluster ("MULTI-LEVEL CLUSTER CODES", "SAMPLES IN EACH GROUP"), and at
// print level exactly 1 the multilevel parameter codes.
//
// Failures (patterns := 0, ERRCODE + 1, nothing written, the caller ends the
// run): no cases; a file that cannot be opened
// "(/,/,/,2X,'SCRATCH FILE OPEN ERROR')"; a continuous-value matrix without
// room for NCONT + NCV columns, or more than 200 aligned columns
// "(/,/,2X,'COVARIATE VALUES DO NOT FIT THE DATA AREA')".
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// D1CODE: parameter code of the level-1 variance D1 of a multilevel model
// (code rule of the PATTERN MATRIX); the parameter layout sets it.
inline int32_t D1CODE = 0;

void MLDATA(std::span<const int32_t> INDX, std::span<int32_t> data, std::span<double> cont,
            int32_t& patterns);

// Restores D1CODE.
void reset_mldata_words();

}  // namespace pellam
