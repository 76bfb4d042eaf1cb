// submod.h: the MODEL section parser, run in the second pass once for each
// group with a MODEL section.
//
// Statements are dispatched by their first two letters in the table
//   WE BU DE NP ES TR PA PL HO DS SC TO TF FA RO IC SE GC BS KN BI GP RS GR NR
//   MO CO TH LC CL PF
// (KDF.. is DS); a statement without keyword beginning with "B" is a level-2
// equation of a multilevel model (mleqn.h), any other an item list
// (patfil.h). It fills RUNOPT (ESTIMATE, LTRAIT, PLOTREQ, JNPARA, CORRSE,
// ATTACH, JMODEL, PERSONS, CURVFIT, NCLASS, LCTOGROUPS, THRANGE, MCSEED,
// NIRTS), FACINF (FACTORS, ROTATION), TECOPT (ITRELP, MISCHAR), PARVAL
// (DSCALE, PLTNAM), the item category table, COVCOM, MLRCOM, FILENM(196),
// VARCODE and DATDES.IVB, and the PATTERN MATRIX codes of the items.
//
// After the last statement: the item list is compacted, the items get their
// codes (10 + JNPARA for dichotomous items, 6 in a Mokken run, the
// exploratory slopes), group covariates are checked, the slopes of several
// factors are laid out and the multilevel rows stored.
//
// Errors: SUBERR code 1 for a keyword without "="; GETVAL's own reports;
// FACTORS and BURN are read by read_factors and read_burn_in (counts.h);
// KN above 50, a BS degree other than 0, 2 or 3 and lists longer than their
// room (7 item covariates, 10 subject and 10 group covariates) are counted
// errors (ERRCODE + 1) with a listing line. Immediate stops (status 1): a label naming no variable,
// group covariates that clash with other covariates or with packed data.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// Locals of SUBMOD kept from one call to the next.
struct SubmodSaved {
  int32_t JTYPE = 0;  // slot selector of the last item list read in the run; 0 none yet
  int32_t NERR = 0;   // errors reported through SUBERR in this run
};
inline SubmodSaved SUBMOD_SAVED;
void reset_submod_saved();

// NSTMT statements with lengths LENS, back to back in TEXT; LAB the variable
// labels (32 characters each, entry j for variable j = 1..NVAR).
void SUBMOD(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT,
            std::span<const char> LAB);

}  // namespace pellam
