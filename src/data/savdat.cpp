// savdat.cpp: the subset data writer.
#include "data/savdat.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "data/kdf.h"
#include "data/zuvfile.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Position (1-based) of the first of the N labels equal to NAME, compared as
// 32-character texts; 0 when none is, or NAME is empty or longer than 32.
int32_t find_label(std::span<const char> labels, int32_t n, std::string_view name) {
  // An empty name must stop here: once trimmed it would equal a blank label and select that
  // variable.
  if (name.empty() || name.size() > 32) return 0;
  for (int32_t v = 1; v <= n; ++v) {
    // The label text may hold fewer than N labels; the search ends at the last whole one instead
    // of reading past it.
    if (std::size_t(v) * 32 > labels.size()) break;
    const std::string_view label(labels.data() + std::size_t(v - 1) * 32, 32);
    // Trailing blanks do not count on either side, so "V1" matches its blank-padded label. With
    // duplicate labels the lowest position wins.
    if (trim_right(label) == trim_right(name)) return v;
  }
  return 0;
}

void stop_after(std::string_view lines_fmt) {
  rt::write(UNIT_LISTING, lines_fmt);
  rt::write(UNIT_LISTING, "(4X,'PROGRAM STOPPED')");
  rt::stop(1, rt::format(lines_fmt));
}

}  // namespace

// Control runs straight through: reread the data, mark the selection, decide which cases stay,
// then write. Except for the text type, every path ends in rt::stop, with status 1 for success as
// well as failure, so callers cannot use the status to tell them apart.
void SAVDAT(std::span<double> data, std::span<double> row, std::span<const char> labels) {
  const int32_t nnn = std::max(DATDES.NNN, 0);
  // Capped at the size of VARCODE because the marking step below fills and indexes that array up
  // to nvar.
  const int32_t nvar = std::clamp(CTLCOM.NVAR, 0, int32_t(VARCODE.VARCODE.size()));
  // The product is formed in size_t, since cases times variables can exceed 32 bits.
  if (data.size() < std::size_t(nnn) * std::size_t(nvar) || row.size() < std::size_t(nvar))
    stop_after("(/' *** ERROR *** THE DATA SUBSET DOES NOT FIT ITS WORK SPACE.')");
  // With 3 cases, case 2 of variable 3 is at 2 * 3 + 1 = 7.
  auto cell = [&](int32_t i, int32_t v) -> double& {  // case i, variable v, 1-based
    return data[std::size_t(v - 1) * std::size_t(nnn) + std::size_t(i - 1)];
  };

  // 1. The selection text ends with ";".
  const int32_t len = std::clamp(SAVOPT.FSCORE, 0, int32_t(SAVESEL.size()));
  // The parser works on this copy, which gets its ";" even when SAVESEL is full and has no room
  // for one.
  std::string selection(SAVESEL.view().substr(0, std::size_t(len)));
  selection.push_back(';');
  if (len < int32_t(SAVESEL.size())) SAVESEL[std::size_t(len)] = ';';
  SAVOPT.FSCORE = len + 1;
  if (CTLCOM.print_level == 1) {
    rt::write(UNIT_LISTING, "(' <SAVDAT> CASES=',I9,'  VARIABLES=',I6)", {nnn, nvar});
    rt::write(UNIT_LISTING, "(' <SAVDAT> SELECTION: ',A)", {std::string_view(selection)});
  }

  // 2. All cases again from the data unit.
  std::fill(data.begin(), data.begin() + std::size_t(nnn) * std::size_t(nvar), TECOPT.MISSVAL);
  rt::rewind(DATDES.DATUNIT);
  if (CTLCOM.DATAFH == 1) {
    std::vector<std::byte> rec;
    for (int32_t i = 1; i <= nnn; ++i) {
      if (rt::read_record(DATDES.DATUNIT, rec) != 0) break;
      // A short record fills only the variables it holds: 20 bytes give 2 reals, and the 4 bytes
      // left over are ignored.
      const int32_t got = std::min<int32_t>(nvar, int32_t(rec.size() / 8));
      for (int32_t v = 1; v <= got; ++v) cell(i, v) = zuv_get_f64(rec, std::size_t(v - 1) * 8);
    }
  } else if (CTLCOM.DATAFH == 2) {
    const std::string fmt(DATFMT.trimmed());
    for (int32_t i = 1; i <= nnn; ++i) {
      // Refilled for each case; otherwise an item that the read leaves unset would keep the
      // previous case's value.
      std::fill(row.begin(), row.begin() + nvar, TECOPT.MISSVAL);
      if (rt::read(DATDES.DATUNIT, fmt, {row.first(std::size_t(nvar))}) < 0) break;
      for (int32_t v = 1; v <= nvar; ++v) cell(i, v) = row[std::size_t(v - 1)];
    }
  }

  // 3. The selected variables.
  std::fill(VARCODE.VARCODE.begin(), VARCODE.VARCODE.begin() + nvar, 0);
  std::string name, first_name;
  bool in_range = false;
  // A name is looked up only when a separator follows it, hence the ";" appended above. For
  // "V1,V3-V5;" the comma marks 1, the hyphen moves V3 to first_name, and the ";" finds 3 and 5
  // and marks 3, 4 and 5. A hyphen always splits, so a label containing one cannot be named.
  for (char c : selection) {
    if (c == '\'') continue;
    if (c == '-') {
      first_name = name;
      name.clear();
      in_range = true;
    } else if (c == ';' || c == ',') {
      if (in_range) {
        const int32_t p1 = find_label(labels, nvar, first_name);
        const int32_t p2 = find_label(labels, nvar, name);
        // Both ends must be known labels. If the first stands after the second, the loop body does
        // not run and nothing is marked.
        if (p1 > 0 && p2 > 0)
          for (int32_t v = p1; v <= p2; ++v) VARCODE.VARCODE[v - 1] = 1;
      } else if (const int32_t p = find_label(labels, nvar, name); p > 0) {
        VARCODE.VARCODE[p - 1] = 1;
      }
      name.clear();
      in_range = false;
    } else {
      name.push_back(c);
    }
  }
  // 4.
  std::vector<int32_t> selected;
  // Columns follow the order of the data, not of the selection, and a variable named twice appears
  // once: "V3,V1,V3" gives 1, 3.
  for (int32_t v = 1; v <= nvar; ++v)
    if (VARCODE.VARCODE[v - 1] >= 1) selected.push_back(v);
  // 5. Text files are not written here.
  if (SAVOPT.TYPE == 1) return;

  // 6. Complete cases only: cases with a selected value above 1.0E10 are left out.
  const bool complete = SAVOPT.NVPERLINE == 1;
  std::vector<int32_t> marked(static_cast<std::size_t>(nnn), 0);
  int32_t cases = nnn;
  // Only selected variables are tested. A mark is 0 or 1, so a case with several missing values is
  // subtracted once.
  if (complete) {
    for (int32_t i = 1; i <= nnn; ++i)
      for (int32_t v : selected)
        if (cell(i, v) > 1.0E10) marked[std::size_t(i - 1)] = 1;
    cases = nnn - int32_t(std::count(marked.begin(), marked.end(), 1));
  }

  // 7. Header, names and marker.
  const int32_t unit = SAVOPT.SAVEUNIT;
  const std::string file(trim_right(SAVEFN[0].view()));
  // The subset takes its name only when complete; a link, a device or a
  // fifo of that name is never opened.
  int error = rt::open_replacing(unit, file, rt::Form::Stream);
  bool written = error == 0;
  int32_t ierr = 0;
  if (written) {
    // The header takes the case count before any column is written, so the marks must be settled
    // by this point.
    KDFHED(unit, cases, ierr, false, 3, int32_t(selected.size()));
    written = ierr == 0;
  }
  if (written) {
    KDFLBL(unit, ierr, false, 3, labels);
    written = ierr == 0;
  }
  if (written) {
    KDFCAT(unit, ierr);
    written = ierr == 0;
  }
  // Cells filled in step 2 still hold the former MISSVAL; this value is for the column step below.
  TECOPT.MISSVAL = 1.0E30;

  // 8. One column per selected variable.
  std::vector<double> column(static_cast<std::size_t>(nnn));
  for (std::size_t s = 0; written && s < selected.size(); ++s) {
    const int32_t v = selected[s];
    std::size_t k = 0;
    for (int32_t i = 1; i <= nnn; ++i) {
      const double x = cell(i, v);
      if (complete) {
        // Kept values are packed together: marks 0, 1, 0 over 1, 4, 7 give 1, 7 and k = 2. In both
        // modes k ends equal to cases, the count in the header.
        if (marked[std::size_t(i - 1)] == 0) column[k++] = x;
      } else {
        column[k++] = x > 999999995904.0 ? TECOPT.MISSVAL : x;
      }
    }
    KDFVAR(unit, 0, std::span(column).first(k), labels, cases, 1, {}, ierr);
    written = ierr == 0;
  }

  // 9. Listing, and the end of the run.
  if (written) written = rt::flush(unit, &error) && rt::close(unit, true, &error);
  if (!written) {
    if (rt::is_open(unit)) rt::close(unit, false, &error);
    rt::write(UNIT_LISTING, "(/' *** ERROR *** THE DATA SUBSET COULD NOT BE WRITTEN TO ',A)",
              {std::string_view(file)});
    rt::write(UNIT_LISTING, "(15X,A)", {std::string_view(output_failure_reason(error))});
    rt::write(UNIT_LISTING, "(4X,'PROGRAM STOPPED')");
    rt::stop(1, " *** ERROR *** THE DATA SUBSET COULD NOT BE WRITTEN TO " + file + ": " +
                    output_failure_reason(error));
  }
  rt::write(UNIT_LISTING, "(/,/,4X,'A SUBSET OF THE DATA HAS BEEN WRITTEN TO ',A)",
            {SAVEFN[0].view()});
  if (complete) rt::write(UNIT_LISTING, "(4X,'DATA ONLY CONTAINS COMPLETE CASES')");
  rt::write(UNIT_LISTING, "(4X,'PROGRAM STOPPED')");
  rt::stop(1, "    A SUBSET OF THE DATA HAS BEEN WRITTEN TO " +
                  std::string(trim_right(SAVEFN[0].view())));
}

}  // namespace pellam
