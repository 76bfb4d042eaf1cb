// irt_test.cpp: whole runs of the run sequencer in this process: the
// replication region, bootstrap draws of whole cases, and the boundary of
// the largest checked layout.
#include "main/irt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "main/records.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// Writes a data file of N cases of five binary items (FORMAT (5F1.0)).
void write_items(const std::string& name, int n) {
  std::ofstream f(name);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < 5; ++j) f << ((i * 7 + j * 3 + i / 5) % 2);
    f << '\n';
  }
}

void write_text(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

std::string read_text(const std::string& name) {
  std::ifstream f(name);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Runs IRT on MODEL with the work array IW (all its words); returns the
// listing. IW keeps the run's segments for the caller to inspect.
std::string run(const std::string& model, std::vector<int32_t>& iw,
                const std::function<void()>& before_close = {}) {
  reset_records();
  EXPECT_EQ(rt::open(UNIT_MODEL, model, rt::Status::Old), 0);
  EXPECT_EQ(rt::open(UNIT_LISTING, "irt_test.out", rt::Status::Replace), 0);
  std::vector<char> cw(200000, '\0');
  IRT(iw, cw, int32_t(iw.size()), 200000);
  if (before_close) before_close();
  rt::close_all();
  return read_text("irt_test.out");
}

// Runs IRT on MODEL with a work array of LEN words; returns the listing.
std::string run(const std::string& model, int32_t len) {
  std::vector<int32_t> iw(std::size_t(len), 0);
  return run(model, iw);
}

const char* kModel =
    "/TITLE\nBinary items\n/SPECIFICATION\n"
    "DATA='irt_items.dat'; VARIABLES=5; CASES=%N%; FORMAT='(5F1.0)';\nUSE=ITEM1-ITEM5;\n"
    "/MODEL\nESTIMATE=MML;\nBI=ITEM1-ITEM5;\n%EXTRA%/END\n";

std::string model_text(int n, const std::string& extra) {
  std::string t = kModel;
  t.replace(t.find("%N%"), 3, std::to_string(n));
  t.replace(t.find("%EXTRA%"), 7, extra);
  return t;
}

// Every replication lays its region out from the same word, and the model
// options are listed once per run.
TEST(IrtTest, ReplicationsReuseTheSameRegion) {
  write_items("irt_items.dat", 40);
  write_text("irt_boot.txt", model_text(40, "/SIMULATION\nTY=BOOTSTRAP; RE=3;\n"));
  const std::string out = run("irt_boot.txt", 1000000);
  EXPECT_EQ(IRTEND.early, 0) << out;
  ASSERT_EQ(IRT_SAVED.region_starts.size(), 3u) << out;
  EXPECT_EQ(IRT_SAVED.region_starts[1], IRT_SAVED.region_starts[0]);
  EXPECT_EQ(IRT_SAVED.region_starts[2], IRT_SAVED.region_starts[0]);
  EXPECT_EQ(SIMOPT.REPNO, 3);
  std::size_t options = 0;
  for (std::size_t p = out.find("MODEL OPTIONS"); p != std::string::npos;
       p = out.find("MODEL OPTIONS", p + 1))
    ++options;
  EXPECT_EQ(options, 1u);
}

// A bootstrap replication draws its cases from the data as read into a
// matrix of its own: after two replications RESP still holds the raw codes
// (1 and 2, which the category coding would have lowered to 0 and 1), and
// every row of the last replication's matrix is a coded row of the data.
TEST(IrtTest, BootstrapKeepsTheDataAsRead) {
  const int n = 40;
  std::vector<std::vector<int32_t>> rows;
  {
    std::ofstream f("irt_codes.dat");
    for (int i = 0; i < n; ++i) {
      std::vector<int32_t> r;
      for (int j = 0; j < 5; ++j) r.push_back(1 + (i * 5 + j * 3 + i / 7) % 2);
      for (int32_t v : r) f << v;
      f << '\n';
      rows.push_back(r);
    }
  }
  write_text("irt_codes.txt",
             "/TITLE\nBootstrap\n/SPECIFICATION\n"
             "DATA='irt_codes.dat'; VARIABLES=5; CASES=40; FORMAT='(5F1.0)';\n"
             "USE=ITEM1-ITEM5;\n/MODEL\nESTIMATE=MML;\nBI=ITEM1-ITEM5;\n"
             "/SIMULATION\nTY=BOOTSTRAP(30); RE=2; SE=777;\n/END\n");
  std::vector<int32_t> iw(1000000, 0);
  const std::string out = run("irt_codes.txt", iw);
  ASSERT_EQ(IRTEND.early, 0) << out;
  ASSERT_EQ(SIMOPT.REPNO, 2);
  EXPECT_NE(out.find(" SIMULATION PROCEED IN REPLICATION     2, SEED IS"), std::string::npos);
  ASSERT_EQ(IRT_SAVED.NCASEU, n);
  const auto word = [&](int64_t first, int64_t ld, int i, int j) {
    return iw[std::size_t(first - 1 + int64_t(j) * ld + i)];
  };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < 5; ++j)
      ASSERT_EQ(word(IRT_SAVED.resp_first, n, i, j), rows[std::size_t(i)][std::size_t(j)])
          << "case " << i + 1 << " item " << j + 1;
  ASSERT_NE(IRT_SAVED.data_first, IRT_SAVED.resp_first);
  for (int i = 0; i < 30; ++i) {
    std::vector<int32_t> drawn;
    for (int j = 0; j < 5; ++j) drawn.push_back(word(IRT_SAVED.data_first, 30, i, j) + 1);
    EXPECT_NE(std::find(rows.begin(), rows.end(), drawn), rows.end()) << "drawn row " << i + 1;
  }
}

template <typename T>
std::vector<T> values(const std::string& record) {
  std::vector<T> v(record.size() / sizeof(T));
  std::memcpy(v.data(), record.data(), v.size() * sizeof(T));
  return v;
}

// A bootstrap of a model with three subject covariates among the items and a
// continuous variable. The parameter layout of replication 1 takes the
// covariates out of the items; replication 2 still draws every column the
// cases were read with (its rows are whole rows of the data as read), and
// every drawn case keeps its own continuous value and covariates in the
// per-case file.
TEST(IrtTest, BootstrapCasesTravelWhole) {
  constexpr int n = 40, rows = 30, read_cols = 8 + 2;
  struct Case {
    std::vector<int32_t> items, covs;
    int32_t cont;
  };
  std::vector<Case> cases;
  {
    std::ofstream f("irt_mix.dat");
    for (int k = 1; k <= n; ++k) {
      Case c;
      for (int j = 0; j < 5; ++j) c.items.push_back((k * 7 + j * 3 + k / 5) % 2);
      c.cont = 100 + k;
      c.covs = {1 + (k * 7) % 3, 1 + (k * 5 / 3) % 4, 1 + (k * 11) % 5};
      for (int32_t v : c.items) f << v;
      f << c.cont;
      for (int32_t v : c.covs) f << v;
      f << '\n';
      cases.push_back(c);
    }
  }
  write_text("irt_mix.txt",
             "/TITLE\nBootstrap with covariates\n/SPECIFICATION\n"
             "DATA='irt_mix.dat'; VARIABLES=9; CASES=40; FORMAT='(5F1.0,F3.0,3F1.0)';\n"
             "USE=ITEM1-ITEM9;\n/MODEL\nESTIMATE=MML; BI=ITEM1-ITEM5,ITEM7-ITEM9; CO=ITEM6;\n"
             "SC=ITEM7,ITEM8,ITEM9;\n/SIMULATION\nTY=BOOTSTRAP(30); RE=2; SE=777;\n/END\n");
  // The per-case file, a scratch file that the run's end removes, read
  // before the units close.
  std::vector<std::string> r;
  const auto keep_records = [&] {
    std::vector<std::byte> rec;
    rt::rewind(UNIT_PATTERN);
    while (rt::read_record(UNIT_PATTERN, rec) == 0)
      r.emplace_back(reinterpret_cast<const char*>(rec.data()), rec.size());
  };
  std::vector<int32_t> iw(1000000, 0);
  const std::string out = run("irt_mix.txt", iw, keep_records);
  ASSERT_EQ(RUNOPT.ERRCODE, 0) << out;
  ASSERT_EQ(SIMOPT.REPNO, 2);
  ASSERT_EQ(DATDES.IVB, 5);  // the covariates left the items in replication 1
  ASSERT_EQ(IRT_SAVED.read_items, 8);
  ASSERT_NE(IRT_SAVED.drawn_first, 0);

  // Replication 2's data matrix: row i is row drawn(i) of the data as read,
  // every column of it (the items were read as 0/1 and keep their codes),
  // but column IVB + 1, where the per-case file's writer leaves the
  // case-to-pattern map once the covariates are taken: row i is pattern i.
  const auto word = [&](int64_t first, int64_t ld, int i, int j) {
    return iw[std::size_t(first - 1 + int64_t(j) * ld + i)];
  };
  std::vector<int32_t> drawn;
  for (int i = 0; i < rows; ++i) {
    const int32_t k = iw[std::size_t(IRT_SAVED.drawn_first - 1 + i)];
    ASSERT_TRUE(k >= 1 && k <= n) << k;
    drawn.push_back(k);
    for (int j = 0; j < read_cols; ++j)
      EXPECT_EQ(word(IRT_SAVED.data_first, rows, i, j),
                j == DATDES.IVB ? i + 1 : word(IRT_SAVED.resp_first, n, k - 1, j))
          << "row " << i + 1 << " column " << j + 1;
  }
  EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));

  // The per-case file of replication 2: the header, 30 response records and
  // 30 real records, each the values of its drawn case.
  ASSERT_EQ(r.size(), std::size_t(1 + 2 * rows));
  for (int i = 0; i < rows; ++i) {
    const Case& c = cases[std::size_t(drawn[std::size_t(i)] - 1)];
    std::vector<int32_t> want = c.items;
    want.push_back(1);
    EXPECT_EQ(values<int32_t>(r[std::size_t(1 + i)]), want) << "row " << i + 1;
    const std::vector<double> real = values<double>(r[std::size_t(1 + rows + i)]);
    ASSERT_EQ(real.size(), 4u);
    EXPECT_EQ(real[0], c.cont) << "row " << i + 1;
    for (std::size_t m = 0; m < 3; ++m) EXPECT_EQ(real[m + 1], c.covs[m]) << "row " << i + 1;
  }
}

// A bootstrap with a subject covariate read before the items and a
// grouping variable. The parameter layout of replication 1 takes the
// covariate out of the items; replication 2 still draws the columns as read
// and must code the same columns and read the groups from the same column
// as replication 1.
TEST(IrtTest, LaterReplicationsCodeTheColumnsAsRead) {
  constexpr int n = 40, rows = 30, group_col = 6 + 2;
  std::vector<int32_t> group(n);
  {
    std::ofstream f("irt_grp.dat");
    for (int k = 1; k <= n; ++k) {
      f << 1 + (k * 7) % 4;  // covariate 1..4
      for (int j = 0; j < 5; ++j) f << 1 + (k * 7 + j * 3 + k / 5) % 2;
      group[std::size_t(k - 1)] = 1 + k % 2;
      f << group[std::size_t(k - 1)] << '\n';
    }
  }
  write_text("irt_grp.txt",
             "/TITLE\nBootstrap with groups\n/SPECIFICATION\n"
             "DATA='irt_grp.dat'; VARIABLES=7; CASES=40; FORMAT='(7F1.0)';\n"
             "USE=ITEM1-ITEM7; GROUP=ITEM7;\n/MODEL\nESTIMATE=MML; BI=ITEM1-ITEM6; SC=ITEM1;\n"
             "/SIMULATION\nTY=BOOTSTRAP(30); RE=2; SE=777;\n/END\n");
  std::vector<int32_t> iw(1000000, 0);
  const std::string out = run("irt_grp.txt", iw);
  ASSERT_EQ(RUNOPT.ERRCODE, 0) << out;
  ASSERT_EQ(SIMOPT.REPNO, 2);

  // The recoding lines of each replication: items 2 to 6 from 1/2 to 0/1,
  // never the covariate's codes.
  const std::size_t second = out.find(" SIMULATION PROCEED IN REPLICATION     2");
  ASSERT_NE(second, std::string::npos) << out;
  const auto recodings = [](std::string_view text) {
    std::string lines;
    for (std::size_t p = text.find("HAVE BEEN CONVERTED"); p != std::string::npos;
         p = text.find("HAVE BEEN CONVERTED", p + 1)) {
      const std::size_t b = text.rfind('\n', p) + 1;
      lines += std::string(text.substr(b, text.find('\n', p) - b)) + "\n";
    }
    return lines;
  };
  std::string want;
  for (int j = 2; j <= 6; ++j)
    want += "  ITEM   " + std::to_string(j) + " ITEM" + std::to_string(j) +
            "      RESPONSE  1 2 HAVE BEEN CONVERTED TO 0 1\n";
  EXPECT_EQ(recodings(std::string_view(out).substr(0, second)), want);
  EXPECT_EQ(recodings(std::string_view(out).substr(second)), want);
  EXPECT_EQ(RUNOPT.MAXCAT, 2);

  // Replication 2's groups come from the group column of its cases.
  EXPECT_EQ(GRPCOM.NGRP, 2);
  EXPECT_EQ(GRPCOM.GCODE[0], 1);
  EXPECT_EQ(GRPCOM.GCODE[1], 2);
  ASSERT_NE(IRT_SAVED.drawn_first, 0);
  for (int i = 0; i < rows; ++i) {
    const int32_t k = iw[std::size_t(IRT_SAVED.drawn_first - 1 + i)];
    ASSERT_TRUE(k >= 1 && k <= n) << k;
    EXPECT_EQ(iw[std::size_t(IRT_SAVED.data_first - 1 + (group_col - 1) * rows + i)],
              group[std::size_t(k - 1)])
        << "row " << i + 1;
  }
  // The parameter layout's tables are back after the coding.
  EXPECT_EQ(DATDES.IVB, 5);
}

// With enough cases the pattern table is the largest layout: the smallest
// work array that runs is its end, and one word less gives the memory
// message with the pattern phase's code, without the error summary. The
// figure it names is what the whole run needs as far as the run can tell
// before its patterns are counted (the estimation's layout with one pattern
// per case): at least that end, and a run given it ends normally.
TEST(IrtTest, LargestLayoutEndsAtLenAndTheNamedFigureCarriesTheRun) {
  const int n = 60000;
  write_items("irt_items.dat", n);
  write_text("irt_big.txt", model_text(n, ""));
  const auto fits = [&](int32_t len) {
    run("irt_big.txt", len);
    return IRTEND.shortfall == 0;
  };
  int32_t lo = 1000000, hi = 4000000;  // lo fails, hi runs
  ASSERT_FALSE(fits(lo));
  ASSERT_TRUE(fits(hi));
  while (hi - lo > 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    (fits(mid) ? hi : lo) = mid;
  }
  const std::string out = run("irt_big.txt", hi - 1);
  std::ostringstream want;
  want << " *** ERROR ***" << std::string(9 - std::to_string(hi - 1).size(), ' ') << hi - 1
       << " INTEGER WORDS OF MEMORY WERE ALLOCATED.";
  const std::size_t at = out.find(want.str());
  ASSERT_NE(at, std::string::npos) << out.substr(out.size() > 600 ? out.size() - 600 : 0);
  std::istringstream rest(out.substr(at + want.str().size()));
  int64_t named = 0;
  std::string words;
  rest >> named >> words;
  EXPECT_EQ(words, "WORDS");
  EXPECT_GE(named, hi);
  // The estimation's layout over the pattern table's: a few words a item.
  EXPECT_LE(named, hi + 1000);
  EXPECT_NE(out.find(" EXIT CODE =    2\n THE WORK ARRAY RAN SHORT IN PHASE  5: DATA AND "
                     "RESPONSE PATTERNS\n"),
            std::string::npos);
  EXPECT_EQ(RUNOPT.ERRCODE, 5);
  EXPECT_EQ(out.find("PROGRAM EXIT"), std::string::npos);
  run("irt_big.txt", hi);
  EXPECT_EQ(IRTEND.early, 0);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  run("irt_big.txt", int32_t(named));
  EXPECT_EQ(IRTEND.early, 0);
}

// The item statistics leave the case count, which the model options list as
// the valid sample size.
TEST(IrtTest, ModelOptionsShowTheValidSampleSize) {
  write_items("irt_items.dat", 40);
  write_text("irt_plain.txt", model_text(40, ""));
  const std::string out = run("irt_plain.txt", 1000000);
  EXPECT_NE(out.find("    VALID SAMPLE SIZE           40\n"), std::string::npos) << out;
  EXPECT_EQ(GRPCOM.NCASEG[0], 40);
}

// A FIML factor analysis fixes the latent variances of its FACTORS
// dimensions at 1; a number of factors whose slopes would not fit a PATTERN
// MATRIX row is a model-file error, and the latent matrix is left alone.
TEST(IrtTest, FimlFactorsFixTheLatentDiagonal) {
  write_items("irt_items.dat", 30);
  const auto fiml = [](int factors) {
    return "/TITLE\nBinary items\n/SPECIFICATION\n"
           "DATA='irt_items.dat'; VARIABLES=5; CASES=30; FORMAT='(5F1.0)';\n"
           "USE=ITEM1-ITEM5;\n/FACTOR\nMATRIX=FIML; FACTORS=" +
           std::to_string(factors) + ";\n/END\n";
  };
  write_text("irt_fiml.txt", fiml(3));
  std::string out = run("irt_fiml.txt", 1000000);
  EXPECT_EQ(RUNOPT.ERRCODE, 0) << out;
  const auto& R = PATTERN_MATRIX.RPATMX;
  EXPECT_EQ(R[0], -1);
  EXPECT_EQ(R[2], -1);
  EXPECT_EQ(R[5], -1);
  EXPECT_EQ(R[1], 0);
  EXPECT_EQ(R[9], 0);  // dimension 4

  write_text("irt_fiml.txt", fiml(27));
  out = run("irt_fiml.txt", 1000000);
  EXPECT_NE(out.find("               FACTORS= 27 IS OUTSIDE 1 TO 26."), std::string::npos)
      << out;
  EXPECT_NE(out.find("PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"), std::string::npos);
  EXPECT_TRUE(std::all_of(R.begin(), R.end(), [](int32_t c) { return c == 0; }));
}

// Once the pattern table is built, the cases as read go back to the system
// as far as nothing after it reads them (they read as 0): all of them after
// a plain MML run; the person scores go case by case through the
// case-to-pattern map, so with TR=EAP that column stays.
TEST(IrtTest, CasesReleasedAsFarAsNothingReadsThemAgain) {
  const int n = 40;
  write_items("irt_items.dat", n);
  const auto resp = [&](const std::string& extra) {
    write_text("irt_release.txt", model_text(n, extra));
    std::vector<int32_t> iw(1000000, 0);
    const std::string out = run("irt_release.txt", iw);
    EXPECT_EQ(IRTEND.early, 0) << out;
    EXPECT_NE(out.find("NUMBER OF PATTERNS"), std::string::npos) << out;
    const auto first = iw.begin() + (IRT_SAVED.resp_first - 1);
    return std::vector<int32_t>(first, first + 7 * n);  // 5 items, map, group
  };
  const std::vector<int32_t> plain = resp("");
  EXPECT_TRUE(std::all_of(plain.begin(), plain.end(), [](int32_t v) { return v == 0; }));
  const std::vector<int32_t> scored = resp("TR=EAP;\n");
  for (int i = 0; i < 7 * n; ++i) {
    if (i / n == 5)
      EXPECT_TRUE(scored[std::size_t(i)] >= 1 && scored[std::size_t(i)] <= 32) << "case " << i % n + 1;
    else
      EXPECT_EQ(scored[std::size_t(i)], 0) << "word " << i;
  }
}

// A work array below 1,000,000 words is refused before anything is read.
TEST(IrtTest, SmallWorkArrayRefused) {
  write_text("irt_small.txt", model_text(10, ""));
  const std::string out = run("irt_small.txt", 999999);
  EXPECT_EQ(out,
            "\n *** ERROR ***   999999 INTEGER WORDS OF MEMORY WERE ALLOCATED.  1000000 WORDS ARE "
            "NEEDED\n EXIT CODE =    2\n THE WORK ARRAY RAN SHORT IN PHASE  0: START OF THE RUN\n"
            " *** ERROR *** LEN=999999 IS TOO SMALL: THIS RUN NEEDS LEN=1000000 OR MORE (WORDS OF "
            "MEMORY).\n");
  EXPECT_EQ(IRTEND.early, 1);
}

}  // namespace
}  // namespace pellam
