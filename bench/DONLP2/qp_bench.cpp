// qp_bench.cpp: the dual QP solver of the SQP step with N = 100 and 200
// variables and N/2 active inequalities, each violated at the unconstrained
// minimum. BM_QpAddConstraint counts only the additions (J^T n, the primal
// step direction and the update of J and R); "per_add" is their time per
// added constraint and should grow as QPDIM^2. BM_QpSolve is a whole solve.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "DONLP2/o8.h"
#include "DONLP2/o8qpdu.h"

namespace {

using namespace pellam;

// N variables, N/2 active inequalities violated at d = 0, B = I + noise.
void qp_state(int32_t n) {
  reset_donlp2_records();
  const int32_t ng = n / 2;
  O8.N = n;
  O8.NG = ng;
  O8.NRESTR = ng;
  o8_size_tables();
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t j = 1; j <= n; ++j) {
    O8.QNMAT(j, j) = 1.0 + 0.5 * std::fabs(u(gen));
    if (j > 1) O8.QNMAT(j - 1, j) = 0.1 * u(gen);
    O8.GRADF[j] = 0.1 * u(gen);
    O8.X[j] = 100.0;
  }
  O8.NR = ng;
  O8.ACTLIST[0] = ng;
  for (int32_t r = 1; r <= ng; ++r) {
    O8.ACTLIST[r] = r;
    O8.ACTFLAG[r] = 1;
    O8.RESVAL[r] = -1.0;
    O8.RESREF[r] = -1.0;
    O8.GRADRES(r, r) = 1.0;
    for (int32_t i = 1; i <= n; ++i) O8.GRADRES(i, r) += 0.05 * u(gen);
  }
  O8.UPSI = ng;
  O8.TAUQP = 1e4;
  O8.NRESTRQP = ng;
  O8.ITERNO = 1;
}

void BM_QpAddConstraint(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int32_t dim = n + n / 2;
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  qp_state(n);
  std::vector<double> z(static_cast<std::size_t>(dim) + 1);
  double seconds = 0.0;
  int64_t adds = 0;
  for (auto _ : state) {
    o8qp_size(dim, dim);
    O8RINV(MAXN, n, O8.QNMAT, 2800, dim, O8QP.JMAT);
    for (int32_t i = 1; i <= n / 2; ++i) O8QP.JMAT(i, i) = 1.0;
    auto t0 = std::chrono::steady_clock::now();
    for (int32_t k = 1; k <= n / 2; ++k) {
      for (int32_t i = 1; i <= dim; ++i) O8QP.QPNORMAL[i] = u(gen);
      O8ZUP(rt::View1<double>(z.data() + 1, dim));
      O8QP.WSLIST[O8QP.WSLEN + 1] = k;
      O8ADCD();
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    adds += n / 2;
  }
  state.counters["per_add"] = seconds / static_cast<double>(adds);
}
BENCHMARK(BM_QpAddConstraint)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_QpSolve(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    qp_state(n);
    state.ResumeTiming();
    O8QPDU();
    benchmark::DoNotOptimize(O8.D[1]);
  }
  state.counters["wslen"] = O8QP.WSLEN;
}
BENCHMARK(BM_QpSolve)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
