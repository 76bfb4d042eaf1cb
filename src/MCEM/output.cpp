// output.cpp: the results text file of the Monte Carlo EM module.
#include "core/output_files.h"
#include "MCEM/output.h"

#include <string>
#include <vector>

#include "output/outfile.h"
#include "runtime/rt.h"

namespace pellam {

// Writes a fixed heading of settings and then the matrix X, one row at a time, to the named file.
// Control leaves early if the file can't be opened; otherwise close_output finishes the unit after
// the last row.
void OUTPUT(std::span<const double> X, int32_t ROWS, int32_t COLS, std::string_view NAME,
            int32_t NUMDRA, int32_t INDRA, int32_t INNER, int32_t ITMAX, double LOGLIK) {
  constexpr int32_t unit = 99;
  std::string name(NAME);  // a fixed-length text: its trailing blanks go
  // For an all-blank name the search returns npos, and adding 1 wraps it to 0, so the whole name
  // is erased.
  name.erase(name.find_last_not_of(' ') + 1);
  if (rt::open_replacing(unit, name) != 0) {
    rt::write_list(rt::CONSOLE, {"Error opening file"});
    return;
  }
  rt::write(unit, "(A)", {"Results for full information binary factor analysis"});
  rt::write(unit, "(A)", {""});
  rt::write(unit, "(A,I8)", {"initial number of random numbers:", NUMDRA});
  rt::write(unit, "(A,I8)", {"number of random number increased after each iteration:", INDRA});
  rt::write(unit, "(A,I8)", {"Inner iterations:", INNER});
  rt::write(unit, "(A,I8)", {"Maximum number of iterations:", ITMAX});
  rt::write(unit, "(A,F16.6)",
            {"Observed data log likelihood evaluated with initial values:", LOGLIK});
  rt::write(unit, "(A)", {""});
  rt::write(unit, "(A)", {"This is line 11 ----------------------Data Start at line 13 "});
  rt::write(unit, "(A)", {""});
  // A negative COLS would become a huge size when converted, so it counts as 0.
  std::vector<double> row(std::size_t(COLS > 0 ? COLS : 0));
  for (int32_t i = 0; i < ROWS; ++i) {
    for (int32_t j = 0; j < COLS; ++j)
      row[std::size_t(j)] = X[std::size_t(j) * std::size_t(ROWS) + std::size_t(i)];
    // The format holds 24 values, so a row of 30 continues on a second line with 6.
    rt::write(unit, "(24F20.4)", {std::span<const double>(row)});
  }
  close_output(unit, name, true);
}

}  // namespace pellam
