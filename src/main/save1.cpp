// save1.cpp: the second pass over the model file and the default item labels.
#include "main/save1.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/subeqt.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/getcat.h"
#include "data/openda.h"
#include "input/hitech.h"
#include "input/patfil.h"
#include "input/readin.h"
#include "input/simsyn.h"
#include "input/stogen.h"
#include "input/subcon.h"
#include "input/subdif.h"
#include "input/subfac.h"
#include "input/submod.h"
#include "input/subspe.h"
#include "input/substa.h"
#include "input/subvar.h"
#include "main/irt.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Statement-store slots of the sections read here (the LABELS section's
// slot 3 is read by the label reader).
constexpr int32_t SLOT_EQUATE = 0, SLOT_VARIANCES = 1, SLOT_MODEL = 5,
                  SLOT_CONSTRAINTS = 6, SLOT_SPECIFICATION = 8, SLOT_SIMULATION = 9,
                  SLOT_STATISTICS = 12, SLOT_DIF = 13, SLOT_FACTOR = 14;

// Groups the first pass keeps in the statement store.
constexpr int32_t STORED_GROUPS = 1;

// Section SLOT of group G; a group the first pass did not store has every
// section absent.
StoredSection section(std::span<const int32_t> ISTM, std::span<const char> CW, int32_t G,
                      int32_t SLOT) {
  if (G > STORED_GROUPS) return StoredSection{};
  return group_section(ISTM, CW, G, SLOT);
}

std::span<const int32_t> varcodes(int32_t n) {
  n = std::clamp<int32_t>(n, 0, int32_t(VARCODE.VARCODE.size()));
  return std::span<const int32_t>(VARCODE.VARCODE.data(), std::size_t(n));
}

// The double value of one unformatted case record (NVAR values), value V.
bool record_value(const std::vector<std::byte>& rec, int32_t v, double& x) {
  const std::size_t at = std::size_t(v - 1) * sizeof(double);
  if (v < 1 || at + sizeof(double) > rec.size()) return false;
  std::memcpy(&x, rec.data() + at, sizeof(double));
  return true;
}

// Collects the codes of the grouping variable GINDEX of the group's data.
void group_codes(std::vector<double>& ROWBUF) {
  GRPCOM.GCODE.fill(0);
  const int32_t unit = DATDES.DATUNIT;
  std::vector<int32_t> codes;
  if (CTLCOM.DATAFH == 1) {
    rt::rewind(unit);
    std::vector<std::byte> rec;
    for (int32_t i = 1; i <= DATDES.NNN; ++i) {
      if (rt::read_record(unit, rec) != 0) break;
      double x = 0.0;
      if (record_value(rec, GRPCOM.GINDEX, x)) codes.push_back(int32_t(x));
    }
  } else if (CTLCOM.DATAFH == 2) {
    rt::rewind(unit);
    const std::string fmt(DATFMT.trimmed());
    for (int32_t i = 1; i <= DATDES.NNN; ++i) {
      std::fill(ROWBUF.begin(), ROWBUF.end(), 0.0);
      const int e = rt::read(unit, fmt, {std::span<double>(ROWBUF)});
      if (e == rt::IOSTAT_END || e == rt::IOSTAT_RECORD_LENGTH) break;
      double x = 0.0;
      if (GRPCOM.GINDEX >= 1 && std::size_t(GRPCOM.GINDEX) <= ROWBUF.size())
        x = ROWBUF[std::size_t(GRPCOM.GINDEX - 1)];
      codes.push_back(int32_t(x));
      if (CTLCOM.print_level == 1 && i <= 19)
        rt::write(UNIT_LISTING, "('<SAVE1> group var = ',I4)", {codes.back()});
    }
  } else {
    return;
  }
  int32_t n = 0;
  const int32_t room = int32_t(GRPCOM.GCODE.size());
  for (int32_t c : codes) INSORT(GRPCOM.GCODE, c, n);
  if (n > room) {
    rt::write(UNIT_LISTING,
              "(/' *** ERROR *** THE GROUPING VARIABLE HAS MORE THAN',I4,' DIFFERENT CODES.')",
              {room});
    RUNOPT.ERRCODE += 1;
    n = room;
  }
  GRPCOM.NGRP = n;
  if (CTLCOM.print_level >= 1) {
    rt::write(UNIT_LISTING, "('<SAVE1> GROUP INDEX = ',I5,' GROUPS=',I5)",
              {GRPCOM.GINDEX, GRPCOM.NGRP});
    rt::write(UNIT_LISTING, "('<SAVE1> GROUP CODES = ',20I5)",
              {std::span<const int32_t>(GRPCOM.GCODE.data(), std::size_t(n))});
  }
}

// The settings of a FACTOR analysis of the FIML matrix: a graded-response
// MML model with a unit-variance latent matrix on the default grid.
void fiml_settings() {
  RUNOPT.ESTIMATE = 1;
  RUNOPT.JNPARA = 2;
  TECOPT.ITENOR = std::max(TECOPT.ITENOR, 300);
  if (TECOPT.NEWTON == 0) TECOPT.NEWTON = 2;
  const int32_t items = std::min(DATDES.IVB, ItemCategoryTable::ITEMS);
  for (int32_t j = 1; j <= items; ++j) ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = 4;
  // The diagonal of the latent matrix: RPATMX holds 30 dimensions, and a
  // model's slopes fit the PATTERN MATRIX rows for 26 at most (the FACTOR
  // section refuses more with the FIML matrix); FACTORS is bounded by both.
  auto& R = PATTERN_MATRIX.RPATMX;
  const int32_t dims = std::clamp(FACINF.FACTORS, 0, std::min(RPATMX_DIMENSIONS, MAX_LIST_FACTOR));
  for (int32_t i = 1; i <= dims; ++i) R[std::size_t(i * (i + 1) / 2 - 1)] = -1;
  if (RUNOPT.THRANGE == 0.0) RUNOPT.THRANGE = 4.0;
  if (RUNOPT.NQUAD == 0) RUNOPT.NQUAD = 15;
  build_quadrature_grid();
}

// The sections of the IRT model that a latent class analysis does not read
// draw a note naming them: without LC=YES the class model takes none of
// them; the refit of LC=YES writes its own constraints across the classes
// over those of the CONSTRAINTS section.
void latent_class_sections() {
  if (RUNOPT.ESTIMATE != 5) return;
  const bool refit = RUNOPT.LCTOGROUPS == 1;
  const auto note = [](std::string_view name) {
    rt::write(UNIT_LISTING,
              "(/' *** NOTE *** THE ',A,' SECTION HAS NO EFFECT IN A LATENT CLASS ANALYSIS.')",
              {name});
  };
  if (RUNOPT.CONPRES != 0) {
    note("CONSTRAINTS");
    if (refit)
      rt::write(UNIT_LISTING,
                "(15X,'THE REFIT OF LC=YES SETS ITS OWN CONSTRAINTS ACROSS THE CLASSES.')");
  }
  if (refit) return;
  if (SIMOPT.VARPRES != 0) note("VARIANCES");
  if (GRPCOM.DIFREQ != 0 && GRPCOM.DIFTEST != 2) note("DIF");
  if (SAVOPT.CONTENT == 2 || SAVOPT.CONTENT == 3) note("SAVE");
}

}  // namespace

void ITEMLB(std::span<char> LABELS, int32_t N) {
  for (int32_t i = 1; i <= N; ++i) {
    const std::size_t at = std::size_t(i - 1) * 32;
    if (at + 32 > LABELS.size()) return;
    std::string lab = "ITEM" + std::to_string(i);
    lab.resize(32, ' ');
    std::copy(lab.begin(), lab.end(), LABELS.begin() + std::ptrdiff_t(at));
  }
}

void SAVE1(std::span<int32_t> CONSTR, std::span<float> CONSTS, std::span<double> EQWORK,
           std::span<const int32_t> ISTM, std::span<char> CW, int32_t ROOM, std::span<char> CWS,
           bool& DONE, std::span<double> DATWORK) {
  (void)ROOM;  // the data open is told the words DATWORK really has
  std::vector<double> ROWBUF(std::size_t(std::max(CTLCOM.NVAR, 0)), 0.0);
  const int32_t lvl = CTLCOM.print_level;
  if (lvl >= 1)
    rt::write(UNIT_LISTING, "('<SAVE1> MAXLAB=',I6,' NGRDEF=',I4)", {CTLCOM.NVAR, DATDES.NGRDEF});
  const bool mldata = MLVOPT.MULTYP == 2 && DATDES.DATKIND == -3;
  const std::span<const char> cw(CW.data(), CW.size());
  const std::span<const char> lab(CWS.data(), CWS.size());
  bool spec_missing = false;

  // After a parser: an error ends the pass.
  const auto failed = [&]() {
    if (RUNOPT.ERRCODE < 1) return false;
    if (spec_missing)
      rt::write(UNIT_LISTING,
                "(/' *** NOTE *** THE SPECIFICATION SECTION IS EMPTY OR NOT PRESENT.')");
    return true;
  };

  for (int32_t g = 1; g <= DATDES.NGRDEF; ++g) {
    // A group the first pass did not store (the second group of a
    // multilevel run without MODEL section) has no statements: its pass
    // would only put the SPECIFICATION defaults over group 1's data
    // description, so it is passed over.
    if (g > STORED_GROUPS) continue;
    if (EQTCOM.EQTRUN != 0) {
      const StoredSection eq = section(ISTM, cw, g, SLOT_EQUATE);
      SUBEQT(eq.count, eq.lens, eq.text, EQWORK, DONE);
      if (DONE) return;
      if (failed()) return;
    }

    const StoredSection spe = section(ISTM, cw, g, SLOT_SPECIFICATION);
    spec_missing = !GOTSEC(SEC_SPECIFICATION, g) || spe.count == 0;
    double fival = 0.0;
    SUBSPE(spe.count, spe.lens, spe.text, fival, 0, mldata, CTLCOM.NVAR, lab);
    if (failed()) return;

    if (RUNOPT.STATPRES != 0) {
      const StoredSection s = section(ISTM, cw, g, SLOT_STATISTICS);
      SUBSTA(s.count, s.lens, s.text);
      if (failed()) return;
    }
    if (FACINF.FACPRES != 0) {
      const StoredSection s = section(ISTM, cw, g, SLOT_FACTOR);
      SUBFAC(s.count, s.lens, s.text);
      if (failed()) return;
    }
    if (RUNOPT.MODELPRES != 0) {
      const StoredSection s = section(ISTM, cw, g, SLOT_MODEL);
      SUBMOD(s.count, s.lens, s.text, lab);
      if (failed()) return;
    }
    if (SIMOPT.VARPRES != 0) {
      const StoredSection s = section(ISTM, cw, g, SLOT_VARIANCES);
      SUBVAR(s.count, s.lens, s.text, lab);
      if (failed()) return;
    }
    if (SIMOPT.SIMPRES != 0) {
      if (lvl >= 1)
        rt::write(UNIT_LISTING, "('<SAVE1-SIMSYN> IDVIS = ',20I4)", {varcodes(DATDES.IVB)});
      const StoredSection s = section(ISTM, cw, g, SLOT_SIMULATION);
      SIMSYN(s.count, s.lens, s.text);
      if (failed()) return;
    }

    // Generated data need no data file: a GENERATE run that names none
    // opens nothing (the open would only report the missing name).
    const int32_t grp = std::clamp<int32_t>(READIN_SAVED.GRPNO, 1, int32_t(FILENM.size()));
    const bool no_file = SIMOPT.SIMTYPE == 1 && FILENM[std::size_t(grp - 1)].is_empty();
    if (!no_file) {
      int32_t available = int32_t(std::min<std::size_t>(2 * DATWORK.size(), 0x7fffffff));
      int32_t position = RUN_LEN;
      std::vector<char> scratch(32, ' ');
      OPENDA(CTLCOM.DATAFH, DATWORK, available, false, position, scratch);
      // A text data file does not say how many cases it holds: without
      // CASES= none would be read, and the run would end on an empty
      // pattern table without its cause.
      const bool reads_cases = SIMOPT.SIMPRES == 0 || SIMOPT.SIMTYPE > 1;
      if (CTLCOM.DATAFH == 2 && DATDES.NNN < 1 && reads_cases && RUNOPT.ERRCODE == 0) {
        const std::string line = " *** ERROR *** THE DATA FILE " +
                                 std::string(FILENM[std::size_t(grp - 1)].trimmed()) +
                                 " IS A TEXT FILE: CASES= OF THE SPECIFICATION SECTION";
        const std::string why = "               GIVES THE NUMBER OF CASES TO READ FROM IT.";
        rt::write(UNIT_LISTING, "(/A/A)", {std::string_view(line), std::string_view(why)});
        rt::console(line);
        rt::console(why);
        RUNOPT.ERRCODE += 1;
        return;
      }
    }

    if (MLRCOM.MLFLAG != 0) {
      if (lvl == 1) {
        rt::write(UNIT_LISTING, "('<SAVE1> multilevel cluster=',I3)", {RUNOPT.JFREQ});
        rt::write(UNIT_LISTING, "('<SAVE1> data type (1 is ZUV) = ',I2)", {CTLCOM.DATAFH});
      }
      if (RUNOPT.JFREQ >= 1) {
        GRPCOM.GINDEX = RUNOPT.JFREQ;
        RUNOPT.JFREQ = 0;
      }
    }

    if (GRPCOM.GINDEX >= 1) group_codes(ROWBUF);

    if (RUNOPT.CONPRES != 0) {
      const StoredSection s = section(ISTM, cw, g, SLOT_CONSTRAINTS);
      SUBCON(s.count, s.lens, s.text, lab, CONSTR, CONSTS);
      if (failed()) return;
    }
    if (GRPCOM.DIFREQ != 0) {
      const StoredSection s = section(ISTM, cw, g, SLOT_DIF);
      SUBDIF(s.count, s.lens, s.text, lab);
      if (failed()) return;
      if (GRPCOM.DIFTEST == 2) return;
    }
  }

  latent_class_sections();
  if (FACINF.FACPRES != 0 && FACINF.JMTYPE == 2) fiml_settings();

  // The grid belongs to the IRT models: a latent class analysis uses it only
  // in the refit of LC=YES.
  const bool classes_only = RUNOPT.ESTIMATE == 5 && RUNOPT.LCTOGROUPS == 0;
  if (RUNOPT.ESTIMATE != 4 && !classes_only && (FACINF.FACPRES == 0 || FACINF.JMTYPE == 2)) {
    const std::size_t nq = std::size_t(std::clamp<int32_t>(RUNOPT.NQUAD, 0, 150));
    const std::size_t nw = std::size_t(std::clamp<int32_t>(RUNOPT.NQWGT, 0, 150));
    rt::write(UNIT_LISTING, "(//4X,'ITEM QUADRATURES ARE:'/(4X,5(1X,E12.4)))",
              {std::span<const double>(QUADGR.QNODE.data(), nq)});
    rt::write(UNIT_LISTING, "(//4X,'ITEM WEIGHTS ARE:'/(4X,5(1X,E12.4)))",
              {std::span<const double>(QUADGR.QWGT.data(), nw)});
  }
  if (lvl >= 1) rt::write(UNIT_LISTING, "('<SAVE1-END> IDVIS = ',20I4)", {varcodes(DATDES.IVB)});

  // Nothing is ever written to the R output file the PRINT section names: it
  // is not created (an empty file, and a listing line naming it as an
  // output, would say otherwise), and the listing says it is not written.
  if (RUNOPT.IRTEST >= 1) rt::write(UNIT_LISTING, "('  OUTPUT R FILE IS NOT WRITTEN')");

  if (FACINF.FACTORS > 1) {
    if (MLRCOM.BSP != 0) {
      rt::write(UNIT_LISTING,
                "(' NON-NORMAL MODEL ESTIMATION CAN ONLY BE ',' APPLIED TO UNIDIMENSIONAL MODEL')");
      RUNOPT.ERRCODE = 1;
    }
    if (MLRCOM.MLFLAG >= 1) {
      rt::write(UNIT_LISTING,
                "(' MULTILEVEL ESTIMATION CAN ONLY BE ',' APPLIED TO UNIDIMENSIONAL MODEL')");
      RUNOPT.ERRCODE = 1;
    }
    if (ITEM_CATEGORY_TABLE.JPTYPE[0] == 5) {
      rt::write(UNIT_LISTING, "(' NRM CAN ONLY BE ',' APPLIED TO UNIDIMENSIONAL MODEL')");
      RUNOPT.ERRCODE = 1;
    }
  }
  if (RUNOPT.ERRCODE >= 1) {
    rt::write(UNIT_LISTING, "(//'  PROGRAM TERMINATED BECAUSE OF SYNTAX',' ERRORS')");
    rt::stop(1, "  PROGRAM TERMINATED BECAUSE OF SYNTAX ERRORS (SEE THE LISTING)");
  }
}

}  // namespace pellam
