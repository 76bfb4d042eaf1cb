// pmodop.cpp: the MODEL OPTIONS summary and the matrix helpers of its group.
#include "main/pmodop.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "analyses/classmix.h"
#include "data/casewords.h"
#include "estimation/lbfgsb.h"
#include "input/subcon.h"
#include "input/subvar.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

std::string_view analysis_word(int32_t estimate) {
  switch (estimate) {
    case 1:
      return "MML   ";
    case 2:
      return "MCEM  ";
    case 3:
      return "MCMC  ";
    case 4:
      return "MOKKEN";
    default:
      return "      ";
  }
}

// The MML method of NEWTON: the four-letter words of L-BFGS-B and EM, the
// names of the unconstrained minimiser and of sequential quadratic
// programming (methods that estimate nothing have none).
std::string_view method_word(int32_t newton) {
  switch (newton) {
    case 1:
      return "BFGS";
    case 2:
      return "EM  ";
    case 3:
      return "UNCMIN";
    case 7:
      return "SQP ";
    default:
      return "    ";
  }
}

std::string_view convergence_word(int32_t cmethod) {
  switch (cmethod) {
    case 1:
      return "ABS LARGEST PARAMETER CHANGES ";
    case 2:
      return "DIFFERENCES IN -2LOGLIKELIHOOD";
    case 3:
      return "2ND NORMALIZED GRADIENTS      ";
    default:
      return "                              ";
  }
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The convergence rule of the MML estimator that runs. EM compares
// CONVERGENCE with what CMETHOD names; L-BFGS-B, the unconstrained minimiser
// and SQP stop by tests of their own, which the line names, and a
// CONVERGENCE given has no effect on them, which a note says. (Every
// estimator's end point then takes the end-point test.)
void convergence_lines(int u) {
  std::string_view estimator;
  switch (TECOPT.NEWTON) {
    case 1:
      rt::write(u,
                "(4X,'CONVERGENCE METHOD : RELATIVE REDUCTION OF -2LOGLIKELIHOOD (L-BFGS-B),',"
                "' CRITERION =',E10.5)",
                {lbfgsb_relative_criterion()});
      estimator = "L-BFGS-B (OPT=1)";
      break;
    case 3:
      rt::write(u,
                "(4X,'CONVERGENCE METHOD : SCALED GRADIENT OR STEP (UNCMIN), CRITERION =',E10.5)",
                {double(1.0E-7f)});
      estimator = "THE UNCONSTRAINED MINIMISER (OPT=3)";
      break;
    case 7:
      rt::write(u, "(4X,'CONVERGENCE METHOD : THE SOLVER''S OWN TESTS (SQP)')");
      estimator = "SQP (OPT=7)";
      break;
    default:
      rt::write(u, "(4X,'CONVERGENCE METHOD : ',A30,', CRITERION =',E10.5)",
                {trim_blanks(convergence_word(TECOPT.CMETHOD)), TECOPT.CONVCR});
      return;
  }
  if (TECOPT.CONVCR_GIVEN)
    rt::write(u,
              "(' *** NOTE *** CONVERGENCE =',1PE9.2,' HAS NO EFFECT ON ',A,':'/"
              "15X,'IT STOPS BY THE TESTS ABOVE. CONVERGENCE SETS THE CRITERION OF EM (OPT=2).')",
              {TECOPT.CONVCR, estimator});
}

// MCEM and MCMC take only some of the statements an MML fit reads: each
// other statement the model file gives is named with what the estimator
// does instead, so that no setting is dropped without a word.
void monte_carlo_notes(int u, bool optimizer_given) {
  const bool mcmc = RUNOPT.ESTIMATE == 3;
  const std::string_view estimator = mcmc ? "MCMC" : "MCEM";
  const auto note = [&](std::string_view statement, std::string_view instead) {
    rt::write(u, "(' *** NOTE *** ',A,' HAS NO EFFECT ON ',A,':'/15X,A)",
              {statement, estimator, instead});
  };
  if (RUNOPT.LTRAIT >= 1)
    note("MODEL TRAIT=", "IT COMPUTES NO PERSON SCORES (NOR THEIR FIT OR THE ITEM FIT TABLE).");
  if (RUNOPT.ATTACH == 1)
    note("MODEL DS=YES", "IT WRITES NO SCORE FILE (SCORE2KDF.TMP).");
  else if (RUNOPT.PERSONS == 1)
    note("MODEL TO=YES", "IT LISTS NO PERSON SCORES.");
  if (TECOPT.LDMETH >= 1)
    note("TECHNICAL L=", "THE LOCAL DEPENDENCE TABLES FOLLOW AN MML ESTIMATION ONLY.");
  if (optimizer_given)
    note("TECHNICAL OPTIMIZER", mcmc ? "IT DRAWS A MARKOV CHAIN AND OPTIMIZES NOTHING."
                                     : "ITS MAXIMIZATION STEP IS ITS OWN.");
  if (TECOPT.CONVCR_GIVEN)
    note("TECHNICAL CONVERGENCE", mcmc ? "THE CHAIN'S LENGTH IS SET BY BURN."
                                       : "IT STOPS BY ITS OWN SCORE TEST.");
  if (mcmc && TECOPT.ITENOR_GIVEN)
    note("TECHNICAL ITERATIONS", "THE CHAIN'S LENGTH IS SET BY BURN.");
  if (!mcmc && TECOPT.ITRELP != 0) note("BURN", "IT DRAWS NO MARKOV CHAIN.");
  if (!mcmc && RUNOPT.MCSEED != 0) note("MODEL SEED", "ITS DRAWS DO NOT TAKE THE SAMPLER'S SEED.");
  // Start values of CONSTRAINTS (the first such statement named): both
  // start from values of their own.
  const std::vector<int32_t>& starts = SUBCON_SAVED.starts;
  if (!starts.empty() && std::size_t(starts.front()) < SUBCON_SAVED.text.size()) {
    std::string statement = "CONSTRAINTS " + SUBCON_SAVED.text[std::size_t(starts.front())];
    if (starts.size() > 1)
      statement += " AND " + std::to_string(starts.size() - 1) + " MORE START VALUES";
    note(statement, mcmc ? "ITS CHAIN STARTS FROM VALUES OF ITS OWN."
                         : "IT STARTS FROM VALUES OF ITS OWN (LOADINGS 0.5, THRESHOLDS FROM THE "
                           "CATEGORY PROPORTIONS).");
  }
  // Start values of VARIANCES: both refuse a free variance (and a
  // multilevel model), and start a free correlation of the factors at a
  // value of their own (MCEM 0.5, MCMC 0), so a correlation start written
  // otherwise is passed over (the first such statement named).
  if (MLRCOM.MLFLAG != 0) return;
  const double own = mcmc ? 0.0 : 0.5;
  std::vector<std::string> passed;
  for (const auto& [pos, text] : SUBVAR_SAVED.written) {
    int32_t i = 1;
    while (IIHPI(i + 1) < pos) ++i;
    const int32_t k = pos - IIHPI(i);
    if (k == i || i > FACINF.FACTORS || std::size_t(pos) > PATTERN_MATRIX.RPATMX.size()) continue;
    const int32_t u = PATTERN_MATRIX.RPATMX[std::size_t(pos - 1)];
    if (u < 1 || u > PARVAL.NFRCE || u > int32_t(PARVAL.FRCE.size())) continue;
    if (PARVAL.FRCE[std::size_t(u - 1)] != own) passed.push_back(text);
  }
  if (!passed.empty()) {
    std::string statement = "VARIANCES " + passed.front();
    if (passed.size() > 1)
      statement += " AND " + std::to_string(passed.size() - 1) + " MORE START VALUES";
    note(statement, mcmc ? "ITS CHAIN STARTS FROM VALUES OF ITS OWN (CORRELATIONS 0)."
                         : "IT STARTS FROM VALUES OF ITS OWN (CORRELATIONS 0.5).");
  }
}

// The first 8 characters of the label of variable V (1-based).
std::string label8(std::span<const char> LABELS, int32_t v) {
  std::string s(8, ' ');
  if (v < 1) return s;
  const std::size_t at = std::size_t(v - 1) * 32;
  for (std::size_t k = 0; k < 8 && at + k < LABELS.size(); ++k) s[k] = LABELS[at + k];
  return s;
}

// The dimension and family lines of the IRT model the items follow.
void irt_model_lines(int u) {
  if (FACINF.FACTORS > 1)
    rt::write(u, "(4X,'THIS IS A MULTI-DIMENSIONAL MODEL')");
  else
    rt::write(u, "(4X,'THIS IS A UNI-DIMENSIONAL MODEL')");
  switch (RUNOPT.JMODEL) {
    case 1:
      rt::write(u, "(4X,'THIS IS A DICHOTOMOUS IRT MODEL')");
      break;
    case 2:
      rt::write(u, "(4X,'THIS IS A POLYTOMOUS PARTIAL CREDIT MODEL')");
      break;
    case 3:
      rt::write(u, "(4X,'THIS IS A POLYTOMOUS RATING SCALE MODEL')");
      break;
    case 4:
      rt::write(u, "(4X,'THIS IS A POLYTOMOUS GRADED RESPONSE MODEL')");
      break;
    case 5:
      rt::write(u, "(4X,'THIS IS A POLYTOMOUS NOMINAL RESPONSE MODEL')");
      break;
    default:
      break;
  }
}

}  // namespace

void PMODOP() {
  constexpr int u = UNIT_LISTING;
  rt::write(u, "(/)");
  rt::write(u, "(4X,'MODEL OPTIONS')");
  // A latent class analysis fits classes, not a trait: its model line is
  // that of its title. The IRT lines belong to the multiple-group fit of
  // the classes, when one follows.
  const bool classes = RUNOPT.ESTIMATE == 5;
  // MCEM and MCMC compute no person scores; the others only with TRAIT=ML,
  // EAP or MAP: without, TO and DS list and write nothing, and the lines
  // that name the scores are not written.
  const bool monte_carlo = RUNOPT.ESTIMATE == 2 || RUNOPT.ESTIMATE == 3;
  const bool scores = !monte_carlo && RUNOPT.LTRAIT >= 1 && RUNOPT.LTRAIT <= 3;
  // The run's MML fit: its own, or that of the classes as groups. Its
  // method is settled here, so that the method line names it.
  const bool mml = RUNOPT.ESTIMATE == 1 || (classes && RUNOPT.LCTOGROUPS == 1);
  const bool assumed = TECOPT.NEWTON == 0;
  if (assumed) TECOPT.NEWTON = 1;
  if (classes)
    rt::write(u, "(4X,'THIS IS A',I3,'-CLASS LATENT CLASS MODEL')", {RUNOPT.NCLASS});
  else
    irt_model_lines(u);
  if (TECOPT.MISTYP == 1) rt::write(u, "(4X,'ORIGINAL SAMPLE SIZE ',I9)", {NTOTAL});
  int32_t valid = GRPCOM.NCASEG[0];
  if (GRPCOM.NGRP > 0) {
    valid = 0;
    const int32_t n = std::min<int32_t>(GRPCOM.NGRP, int32_t(GRPCOM.NCASEG.size()));
    for (int32_t g = 0; g < n; ++g) valid += GRPCOM.NCASEG[std::size_t(g)];
  }
  rt::write(u, "(4X,'VALID SAMPLE SIZE',4X,I9)", {valid});
  // The analysis and its method; a latent class analysis: its EM, where
  // its classes go, its rule. A run that estimates nothing names none.
  if (RUNOPT.ESTIMATE == 1)
    rt::write(u, "(4X,'ESTIMATION METHOD : ',5X,A8,' WITH ',A)",
              {analysis_word(RUNOPT.ESTIMATE), method_word(TECOPT.NEWTON)});
  else if (classes)
    rt::write(u, "(4X,'ESTIMATION METHOD : ',5X,'LATENT CLASS MODEL BY EM')");
  else if (RUNOPT.ESTIMATE >= 2 && RUNOPT.ESTIMATE <= 4)
    rt::write(u, "(4X,'ESTIMATION METHOD : ',5X,A8)", {analysis_word(RUNOPT.ESTIMATE)});
  if (RUNOPT.ESTIMATE == 3 && TECOPT.ITRELP > 0) {
    // The chain runs the burn-in and as many iterations again, 1000 at
    // most: the estimates rest on those draws alone.
    const int32_t B = TECOPT.ITRELP, kept = std::min(B, 1000);
    rt::write(u, "(4X,'THE CHAIN: ',I0,' BURN-IN ITERATIONS, THEN THE ',I0,' DRAWS KEPT',"
                 "' (AT MOST 1000)')",
              {B, kept});
  }
  else if (RUNOPT.ESTIMATE == 0)
    // Without a word a run that lists the layout and ends would pass for
    // one whose estimates went astray.
    rt::write(u, "(' *** NOTE *** THIS RUN ESTIMATES NO MODEL: ',A)",
              {std::string_view(RUNOPT.MODELPRES == 0
                                    ? "THE MODEL FILE HAS NO MODEL SECTION."
                                    : "THE MODEL SECTION HAS NO ESTIMATE= (ESTIMATE=MML;).")});
  if (MLRCOM.BSP > 0)
    // Each number as wide as it is (KNOTS reaches 50).
    rt::write(u, "(4X,'SPLINE-LINE ESTIMATION WITH DEGREE OF ',I0,' AND ',I0,' KNOTS')",
              {MLRCOM.BSP, MLRCOM.KNOTS});
  if (RUNOPT.PLOTREQ == 1) {
    rt::write(u, "(4X,'A PLOT FILE IS CREATED')");
    rt::write(u, "(4X,'FILE NAME : ',A)", {PLTNAM.trimmed()});
  }
  if (RUNOPT.CORRSE == 1) rt::write(u, "(4X,'HOSHINO CORRECTED STANDARD ERRORS ARE COMPUTED')");
  if (classes) {
    rt::write(u, "(4X,'THE CLASS OF EVERY PATTERN IS LISTED WITH ITS POSTERIORS')");
    if (RUNOPT.ATTACH == 1)
      rt::write(u, "(4X,'THE CLASS OF EVERY CASE IS WRITTEN TO LCCLASS2KDF.TMP',"
                   "' BESIDE THE LISTING')");
  } else if (RUNOPT.PERSONS == 1 && scores) {
    rt::write(u, "(4X,'PERSON''S PARAMETER IS COMPUTED AND INCLUDED IN OUTPUT',' FILE')");
    if (RUNOPT.LTRAIT == 1) {
      rt::write(u, "(4X,'METHOD OF COMPUTING PERSON''S PARAMETER : ML')");
      if (RUNOPT.CURVFIT == 1)
        rt::write(u,
                  "(4X,'CURVE FITTING ALGORITHM IS EMPLOYED TO FILL IN',' MISSING PERSON''S "
                  "PARAMETER')");
    } else if (RUNOPT.LTRAIT == 2) {
      rt::write(u, "(4X,'METHOD OF COMPUTING PERSON''S PARAMETER : EAP')");
    } else if (RUNOPT.LTRAIT == 3) {
      rt::write(u, "(4X,'METHOD OF COMPUTING PERSON''S PARAMETER : MAP')");
    }
  }
  if (RUNOPT.ATTACH == 1 && !classes && scores)
    rt::write(u, "(4X,'PERSON''S PARAMETER IS COMPUTED AND ATTACHED TO DATA',' FILE')");
  rt::write(u, "(4X,'DIAGNOSIS PRINT LEVEL :',3X,I4)", {CTLCOM.print_level});
  if (monte_carlo) monte_carlo_notes(u, !assumed);
  if (RUNOPT.ESTIMATE == 1 && !scores && (RUNOPT.PERSONS == 1 || RUNOPT.ATTACH == 1))
    rt::write(u,
              "(' *** NOTE *** MODEL ',A,' HAS NO EFFECT WITHOUT TRAIT=ML, EAP OR MAP:'/15X,"
              "'NO PERSON SCORES ARE COMPUTED.')",
              {std::string_view(RUNOPT.ATTACH == 1 ? "DS=YES" : "TO=YES")});
  if (classes) {
    const LatentClassLimits limits = latent_class_limits();
    // A limit of more than eight digits is written in full, after a blank.
    if (limits.iterations > 99999999)
      rt::write(u,
                "(4X,'CONVERGENCE METHOD : RELATIVE CHANGE OF THE LOG-LIKELIHOOD, TOL =',1PE10.2,"
                "', AT MOST ',I0,' ITERATIONS')",
                {limits.tolerance, limits.iterations});
    else
      rt::write(u,
                "(4X,'CONVERGENCE METHOD : RELATIVE CHANGE OF THE LOG-LIKELIHOOD, TOL =',1PE10.2,"
                "', AT MOST',I8,' ITERATIONS')",
                {limits.tolerance, limits.iterations});
  }
  // The optimizer's lines belong to an MML fit: MCEM, MCMC, Mokken and a
  // run without estimation have none.
  if (!mml) return;
  if (classes) {
    rt::write(u, "(4X,'THE CLASSES ARE THEN FITTED AS THE GROUPS OF AN MML MODEL:')");
    irt_model_lines(u);
  }
  if (assumed) rt::write(u, "(4X,'NO OPTIMIZATION OPTION IS SPECIFIED, BFGS IS ASSUMED')");
  convergence_lines(u);
}

void PRTMAT(int32_t N, std::span<const char> LABELS, std::span<const int32_t> INDEX,
            std::span<const double> A, std::span<const double> EIG, int32_t KIND) {
  constexpr int u = UNIT_LISTING;
  const auto index = [&](int32_t j) {
    return j >= 1 && std::size_t(j) <= INDEX.size() ? INDEX[std::size_t(j - 1)] : 0;
  };
  if (KIND == 2) {
    rt::write(u, "(//' EIGEN VALUES')");
    for (int32_t i = 1; i <= N && std::size_t(i) <= EIG.size(); ++i)
      rt::write(u, "(F12.4)", {EIG[std::size_t(i - 1)]});
    return;
  }
  rt::write(u, "(//' TETRACHORIC CORRELATIONS')");
  for (int32_t b = 1; b <= N; b += 7) {
    const int32_t last = std::min(b + 6, N);
    std::vector<std::string> heads;
    for (int32_t j = b; j <= last; ++j) heads.push_back(label8(LABELS, index(j)));
    rt::write(u, "(/12X,7(2X,A8))", {std::span<const std::string>(heads)});
    for (int32_t i = b; i <= N; ++i) {
      std::vector<double> row;
      for (int32_t j = b; j <= std::min(i, b + 6); ++j) {
        const std::size_t at = std::size_t(int64_t(i) * (i - 1) / 2 + j - 1);
        row.push_back(at < A.size() ? A[at] : 0.0);
      }
      const std::string lab = label8(LABELS, index(i));
      rt::write(u, "(4X,A8,7(F10.3))", {std::string_view(lab), std::span<const double>(row)});
    }
  }
}

void FFLOAD(std::span<const double> EIG, std::span<double> LOAD, std::span<const double> VEC,
            int32_t P, int32_t Q) {
  double S = 0.0;
  for (int32_t k = Q + 1; k <= P && std::size_t(k) <= EIG.size(); ++k) S += EIG[std::size_t(k - 1)];
  for (int32_t j = 1; j <= Q && std::size_t(j) <= EIG.size(); ++j) {
    const double s = std::sqrt(EIG[std::size_t(j - 1)] - S);
    for (int32_t i = 1; i <= P; ++i) {
      const std::size_t at = std::size_t(j - 1) * std::size_t(P) + std::size_t(i - 1);
      if (at < VEC.size() && at < LOAD.size()) LOAD[at] = VEC[at] * s;
    }
  }
}

void MODCAT(std::span<int32_t> IY, std::span<const int32_t> SHIFT) {
  const int64_t n = DATDES.NNN;
  for (int32_t j = 1; j <= DATDES.IVB && std::size_t(j) <= SHIFT.size(); ++j) {
    const int32_t sh = SHIFT[std::size_t(j - 1)];
    if (sh == 0) continue;
    const bool binary =
        j <= ItemCategoryTable::ITEMS && ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] == 2;
    for (int64_t i = 1; i <= n; ++i) {
      const std::size_t at = std::size_t((j - 1) * n + (i - 1));
      if (at >= IY.size()) return;
      IY[at] -= sh;
      if (binary && IY[at] != 0) IY[at] = 1;
    }
  }
}

}  // namespace pellam
