// cwald.h: the Wald test for DIF, the drop-direction counterpart of the
// Lagrange-multiplier test (lmcon.h), and its set-up EXTCE. No run calls
// them: the DIF step of a run uses the item DIF table or the LM test.
//
// The parameters are expanded to one block per group: group g's block holds
// NPG(g) parameters and starts after the blocks of the groups before it
// (offset(g) = NPG(1) + ... + NPG(g-1)), so P = NPG(1) + ... + NPG(NGRP)
// parameters in all and no two blocks overlap.
//
// EXTCE(P, X, XG, INN, NPG, LABELS, PLABELS): P (out) the total; XG (P
// words, sized by the caller) the expanded vector: XG(offset(g) + i) = X(i)
// for i = 1..NPG(1) in every group and, where NPG(g-1) < NPG(g), for i =
// NPG(g-1)+1..NPG(g), never past group g's block or X (other entries stay);
// X, the model's vector, is only read and NFRCE is not changed. INN (P+1 words): 20 for every
// expanded parameter, 30 for the criterion row P+1, 50 for the parameters of anchor items (DIFANC
// entry 1 or more). PLABELS (32 characters per expanded parameter, blanked first): for every item
// (the variables whose VARCODE entry is not 0, item k the k-th of them) and group g, each positive
// code c of slots 1..MAXCAT+2+FACTORS of row (g-1)*IVB + k labels position offset(g) + c as
// dif_parameter_label gives it (G2_ITEM3_A1), and each group's positive mean and SD codes c label
// offset(g) + c as G<g>_MEAN and G<g>_S.D.. A position beyond P is not written. The listing gets
// "THE DIF ANCHOR ITEMS ARE:" and one line "(8X,I4,3X,A32)" per anchor item. Arrays too short for P
// leave everything unwritten but P, after a listing line.
//
// CWALD(A, X, XG, INN, LABELS, PLABELS, H, NPG, NFREE, MASK, BL, BU, IOFF,
// G, DX, D, E, W, IY, COV): LMN = the cases of the groups (NCASEG, single
// precision); A (packed, order P+2) is cleared and each group's diagonal
// block receives the leading NPG(g) x NPG(g) block of H, the Hessian of the
// NFREE model parameters X by GIRTNUMHESSIAN (H dense, NFREE x NFREE by
// columns); EXTCE; the title "WALD TEST FOR DIF (TO DROP EQUALITY
// CONSTRAINTS)"; LMNPAR = NFREE, LMNVAR = 0, LMDFB = 0; bounds -1.0E30 and
// 1.0E30, MASK (P words) 2000, IOFF(i) = (i-1)i/2 for i = 1..P+1; STEP with
// process 1, level 0.05, direction -1 (drop), the gradient row G (P words,
// passed as given) in row P+1, criterion at (P+1)(P+2)/2 starting at 0, the
// mask switched off; then LMDFB = LMDFC, the line "<CWALD> INN =" with
// INN(1..NFREE+1), and when nothing was dropped the "NONE OF THE FREE
// PARAMETERS IS DROPPED IN THIS PROCESS." lines; at the end LMNPAR, LMDFB
// and LMDFC are 0. Arrays too short for P (DX, D, E, W: P+2 words) or H too
// short: a listing line and nothing else.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void EXTCE(int32_t& P, std::span<const double> X, std::span<double> XG, std::span<int32_t> INN,
           std::span<const int32_t> NPG, std::span<const char> LABELS, std::span<char> PLABELS);

void CWALD(std::span<double> A, std::span<const double> X, std::span<double> XG,
           std::span<int32_t> INN, std::span<const char> LABELS, std::span<char> PLABELS,
           std::span<double> H, std::span<const int32_t> NPG, int32_t NFREE,
           std::span<int32_t> MASK, std::span<float> BL, std::span<float> BU,
           std::span<int32_t> IOFF, std::span<const double> G, std::span<double> DX,
           std::span<double> D, std::span<double> E, std::span<double> W,
           std::span<const int32_t> IY, std::span<const double> COV);

}  // namespace pellam
