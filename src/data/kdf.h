// kdf.h: the ZUV file writers. A caller opens UNIT as a byte stream, calls
// KDFHED (176-byte header), KDFLBL (the 33-byte name records), KDFCAT (the
// section marker), then KDFVAR once per variable in name order with the
// header's case count, and closes the unit. Files are in the version-7
// layout, without label records; descriptors have value width 8 and no
// extra bytes.
//
// TYPE: 1 plot file of item parameters (file kind 0): RUN, ITEMNAME, the
//         factor columns, the intercept columns, the slope columns, GUESSING
//         when asked; 2 latent-density curve file (kind 2): X_AXIS, Y_AXIS,
//         X_NORM, Y_NORM; 3 data subset (kind 2): the variables v whose
//         VARCODE(v) is 1 or more, named by their labels; 4 plot file of the
//         older MML driver (kind 0): ITEMNO, ITEMNAME, ITEMSTAT, LOADING,
//         INTRCPT, LOCATION, SLOPE.
// NAMES: 32-character names one after another (name k at characters
//         32(k-1) .. 32k-1), as the label store holds them.
// IERR: cleared on entry; 1 when the unit is not open for writing or a write
//         failed (the file is then incomplete).
// Records read: FACINF.FACTORS, RUNOPT.MAXCAT, CTLCOM.NVAR, VARCODE,
// TECOPT.MISSVAL.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pellam {

// Header: variable count 2 x FACTORS + MAXCAT + 1 (+1 with GUESSING) for
// type 1 (+ VARIABLES: the further columns a plot file of rating scale or
// nominal items has, see KDFLBL), 4 for type 2, VARIABLES for type 3, 7 for
// type 4; CASES as row and case count.
void KDFHED(int32_t unit, int32_t cases, int32_t& IERR, bool GUESSING, int32_t type,
            int32_t variables);
// One name record per variable, in the order above. A factor, intercept or
// slope column carries its number k in decimal digits (FACTOR1, INTRCPT12).
// A type-1 file's further columns (EXTRA) follow GUESSING.
void KDFLBL(int32_t unit, int32_t& IERR, bool GUESSING, int32_t type, std::span<const char> names,
            std::span<const std::string> extra = {});
// The section marker "$$&&$$&&".
void KDFCAT(int32_t unit, int32_t& IERR);
// One descriptor (text flag and display width 240 for column type 2, else
// 80; missing codes MISSVAL with kind 1) and CASES values of 8 bytes:
//   column type 1: values(i); 2: the first 8 characters of name index(i)
//   (1-based; blanks when outside NAMES); 3: CONSTANT as a real.
// A value row beyond VALUES is written as MISSVAL.
void KDFVAR(int32_t unit, int32_t constant, std::span<const double> values,
            std::span<const char> names, int32_t cases, int32_t column_type,
            std::span<const int32_t> index, int32_t& IERR);

// The names of a type-1 plot file for the current FACTORS and MAXCAT, with
// EXTRA after them.
std::vector<std::string> kdf_plot_names(bool GUESSING, std::span<const std::string> extra = {});

}  // namespace pellam
