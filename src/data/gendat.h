// gendat.h: generated data of a simulation study (SIMULATION TYPE=GENERATE).
//
// GENDAT fills the data matrix (leading dimension DATDES.NNN as it stands on
// entry; columns 1..IVB) with one replication's responses drawn from the
// generating model of the SIMULATION section: per case a latent-trait vector
// of FACTORS values (independent standard normals from RANDN, or, when
// VARFORM is not 0 and the generating correlation matrix was given, a
// correlated vector from the numerical library's SETGMN/GENMN), then per
// item one uniform from FMRG and the response of the item's family:
//   1 (and every code above 10) dichotomous, 0 or 1:
//        P = c + (1 - c) e/(e + 1), e = exp(z - b_1), response 1 when u >= 1 - P
//   2 partial credit, 3 rating scale, 4 graded response, 5 nominal:
//        the first category r (1..K) whose cumulative probability reaches u
// with z = the slopes times the traits. Settings read: SIMPAR (JSCAT = CA,
// the category count of every polytomous item; MODELI the family; TPATMX the
// parameters in PATTERN MATRIX slot order with MAXCAT = CA; TRUECOR),
// FACINF (FACTORS, VARFORM), DATDES (IVB, NNN), NTOTAL, SIMOPT.SAVEDATA.
//
//   first     true on the first call of the run: seeds FMRG from SEED and
//             becomes false; later calls continue the stream and take NNN
//             from NTOTAL
//   missflag  0, or 1 when an item misses one of its categories (window
//             line "Warning: Item <j> has missing categories!")
//
// Window: "Simulating Data" on every call. With SAVEDATA 1 every case is
// written to unit 20 as one "(200I2)" record.
//
// Refused, with nothing generated and the generator untouched: CA below 2
// ("Categories Initialize Error!"), and, each with a listing error counted in
// ERRCODE, a family code of 0 or below or 6 to 10, more than 200 items, a
// correlation matrix of more dimensions than the table holds, or a data
// matrix smaller than its rows and items. A correlation matrix that is not
// positive definite stops the run in SETGMN.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void GENDAT(bool& first, double& seed, std::span<int32_t> data, int32_t& missflag);

// The largest magnitude of a generating intercept or slope: beyond it every
// response of the item is the same for any trait a replication draws.
inline constexpr double TRUE_VALUE_LIMIT = 100.0;

// Checks the generating table before anything is generated: CATEGORIES (CA,
// at least 2), DIMENSIONS (DI, at least the model's FACTORS) and a TRUE row
// with a model word for every item 1..IVB; in every row the lower
// asymptote (column 1) from 0 to below 1, the CA-1 intercepts and the DI
// slopes finite numbers from -TRUE_VALUE_LIMIT to TRUE_VALUE_LIMIT. Each
// failure is a listing and window line naming the item and the value (a
// value no double holds is shown as such)
//   " *** ERROR *** TYPE=GENERATE NEEDS CATEGORIES (CA=2 OR MORE),
//     DIMENSIONS (DI=) AND A TRUE TABLE (TR=)."   (one of them missing;
//     the rows are then not looked at)
//   " *** ERROR *** THE TRUE TABLE HAS SLOPES FOR  d DIMENSIONS, THE MODEL  m."
//   " *** ERROR *** TRUE TABLE, ITEM    j: NO MODEL WORD."
//   " *** ERROR *** TRUE TABLE, ITEM    j: <what> <value> IS OUTSIDE <range>."
// (the first ten, then one line that further values are not listed), and
// ERRCODE is raised by 1. True when the table can generate data.
bool generating_table_usable();

}  // namespace pellam
