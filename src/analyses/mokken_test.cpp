// mokken_test.cpp: Mokken scale analysis against R figures from the
// published definitions (tests/gen/analyses_mokken_ref.R), and the selection
// rules on small fixtures.
#include "analyses/mokken.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "analyses_test_support.h"

namespace pellam {
namespace {

using test::DataSet;

std::size_t pk(int i, int j) {
  if (i < j) std::swap(i, j);
  return std::size_t(i) * std::size_t(i - 1) / 2 + std::size_t(j) - 1;
}

// "set figure i j" -> value.
std::map<std::string, double> mokken_reference() {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/analyses/mokken_ref.txt");
  std::map<std::string, double> m;
  std::string set, name;
  int i = 0, j = 0;
  double v = 0.0;
  while (in >> set >> name >> i >> j >> v)
    m[set + " " + name + " " + std::to_string(i) + " " + std::to_string(j)] = v;
  return m;
}

std::string f83(double v) {
  char b[16];
  std::snprintf(b, sizeof b, "%8.3f", v);
  return b;
}
std::string f123(double v) {
  char b[16];
  std::snprintf(b, sizeof b, "%12.3f", v);
  return b;
}

// The line after the first line equal to HEAD ("" if none).
std::string after(const std::string& text, const std::string& head) {
  std::istringstream s(text);
  std::string l;
  while (std::getline(s, l))
    if (l == head) return std::getline(s, l) ? l : "";
  return "";
}

class MokkenTest : public test::AnalysesTest {
 protected:
  std::vector<double> V, VMAX, HIJ, HI, ZIJ, ZI, MEAN, HNEW;
  std::vector<int32_t> SORTED, ISCALE, ICODE, LIST, NFREE, IY;
  int32_t rows = 0, items = 0;

  // Runs MOKKEN on the loaded data. With a frequency column (JFREQ) the
  // column becomes the case-to-pattern map and IY holds every row as its own
  // pattern with its frequency, as the pattern builder leaves them.
  void run() {
    items = DATDES.IVB;
    rows = DATDES.NNN;
    int32_t npat = 0;
    if (RUNOPT.JFREQ != 0) {
      npat = rows;
      IY.assign(std::size_t(npat) * std::size_t(items + 1), 0);
      for (int32_t n = 0; n < rows; ++n) {
        const std::size_t at = std::size_t(items) * std::size_t(rows) + std::size_t(n);
        IY[std::size_t(items) * std::size_t(npat) + std::size_t(n)] = resp[at];
        resp[at] = n + 1;
      }
    }
    const std::size_t p = std::size_t(items) * std::size_t(items + 1) / 2, I = std::size_t(items);
    for (auto* v : {&V, &VMAX, &HIJ, &ZIJ}) v->assign(p, -1.0);
    for (auto* v : {&HI, &ZI, &MEAN, &HNEW}) v->assign(I, -1.0);
    for (auto* v : {&ISCALE, &ICODE, &LIST, &NFREE}) v->assign(I, -1);
    SORTED.assign(std::size_t(rows) * I, -1);
    MOKKEN(std::span<const char>(labels.data(), labels.size()), resp, rows, items, itemv, IY, npat,
           SORTED, V, VMAX, HIJ, HI, ZIJ, ZI, MEAN, HNEW, ISCALE, ICODE, LIST, NFREE);
  }

  // The selection lines "ITEM <name> H = <value>" in order.
  std::vector<std::pair<std::string, std::string>> selected() const {
    std::vector<std::pair<std::string, std::string>> r;
    std::istringstream s(listing());
    std::string l;
    while (std::getline(s, l))
      if (l.rfind("           ITEM ", 0) == 0) r.emplace_back(l.substr(16, 12), l.substr(32));
    return r;
  }
  static std::string padded(const std::string& n) { return n + std::string(12 - n.size(), ' '); }
};

// Binary items from counts: C rows (1,1), A-C rows (1,0), B-C rows (0,1),
// the rest of N rows (0,0).
DataSet pair_set(int n, int a, int b, int c) {
  DataSet d;
  d.ncat = {2, 2};
  for (int i = 0; i < n; ++i) {
    const int x = i < c ? 1 : i < a ? 1 : 0;
    const int y = i < c ? 1 : (i >= a && i < a + b - c) ? 1 : 0;
    d.rows.push_back({x, y});
  }
  return d;
}

TEST_F(MokkenTest, ReferenceSets) {
  const auto ref = mokken_reference();
  struct Case {
    const char* set;
    const char* file;
    std::vector<int32_t> ncat;
    int left_out;
    int scales;
  };
  const Case cases[] = {{"binary", "mokken_binary.dat", std::vector<int32_t>(8, 2), 3, 1},
                        {"graded", "mokken_graded.dat", std::vector<int32_t>(12, 4), 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    rt::close(UNIT_LISTING, false);
    rt::open_memory(UNIT_LISTING);
    load({test::read_table(c.file), c.ncat, false});
    run();
    const std::string set = c.set;
    auto want = [&](const std::string& name, int i, int j) {
      const auto it =
          ref.find(set + " " + name + " " + std::to_string(i) + " " + std::to_string(j));
      EXPECT_NE(it, ref.end()) << name << " " << i << " " << j;
      return it == ref.end() ? 0.0 : it->second;
    };
    auto near = [](double got, double w, double tol) {
      EXPECT_NEAR(got, w, tol * std::max(1.0, std::fabs(w)));
    };
    for (int i = 1; i <= items; ++i) {
      near(MEAN[std::size_t(i - 1)], want("MEAN", i, 0), 1e-9);
      near(HI[std::size_t(i - 1)], want("HI", i, 0), 1e-9);
      near(ZI[std::size_t(i - 1)], want("ZI", i, 0), 1e-9);
      for (int j = 1; j <= i; ++j) {
        near(V[pk(i, j)], want("V", i, j), 1e-9);
        near(VMAX[pk(i, j)], want("VMAX", i, j), 1e-9);
        near(HIJ[pk(i, j)], want("HIJ", i, j), 1e-9);
        if (i != j) near(ZIJ[pk(i, j)], want("ZIJ", i, j), 1e-9);
      }
    }
    const std::string out = listing();
    EXPECT_EQ(after(out, " H"), f123(want("H", 0, 0)));
    EXPECT_EQ(after(out, " Z"), f123(double(float(want("Z", 0, 0)))));
    if (c.left_out > 0) {
      EXPECT_TRUE(has_line(out, " *** NOTE ***       " + std::to_string(c.left_out) +
                                    " CASES WITH AN OMITTED OR MISSING RESPONSE (A CODE OUTSIDE "
                                    "THE ITEM CODES) ARE LEFT OUT:"));
      EXPECT_TRUE(has_line(out, rt::format("(14X,'THE SCALING TAKES THE',I8,' COMPLETE CASES.')",
                                           {int32_t(rows - c.left_out)})));
    }
    EXPECT_TRUE(has_line(out, " ZC            2.000"));
    EXPECT_TRUE(has_line(out, " LOWBND        0.300"));

    // The selection: the same items in the same order with their values; the
    // scale values through NEWH to the single-precision sums' accuracy.
    const auto sel = selected();
    std::size_t line = 0;
    std::vector<int32_t> scale_of(std::size_t(items), 0);
    for (int s = 1; s <= c.scales; ++s) {
      EXPECT_TRUE(has_line(out, " SCALE   " + std::to_string(s)));
      std::vector<int32_t> codes(std::size_t(items), 0);
      for (int32_t j = 0; j < items; ++j) codes[std::size_t(j)] = scale_of[std::size_t(j)] ? -1 : 0;
      for (int k = 1; ref.count(set + " SEL " + std::to_string(s) + " " + std::to_string(k)); ++k) {
        const int item = int(want("SEL", s, k));
        const double h = want("SELH", s, k);
        ASSERT_LT(line, sel.size());
        EXPECT_EQ(sel[line].first, padded("ITEM" + std::to_string(item)));
        EXPECT_EQ(sel[line].second, f83(double(float(h))));
        ++line;
        EXPECT_EQ(ISCALE[std::size_t(item - 1)], s);
        if (k >= 3) {
          double got = 0.0;
          const double r = std::sqrt(double(rows - c.left_out - 1));
          NEWH(item, V, VMAX, got, codes, MOKKEN_LOWBND, MOKKEN_ZC, s, r);
          EXPECT_NEAR(got, h, 1e-6);
        }
        codes[std::size_t(item - 1)] = 1;
        scale_of[std::size_t(item - 1)] = s;
      }
    }
    EXPECT_EQ(line, sel.size());
    EXPECT_EQ(out.find("LESS THAN TWO ITEMS"), std::string::npos);
    EXPECT_EQ(out.find("SCALE   " + std::to_string(c.scales + 1)), std::string::npos);
  }
}

// A frequency column gives the figures of its rows repeated, and the listing
// from the coefficients on is the same.
TEST_F(MokkenTest, FrequencyWeightsRows) {
  const auto full = test::read_table("mokken_binary.dat");
  load({full, std::vector<int32_t>(8, 2), false});
  run();
  const auto V1 = V, VMAX1 = VMAX, HI1 = HI, ZI1 = ZI;
  const std::string out1 = listing();

  std::map<std::vector<int32_t>, int32_t> count;
  for (const auto& r : full) count[r] += 1;
  DataSet d{{}, std::vector<int32_t>(8, 2), true};
  for (const auto& [r, f] : count) {
    d.rows.push_back(r);
    d.rows.back().push_back(f);
  }
  d.rows.push_back(std::vector<int32_t>(8, 1));
  d.rows.back().push_back(0);  // a zero frequency adds nothing
  rt::close(UNIT_LISTING, false);
  rt::open_memory(UNIT_LISTING);
  load(d);
  run();
  for (std::size_t k = 0; k < V.size(); ++k) {
    EXPECT_NEAR(V[k], V1[k], 1e-13);
    EXPECT_NEAR(VMAX[k], VMAX1[k], 1e-13);
  }
  for (std::size_t k = 0; k < HI.size(); ++k) {
    EXPECT_NEAR(HI[k], HI1[k], 1e-13);
    EXPECT_NEAR(ZI[k], ZI1[k], 1e-11);
  }
  const std::string out2 = listing();
  EXPECT_EQ(out2.substr(out2.find("\n HI\n")), out1.substr(out1.find("\n HI\n")));
}

TEST_F(MokkenTest, PairBounds) {
  struct Case {
    const char* what;
    DataSet d;
    bool qualifies;
  };
  const Case cases[] = {
      // H_12 exactly 0.3 (Z 2.52) stays below the single-precision bound.
      {"H exactly 0.3", pair_set(128, 32, 48, 18), false},
      // Z_12 exactly 2.0 (H 1) qualifies.
      {"Z exactly 2", pair_set(50, 1, 10, 1), true},
      {"Z just below 2", pair_set(49, 1, 10, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rt::close(UNIT_LISTING, false);
    rt::open_memory(UNIT_LISTING);
    load(c.d);
    run();
    const std::string out = listing();
    if (std::string(c.what) == "H exactly 0.3") {
      EXPECT_EQ(HIJ[pk(2, 1)], 0.3);
    }
    if (std::string(c.what) == "Z exactly 2") {
      EXPECT_EQ(ZIJ[pk(2, 1)], 2.0);
    }
    EXPECT_EQ(out.find("LESS THAN TWO ITEMS TO BE SELECTED") == std::string::npos, c.qualifies);
    EXPECT_EQ(selected().size(), c.qualifies ? 2u : 0u);
    EXPECT_EQ(out.find("SCALE   2"), std::string::npos);
  }
}

// Ties: of equal pairs the later of the scan (so the larger item first), of
// equal candidates the earlier. A third unrelated item ends scale 2 with the
// end-of-selection line.
TEST_F(MokkenTest, TiesAndEndOfSelection) {
  DataSet d{{}, {2, 2, 2, 2}, false};
  for (int n = 0; n < 40; ++n) {
    const int x = n % 3 == 0 ? 1 : 0;
    d.rows.push_back({x, x, x, x});
  }
  load(d);
  run();
  const auto sel = selected();
  ASSERT_EQ(sel.size(), 4u);
  EXPECT_EQ(sel[0].first, padded("ITEM4"));
  EXPECT_EQ(sel[1].first, padded("ITEM3"));
  EXPECT_EQ(sel[2].first, padded("ITEM1"));
  EXPECT_EQ(sel[3].first, padded("ITEM2"));
  EXPECT_EQ(listing().find("LESS THAN TWO"), std::string::npos);

  rt::close(UNIT_LISTING, false);
  rt::open_memory(UNIT_LISTING);
  DataSet e = pair_set(60, 30, 30, 25);
  e.ncat.push_back(2);
  for (std::size_t n = 0; n < e.rows.size(); ++n) e.rows[n].push_back(int(n % 2));
  load(e);
  run();
  const std::string out = listing();
  EXPECT_EQ(selected().size(), 2u);
  EXPECT_EQ(ISCALE, (std::vector<int32_t>{1, 1, 0}));
  EXPECT_NE(out.find(" SCALE   2\n\nLESS THAN TWO ITEMS TO BE SELECTED\n"), std::string::npos);
}

// An item without variance has no HI or ZI (listed NA), stays out of H, Z
// and the selection, and is named in a note; one item, or only constant
// items, have no H or Z either (NA).
TEST_F(MokkenTest, ItemsWithoutVariance) {
  DataSet d = pair_set(60, 30, 30, 25);
  d.ncat.push_back(3);
  for (auto& r : d.rows) r.push_back(2);
  load(d);
  run();
  const std::string out = listing();
  EXPECT_TRUE(has_line(out, " *** NOTE *** ITEM ITEM3        HAS NO VARIANCE AND IS LEFT OUT"));
  EXPECT_EQ(after(out, " HI").substr(18), "       NA");
  EXPECT_EQ(after(out, " ZI").substr(18), "       NA");
  EXPECT_EQ(after(out, " H"), f123(HIJ[pk(2, 1)]));
  EXPECT_EQ(ISCALE, (std::vector<int32_t>{1, 1, 0}));
  EXPECT_EQ(out.find("LESS THAN TWO"), std::string::npos);
  EXPECT_EQ(out.find("SCALE   2"), std::string::npos);
  for (double v : {HI[0], ZI[0], ZIJ[pk(2, 1)]}) EXPECT_TRUE(std::isfinite(v));

  for (const DataSet& s :
       {DataSet{{{1}, {0}, {1}}, {2}, false}, DataSet{{{1, 3}, {1, 3}}, {2, 4}, false}}) {
    rt::close(UNIT_LISTING, false);
    rt::open_memory(UNIT_LISTING);
    load(s);
    run();
    const std::string o = listing();
    EXPECT_NE(o.find("\n H\n          NA\n"), std::string::npos) << o;
    EXPECT_NE(o.find("\n Z\n          NA\n"), std::string::npos) << o;
    EXPECT_EQ(o.find("0.000"), std::string::npos) << o;
    EXPECT_NE(o.find(" SCALE   1\n\nLESS THAN TWO ITEMS TO BE SELECTED\n"), std::string::npos);
    for (double v : HI) EXPECT_TRUE(std::isfinite(v));
  }
}

// A candidate whose own coefficient in the enlarged scale is below the bound
// gets -98 whatever the scale's coefficient; a low z value gives -97, and
// -98 wins when both fail.
TEST_F(MokkenTest, NewhCandidateRules) {
  // Items 1, 2 in the scale, strongly related; candidate 3 weakly.
  std::vector<double> V(6), VM(6);
  auto put = [&](int i, int j, double v, double vm) {
    V[pk(i, j)] = v;
    VM[pk(i, j)] = vm;
  };
  put(1, 1, 0.25, 0.25);
  put(2, 2, 0.25, 0.25);
  put(3, 3, 0.25, 0.25);
  put(2, 1, 0.24, 0.25);
  put(3, 1, 0.05, 0.25);
  put(3, 2, 0.05, 0.25);
  const std::vector<int32_t> codes{1, 1, 0};
  double h = 0.0;
  // Scale H = 2(0.24 + 0.05 + 0.05) / 2(0.75) = 0.4533, candidate H 0.2.
  NEWH(3, V, VM, h, codes, MOKKEN_LOWBND, MOKKEN_ZC, 1, 30.0);
  EXPECT_EQ(h, -98.0);
  put(3, 1, 0.2, 0.25);
  put(3, 2, 0.2, 0.25);
  NEWH(3, V, VM, h, codes, MOKKEN_LOWBND, MOKKEN_ZC, 1, 30.0);
  EXPECT_NEAR(h, (0.24 + 0.2 + 0.2) / 0.75, 1e-6);
  NEWH(3, V, VM, h, codes, MOKKEN_LOWBND, MOKKEN_ZC, 1, 1.0);  // Z = 0.4/sqrt(0.125) < 2
  EXPECT_EQ(h, -97.0);
  put(3, 1, 0.01, 0.25);
  put(3, 2, 0.01, 0.25);
  NEWH(3, V, VM, h, codes, MOKKEN_LOWBND, MOKKEN_ZC, 1, 1.0);
  EXPECT_EQ(h, -98.0);
}

// The sorted copy holds each item's kept responses in ascending order.
TEST_F(MokkenTest, SortedCopy) {
  load({{{3, 1}, {1, 9}, {2, 2}, {1, 1}}, {3, 3}, false});
  run();
  EXPECT_EQ(std::vector<int32_t>(SORTED.begin(), SORTED.begin() + 3),
            (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(std::vector<int32_t>(SORTED.begin() + 4, SORTED.begin() + 7),
            (std::vector<int32_t>{1, 1, 2}));
}

}  // namespace
}  // namespace pellam
