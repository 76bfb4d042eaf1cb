// prirt.cpp: the first pass over the model file.
#include "input/prirt.h"

#include <algorithm>

#include "core/option_blocks.h"
#include "core/runwords.h"
#include "core/units.h"
#include "input/hitech.h"
#include "input/infsyn.h"
#include "input/labsyn.h"
#include "input/prtout.h"
#include "input/readin.h"
#include "input/savsyn.h"
#include "input/scanners.h"
#include "input/simtyp.h"
#include "input/stogen.h"
#include "input/subspe.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

void too_large(int32_t CWLEN) {
  rt::write(UNIT_LISTING,
            "(/' *** ERROR *** YOUR MODEL FILE (PLUS GENERATED COMMANDS)'/15X,'HAS MORE THAN',I7,' CHARACTERS.  YOU MUST REDUCE ITS SIZE.')",
            {CWLEN});
  RUNOPT.ERRCODE += 1;
}

void write_banner(int unit) {
  rt::write(unit, "(A)", {BANNER_TITLE});
  rt::write(unit, "(A)", {BANNER_VERSION});
}

}  // namespace

void install_line_parsers() {
  LINE_PARSERS.HITECH = &HITECH;
  LINE_PARSERS.PRTOUT = &PRTOUT;
  LINE_PARSERS.SAVSYN = &SAVSYN;
  LINE_PARSERS.INFSYN = &INFSYN;
}

void PRIRT(std::span<int32_t> ISTM, std::span<char> CW, bool DEFOK, int32_t& NGREAD,
           int32_t IDXLEN, int32_t CWLEN) {
  install_line_parsers();
  // Never past the arrays handed over.
  IDXLEN = std::clamp<int32_t>(IDXLEN, 0, static_cast<int32_t>(ISTM.size()));
  CWLEN = std::clamp<int32_t>(CWLEN, 0, static_cast<int32_t>(CW.size()));

  READIN_SAVED.GRPNO = 0;
  NGREAD = 0;
  int32_t nlab = 0;
  CTLCOM.PAGELN = 8;
  LABFLG = false;

  const int32_t echo = ECHOIO.echo_unit;
  const std::string_view marker(ECHOIO.echo_prefix.c.data(), 1);
  if (echo > 0) {
    rt::write(echo, "(A1,A)", {marker, std::string_view("KHF START")});
    rt::write(echo, "('C80',12X,'2',7X,'1')");
    write_banner(echo);
  }
  write_banner(UNIT_LISTING);

  READIN_SAVED.GRPNO = 1;
  constexpr int32_t B = INDEX_FIRST_BLOCK;       // 102
  constexpr int32_t L = B + 1 + INDEX_POSITION_SLOTS;  // 118
  NGREAD += 1;

  if (echo > 0) {
    rt::write(echo, "(A1,A)", {marker, std::string_view("PROGRAM CONTROL INFORMATION")});
    rt::write(echo, "('C80',11X,'-1',7X,'1')");
  }
  rt::write(UNIT_LISTING, "(//4X,A/)", {std::string_view("PROGRAM CONTROL INFORMATION")});

  // The statement index must hold the group words and the group block.
  if (IDXLEN < L) {
    rt::write(UNIT_LISTING, "(' *** ERROR *** NOT ENOUGH MEMORY TO STORE KOV INSTRUCTIONS.')");
    RUNOPT.ERRCODE += 1;
    return;
  }
  int32_t next_free = 1;
  const int32_t MAXSTM = IDXLEN - L;
  int32_t& chars = ISTM[0];
  int32_t& block = ISTM[B - 1];
  chars = 0;
  int32_t CHARREM = CWLEN - next_free + 1;
  const std::span<int32_t> secpos = ISTM.subspan(B, INDEX_POSITION_SLOTS);
  const std::span<int32_t> stmlist =
      ISTM.subspan(static_cast<std::size_t>(L - 1), static_cast<std::size_t>(IDXLEN - L + 1));
  const std::span<char> cwg = CW.subspan(static_cast<std::size_t>(next_free - 1),
                                         static_cast<std::size_t>(CWLEN - next_free + 1));
  bool LABSEEN = false;
  LIST80(chars, block, secpos, stmlist, cwg, DEFOK, MAXSTM, LABSEEN, CHARREM);

  if (CHARREM < 0) {
    too_large(CWLEN);
    return;
  }
  if (RUNOPT.ERRCODE != 0) return;
  if (CTLCOM.print_level == 1 || CTLCOM.print_level == 9) PNT(secpos, stmlist, cwg);

  if (EQTCOM.EQTRUN == 0) {
    SIMTYP(secpos, stmlist, cwg);
    const int32_t stmchars = chars;
    const StoredSection spe_section = fetch_section(secpos[8], stmlist, cwg);
    double fival = 0.0;
    // Pre-parse: VA and CA are read here, so that the data area can be laid
    // out from NNN before the second pass. No labels are known yet.
    SUBSPE(spe_section.count, spe_section.lens, spe_section.text, fival, -1, false, 0, {});
    CTLCOM.NVAR = DATDES.IVB;

    // A ZUV data file (no FORMAT, no generated data) names its variables
    // itself: the LABELS section is not read, so that no statement of it
    // is judged against a VARIABLES count the file may still have to give.
    const bool zuv_names = DATDES.DATKIND == 0 && SIMOPT.SIMTYPE != 1;
    if (LABSEEN && zuv_names)
      rt::write(UNIT_LISTING,
                "(/' *** NOTE *** THE LABELS SECTION IS NOT USED: THE ZUV DATA FILE',"
                "' NAMES ITS VARIABLES.')");
    if (LABSEEN && !zuv_names) {
      const StoredSection labels = fetch_section(secpos[3], stmlist, cwg);
      const int32_t table = std::clamp<int32_t>(next_free - 1 + stmchars, 0, CWLEN);
      int32_t room = (CWLEN - next_free - stmchars) / LABLEN;
      LABSYN(labels.count, labels.lens, labels.text,
             CW.subspan(static_cast<std::size_t>(table), static_cast<std::size_t>(CWLEN - table)),
             nlab, room);
      if (room < 0) {
        too_large(CWLEN);
        return;
      }
      chars = stmchars + LABLEN * nlab;
    }
    secpos[3] = stmchars * 1000 + nlab;
    if (RUNOPT.ERRCODE > 0) return;
    block += 16;
  }

  next_free += chars;
  DATDES.NSTCHR = next_free;
  CTLCOM.NUSE = 0;
  for (int32_t v = 1; v <= std::clamp<int32_t>(DATDES.IVB, 0, 500); ++v)
    VARCODE.VARCODE[static_cast<std::size_t>(v - 1)] = 0;
}

}  // namespace pellam
