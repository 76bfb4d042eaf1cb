// irt_psqp.h: IRT_PSQP, MML estimation by sequential quadratic programming
// (PSQPN, optim/psqp.h) over all free parameters at once, on the model
// parameter vector itself.
//
// IRT_PSQP(X, FVAL, NITER, IY, COV):
//   problem  NF = NFRCE variables; bounds on the free lower asymptotes
//            (slot 1) of every group's item rows, kind 3 in [0, 0.99] (the
//            range of every estimator, end_point/bounds.h), each code
//            once; the
//            free group SDs at least 0.01; latent correlations in
//            [-0.99, 0.99]; graded thresholds ordered: a free threshold after
//            a fixed one at least 0.01 above it, two free neighbours u, v by
//            the linear constraint X(v) - X(u) >= 0.01 (CON, DCON);
//   start    that of L-BFGS-B in the model form (optimizer_space, lbfgsb.h):
//            FRCE with STATPRES = 1, else 0.2 with graded thresholds 0.2
//            apart, the means and SDs of groups 2.. at 0 and 1;
//   solver   IPAR(1) = ITENOR, IPAR(6) = 1, RPAR(1) = 4 (the longest
//            step: in the flat region where the floor holds the extreme
//            categories a longer one carries the thresholds away), all other
//            IPAR and RPAR 0 (the solver's defaults), IPRNT -2 (its lines go
//            to the window); ITENOR 0 (ITER=0) asks for no iteration, which
//            the solver would take for its default limit: the solver is not
//            called, F is OBJ at the start and the end is the limit's
//            (ITERM 11, no iterations, one evaluation); where the data
//            hold items answered in one category (one_category_parameters,
//            end_point/verdict.h) the solver's stop test STOP ends the run (ITERM
//            13) once only their parameters still move: an iteration that
//            lowered -2 log L by less than SETTLED_GAIN, with every other
//            entry's gradient (less what a bound holds) within half the
//            end-point verdict's tolerance, GRADIENT_TOLERANCE sqrt(cases);
//   result   X the solver's last accepted point, FVAL(1) = F there, FVAL(2)
//            = 2F, NITER the solver's iteration count; the window line
//            "(' NITER =',I5,3X,' NFVAL =',I5,3X,' NSUCC =',I5)" with the
//            solver's iterations and objective evaluations and 1 when it
//            stopped regularly (0 < ITERM < 9), else 0. SOLVER_END
//            (model_records.h) is converged for ITERM 1, 2 and 4 only,
//            else it carries the solver's reason, with no_descent for a
//            restart after a failed line search (ITERM -6 to -10), which
//            the driver's test of the end point may still accept.
// The problem routines OBJ and DOBJ take the run's IY and COV besides the
// solver's arguments; IRT_PSQP binds them for the duration of the solve.
//   OBJ   FACTORS = 1, NCOVT = 0 and one group: GIRTFCN1; VARFORM = 0:
//         GIRTFCN; else GIRTFCNC.   DOBJ: GIRTGDN1, GIRTGDN, GIRTGDNC alike;
//         with several groups the entries of the means and SDs of groups
//         2.. are central differences of GIRTFCN (step FDSTEP), which
//         GIRTGDN leaves alone. (The one-group form would take every row
//         as a first-group row on the standard grid.)
//   CON, DCON: nothing (the threshold constraints are bound in IRT_PSQP).
//   FUN, DFUN: N2 := N1, V2 := V1 (partial functions of sum-of-squares
//         problems, which no estimation poses).
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void IRT_PSQP(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
              std::span<const int32_t> IY, std::span<const double> COV);

void OBJ(int32_t NF, std::span<const double> X, double& FF, std::span<const int32_t> IY,
         std::span<const double> COV);
void DOBJ(int32_t NF, std::span<const double> X, std::span<double> GF, std::span<const int32_t> IY,
          std::span<const double> COV);
void CON(int32_t KC, std::span<const double> X, double& FC);
void DCON(int32_t KC, std::span<const double> X, std::span<double> GC);
void FUN(int32_t N1, int32_t& N2, double V1, double& V2);
void DFUN(int32_t N1, int32_t& N2, double V1, double& V2);

}  // namespace pellam
