// uncmin_kernels.h: the small kernels of the unconstrained minimiser UNCMIN
// (R. B. Schnabel, J. E. Koontz, B. E. Weiss, A modular system of algorithms
// for unconstrained minimization, ACM TOMS 11 (1985) 419-440), the callable
// types through which it reaches the caller's objective and derivatives, and
// the machine epsilon, dot product and norm it uses.
//
// Matrices A are double arrays (NR, N) stored by columns, A(i, j) at
// (j-1)*NR + i; the lower triangle (i >= j) holds a Cholesky factor L or a
// symmetric matrix, the strict upper triangle is left alone by the kernels.
//   FORSLV  solves L x = b          BAKSLV  solves L' x = b
//   LLTSLV  solves L L' x = b       (x may be the vector b in all three)
//   MVMLTL  y = L x    MVMLTU  y = L' x    MVMLTS  y = H x, H symmetric in
//           the lower triangle      SCLMUL  z = s v
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

namespace pellam {

// A non-owning reference to a callable (the objective or a derivative
// routine handed to the minimiser); the callable must outlive the call.
template <class Sig>
class FnRef;
template <class R, class... Args>
class FnRef<R(Args...)> {
 public:
  template <class F,
            class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FnRef> &&
                                     !std::is_function_v<std::remove_reference_t<F>> &&
                                     !std::is_pointer_v<std::decay_t<F>> &&
                                     std::is_invocable_r_v<R, F&, Args...>>>
  FnRef(F&& f)  // NOLINT: implicit on purpose, callers pass lambdas
      : call_([](Target t, Args... a) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(t.obj))(std::forward<Args>(a)...);
        }) {
    t_.obj = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
  }
  FnRef(R (*fp)(Args...))  // NOLINT: a plain routine
      : call_([](Target t, Args... a) -> R { return t.fn(std::forward<Args>(a)...); }) {
    t_.fn = fp;
  }
  R operator()(Args... a) const { return call_(t_, std::forward<Args>(a)...); }

 private:
  union Target {
    void* obj;
    R (*fn)(Args...);
  };
  Target t_{};
  R (*call_)(Target, Args...);
};

// FCN(N, x, f): the objective at x into f.
using UncFcn = FnRef<void(int32_t, std::span<const double>, double&)>;
// D1FCN(N, x, g): the gradient at x into g(1..N); also any vector-valued
// routine that the forward differences differentiate.
using UncGrd = FnRef<void(int32_t, std::span<const double>, std::span<double>)>;
// D2FCN(NR, N, x, h): the Hessian at x into the lower triangle and diagonal
// of h (NR, N).
using UncHes = FnRef<void(int32_t, int32_t, std::span<const double>, std::span<double>)>;

// STOP(ITNCNT, xpls, fpls): the caller's own stop test after an iteration
// that met none of the minimiser's (true ends the run, ITRMCD 6).
using UncStop = FnRef<bool(int32_t, std::span<const double>, double)>;

// 2**-52, found by halving in double precision.
double R8_EPSILON();
double R8VEC_DOT(int32_t N, std::span<const double> a, std::span<const double> b);
double R8VEC_NORM_L2(int32_t N, std::span<const double> a);
void SCLMUL(int32_t N, double s, std::span<const double> v, std::span<double> z);

void FORSLV(int32_t NR, int32_t N, std::span<const double> A, std::span<double> x,
            std::span<const double> b);
void BAKSLV(int32_t NR, int32_t N, std::span<const double> A, std::span<double> x,
            std::span<const double> b);
void LLTSLV(int32_t NR, int32_t N, std::span<const double> A, std::span<double> x,
            std::span<const double> b);
void MVMLTL(int32_t NR, int32_t N, std::span<const double> A, std::span<const double> x,
            std::span<double> y);
void MVMLTU(int32_t NR, int32_t N, std::span<const double> A, std::span<const double> x,
            std::span<double> y);
void MVMLTS(int32_t NR, int32_t N, std::span<const double> A, std::span<const double> x,
            std::span<double> y);

}  // namespace pellam
