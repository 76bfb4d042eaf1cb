// patfil.cpp: the item lists of the MODEL section (factor lists and family
// lists), the labels they apply, and the slope layout of several factors.
#include "input/patfil.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "input/errors.h"
#include "input/scanners.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr int32_t ITEMS = ItemCategoryTable::ITEMS;

std::string pad32(std::string_view s) {
  std::string t(s.substr(0, std::min<std::size_t>(s.size(), LABLEN)));
  t.resize(LABLEN, ' ');
  return t;
}

// First 8 characters of a label, as the messages show it.
std::string first8(std::string_view s) {
  std::string t(s.substr(0, std::min<std::size_t>(s.size(), 8)));
  t.resize(8, ' ');
  return t;
}

// Variable number of the first label of LAB(1..NVAR) equal to LABEL as
// 32-character texts; 0 when none.
int32_t find_label(std::string_view LABEL, std::span<const char> LAB, int32_t NVAR) {
  const std::string want = pad32(LABEL);
  const int32_t n = std::min<int32_t>(NVAR, static_cast<int32_t>(LAB.size() / LABLEN));
  for (int32_t v = 1; v <= n; ++v) {
    const std::string have =
        pad32(std::string_view(LAB.data() + std::size_t(v - 1) * LABLEN, LABLEN));
    if (have == want) return v;
  }
  return 0;
}

// First item position (1..IVB) holding variable V; 0 when none.
int32_t item_position(int32_t V) {
  const int32_t ivb = std::min<int32_t>(DATDES.IVB, 500);
  for (int32_t j = 1; j <= ivb; ++j)
    if (VARCODE.VARCODE[std::size_t(j - 1)] == V) return j;
  return 0;
}

// Slot of the PATTERN MATRIX that JTYPE selects.
int32_t jtype_slot(int32_t JTYPE) {
  if (JTYPE == 1) return 1;
  if (JTYPE == 2) return 3;
  return JTYPE + 2;
}

// Marks item position J: family, declared categories and the pending code in
// SLOT. A position beyond the item category table or a slot beyond the row
// is refused as an error of STMT, under it and its record; false then, and
// the caller marks nothing more of the list.
bool mark_item(int32_t J, int32_t SLOT, int32_t JITCAT, std::span<const char> LAB,
               std::span<const char> STMT) {
  if (J > ITEMS) {
    STMERR("MODEL", STMT,
           wrap_why("ITEM " + std::to_string(J) + " OF AN ITEM LIST IS BEYOND THE " +
                    std::to_string(ITEMS) + " ITEMS A MODEL CAN HOLD."));
    return false;
  }
  if (SLOT < 1 || SLOT > PatternMatrixRecord::SLOTS) {
    STMERR("MODEL", STMT,
           wrap_why("PARAMETER SLOT " + std::to_string(SLOT) + " OF AN ITEM LIST IS OUTSIDE 1 TO " +
                    std::to_string(PatternMatrixRecord::SLOTS) + "."));
    return false;
  }
  // A factor list (a slope slot) puts an item on a trait: an item a family
  // list has named keeps that family and its categories, so that the items
  // of several families each keep their own; an item no family list has
  // named yet takes the family of the last one.
  const bool factor_list = SLOT >= 5;
  int32_t& type = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(J - 1)];
  if (!factor_list || type < 1) {
    type = RUNOPT.JMODEL;
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(J - 1)] = JITCAT;
  }
  PATTERN_MATRIX.at(J, SLOT) = PENDING_FREE;
  if (CTLCOM.print_level == 1) {
    const int32_t v = VARCODE.VARCODE[std::size_t(J - 1)];
    std::string_view label;
    if (v >= 1 && std::size_t(v) * LABLEN <= LAB.size())
      label = std::string_view(LAB.data() + std::size_t(v - 1) * LABLEN, LABLEN);
    rt::write(UNIT_LISTING, "(9X,I4,' VARIABLE ',A8)", {J, label});
  }
  return true;
}

}  // namespace

void PATYPE(std::string& OUT1, std::string& OUT2, std::string_view LABEL1, std::string_view LABEL2,
            int32_t JNPARA, int32_t JMODEL, int32_t MODE) {
  (void)JNPARA;
  (void)JMODEL;
  // Takes the suffix off a label; returns its digit (9 when there is none).
  auto strip = [](std::string& out, std::string_view in) {
    out = pad32(in);
    const std::size_t p = out.find('(');
    if (p == std::string::npos) return 9;
    const char d = p + 1 < out.size() ? out[p + 1] : ' ';
    for (std::size_t i = p; i < std::min(p + 3, out.size()); ++i) out[i] = ' ';
    return d - '0';
  };
  const int32_t d2 = strip(OUT2, LABEL2);
  if (MODE == 1) return;
  const int32_t d1 = strip(OUT1, LABEL1);
  if (d1 != d2) {
    rt::write(UNIT_LISTING, "(' ERROR -- PARAMETER TYPE IN BINARY MOMDEL')");
    rt::stop(1, " ERROR -- PARAMETER TYPE IN BINARY MOMDEL");
  }
}

void PATFIL(int32_t& IDASH, int32_t JTYPE, int32_t IFLAG, float START, std::string_view CLAB1,
            std::string_view CLAB2, std::span<const char> LAB, bool LMODEL, int32_t NVAR,
            int32_t& ISTAT, int32_t JITCAT1, int32_t JITCAT2, std::span<const char> STMT) {
  (void)IFLAG;
  (void)START;
  ISTAT = 0;
  if (CTLCOM.print_level == 1) {
    rt::write(UNIT_LISTING, "('<PATFIL> LMODEL=',L,' JTYPE=',I2)", {LMODEL, JTYPE});
    rt::write(UNIT_LISTING, "(9X,'IVB =',I4,' IDASH=',I3)", {DATDES.IVB, IDASH});
    rt::write(UNIT_LISTING, "(9X,'JFREQ = ',I4,' IIVB=',I4)", {RUNOPT.JFREQ, DATDES.IVB});
    rt::write(UNIT_LISTING, "(9X,'CLABX=',A12,A1,' CLABY=',A12)",
              {std::string_view(pad32(CLAB1)), std::string_view(IDASH == 1 ? "-" : ","),
               std::string_view(pad32(CLAB2))});
  }
  if (CTLCOM.print_level == 1) {
    std::vector<std::string> labs;
    const int32_t nl = std::min<int32_t>(NVAR, static_cast<int32_t>(LAB.size() / LABLEN));
    for (int32_t v = 1; v <= nl; ++v)
      labs.emplace_back(LAB.data() + std::size_t(v - 1) * LABLEN, LABLEN);
    rt::write(UNIT_LISTING, "(9X,'LAB=',20(A10,1X))", {std::span<const std::string>(labs)});
    const std::size_t ni = std::size_t(std::clamp(DATDES.IVB, 0, ITEMS));
    rt::write(UNIT_LISTING, "(9X,'IVDIS ',20I4)",
              {std::span<const int32_t>(VARCODE.VARCODE.data(), ni)});
    rt::write(UNIT_LISTING, "(9X,'JPTYPE ',20I4)",
              {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JPTYPE.data(), ni)});
  }
  if (IDASH != 0 && IDASH != 1) return;
  const int32_t slot = jtype_slot(JTYPE);
  std::string lab1, lab2;
  PATYPE(lab1, lab2, CLAB1, CLAB2, RUNOPT.JNPARA, RUNOPT.JMODEL, IDASH == 1 ? 2 : 1);
  const auto trimmed = [](std::string_view t) { return t.substr(0, std::size_t(NBLANK(t))); };
  // A name of the list that is no item is an error naming the statement
  // and its record, with the range it ends; the list applies nothing of it.
  const bool range = IDASH == 1;
  const auto not_found = [&](std::string_view name, bool in_use) {
    std::string text = "THE ITEM ";
    text += range ? "RANGE " + std::string(trimmed(lab1)) + "-" + std::string(trimmed(lab2))
                       : "LIST";
    text += " NAMES " + std::string(trimmed(name)) + ", WHICH IS ";
    text += in_use ? "A VARIABLE IN USE BUT NO ITEM." : "NO VARIABLE IN USE.";
    STMERR("MODEL", STMT, wrap_why(text));
  };
  const int32_t ivb = std::min<int32_t>(DATDES.IVB, 500);
  if (IDASH == 0) {
    const int32_t v = find_label(lab2, LAB, NVAR);
    if (v == 0) {
      not_found(lab2, false);
      return;
    }
    for (int32_t j = 1; j <= ivb; ++j)
      if (VARCODE.VARCODE[std::size_t(j - 1)] == v && !mark_item(j, slot, JITCAT2, LAB, STMT))
        return;
    return;
  }
  IDASH = 0;
  const int32_t v1 = find_label(lab1, LAB, NVAR);
  const int32_t v2 = find_label(lab2, LAB, NVAR);
  if (v1 == 0 || v2 == 0) {
    not_found(v1 == 0 ? lab1 : lab2, false);
    return;
  }
  const int32_t j1 = item_position(v1), j2 = item_position(v2);
  if (j1 == 0 || j2 == 0) {
    not_found(j1 == 0 ? lab1 : lab2, true);
    return;
  }
  // A range that runs backwards would name no item at all.
  if (j2 < j1) {
    STMERR("MODEL", STMT,
           wrap_why("THE ITEM RANGE " + std::string(trimmed(lab1)) + "-" +
                    std::string(trimmed(lab2)) + " RUNS BACKWARDS: " +
                    std::string(trimmed(lab1)) + " COMES AFTER " + std::string(trimmed(lab2)) +
                    " AMONG THE ITEMS IN USE.  WRITE THE FIRST ITEM FIRST."));
    return;
  }
  for (int32_t j = j1; j <= j2; ++j)
    if (!mark_item(j, slot, JITCAT1, LAB, STMT)) return;
}

void scan_item_list(std::span<const char> STMT, int32_t FIRST, bool FAMILY, int32_t& JTYPE,
                    bool& LMODEL, std::span<const char> LAB, int32_t NVAR) {
  const int32_t last = static_cast<int32_t>(STMT.size());
  auto at = [&](int32_t p) { return p >= 1 && p <= last ? STMT[std::size_t(p - 1)] : ' '; };
  int32_t IDASH = 0, JITCAT1 = 0, JITCAT2 = 0, ISTAT = 0;
  std::string CLAB1(LABLEN, ' ');
  std::string CLAB2;
  bool too_long = false;
  int32_t p = FIRST;
  // The first position of the list entry being read (a name or a range),
  // and whether it is refused already (its one message is out): the rest
  // of it is passed over up to the "," or ";" that ends it.
  int32_t entry_from = FIRST;
  bool refused = false;
  const auto long_label = [&] {
    std::string head = first8(CLAB2);
    head.resize(std::size_t(NBLANK(head)));
    STMERR("MODEL", STMT,
           "THE ITEM LABEL " + head + "... IS LONGER THAN " + std::to_string(LABLEN) +
               " CHARACTERS.");
  };
  // Applies the label being read (ON_F: the label ends at "ON Fn").
  auto apply = [&](bool ON_F) {
    if (refused) {
      IDASH = 0;
    } else if (too_long) {
      long_label();
      IDASH = 0;
    } else {
      if (FAMILY) JTYPE = 2;
      if (CLAB2 == "ALL" && IDASH == 0 && find_label(CLAB2, LAB, NVAR) == 0) {
        // ALL names every item only as the whole value of a family
        // keyword; inside a list it would be looked up as a variable.
        STMERR("MODEL", STMT,
               "ALL STANDS FOR EVERY ITEM ONLY AS THE WHOLE VALUE OF A FAMILY KEYWORD\n"
               "(GR=ALL;), WITHOUT A NUMBER OF CATEGORIES OR OTHER NAMES.  NAME THE\n"
               "ITEMS INSTEAD: GR=(4)ITEM1-ITEM8;");
        CLAB2.clear();
        too_long = false;
        return;
      }
      if (CTLCOM.print_level == 1) {
        // J is the scan position of the character that ends the label.
        if (ON_F)
          rt::write(UNIT_LISTING, "('<SUBMOD> CLAB2=',A)", {std::string_view(pad32(CLAB2))});
        else
          rt::write(UNIT_LISTING, "(9X,'J=',I3,' CLAB2=',A)", {p, std::string_view(pad32(CLAB2))});
        rt::write(UNIT_LISTING, "(9X,'CLAB1=',A,' CLAB2=',A)",
                  {std::string_view(CLAB1), std::string_view(pad32(CLAB2))});
        rt::write(UNIT_LISTING, "(9X,'JITCAT1=',I2,' JITCAT2=',I2)", {JITCAT1, JITCAT2});
      }
      PATFIL(IDASH, JTYPE, 1, 1.0f, CLAB1, pad32(CLAB2), LAB, LMODEL, NVAR, ISTAT, JITCAT1,
             JITCAT2, STMT);
    }
    CLAB2.clear();
    too_long = false;
    refused = false;
  };
  while (p <= last) {
    const char c = at(p);
    if (c == ';') {
      if (LMODEL) {
        apply(false);
        LMODEL = false;
      }
      return;
    }
    if (c == '\'' || c == '"' || c == ')') {
      ++p;
      continue;
    }
    if (c == ',') {
      apply(false);
      ++p;
      entry_from = p;
      continue;
    }
    if (c == '-') {
      if (!refused && IDASH == 1) {
        // A second "-": A-B-C is no range, and no part of it is applied.
        int32_t to = p;
        while (to <= last && at(to) != ',' && at(to) != ';' &&
               !(at(to) == 'O' && at(to + 1) == 'N' && at(to + 2) == 'F'))
          ++to;
        STMERR("MODEL", STMT,
               wrap_why(std::string(STMT.data() + (entry_from - 1), std::size_t(to - entry_from)) +
                        " IS NO RANGE: A RANGE IS TWO NAMES, THE FIRST AND THE LAST ITEM "
                        "(ITEM1-ITEM5)."));
        refused = true;
      }
      if (!refused && too_long) {
        long_label();
        refused = true;
      }
      CLAB1 = pad32(CLAB2);
      too_long = false;
      IDASH = 1;
      JITCAT1 = JITCAT2;
      CLAB2.clear();
      ++p;
      continue;
    }
    if (c == '(') {
      const char d = at(p + 1);
      if (d >= '0' && d <= '9') {
        JITCAT2 = d - '0';
        if (CTLCOM.print_level == 1) rt::write(UNIT_LISTING, "(9X,'JITCAT2=',I3)", {JITCAT2});
      } else if (!refused) {
        STMERR("MODEL", STMT,
               "THE NUMBER OF CATEGORIES AFTER \"(\" MUST BE ONE DIGIT (GR=(4)ITEM1-ITEM8;).");
        refused = true;
      }
      p += 2;
      continue;
    }
    if (c == 'O' && at(p + 1) == 'N' && (at(p + 2) == 'F' || at(p + 2) == 'f') &&
        at(p + 3) >= '1' && at(p + 3) <= '9') {
      apply(true);
      return;
    }
    if (CLAB2.size() < std::size_t(LABLEN)) {
      CLAB2.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
      if (CTLCOM.print_level >= 1)
        rt::write(UNIT_LISTING, "(9X,'CLAB2=',A12)", {std::string_view(pad32(CLAB2))});
    } else {
      too_long = true;
    }
    ++p;
  }
}

void factor_list(std::span<const char> STMT, int32_t& JTYPE, bool& EFA, bool& LMODEL,
                 std::span<const char> LAB, int32_t NVAR) {
  const int32_t last = static_cast<int32_t>(STMT.size());
  auto at = [&](int32_t p) { return p >= 1 && p <= last ? STMT[std::size_t(p - 1)] : ' '; };
  int32_t on = 0;
  for (int32_t p = last - 1; p >= 1; --p)
    if (at(p) == 'O' && at(p + 1) == 'N') {
      on = p;
      break;
    }
  // A statement that is neither a keyword nor a factor list would be
  // passed over, and its items would leave the model unnoticed.
  if (on == 0) {
    STMERR("MODEL", STMT,
           "IS NO STATEMENT OF THIS SECTION: ITS FIRST TWO LETTERS ARE NO KEYWORD,\n"
           "AND IT IS NO FACTOR LIST (ITEM1-ITEM4 ON F1;).");
    return;
  }
  if (at(on + 2) != 'F') {
    rt::write(UNIT_LISTING, "(' /MODEL - ERROR IN FACTOR SPECIF','ICATION')");
    STMERR("MODEL", STMT, "A FACTOR LIST ENDS WITH ON F AND THE FACTOR'S NUMBER (ON F1).");
    return;
  }
  int32_t pos = on + 3, n = 1, end = 0;
  double frac = 0.0;
  if (!GETONE_READ(pos, last, n, frac, STMT, end, 10)) return;
  if (CTLCOM.print_level == 1) {
    rt::write(UNIT_LISTING, "('<submod> FACTOR ID ',I3)", {n});
    rt::write(UNIT_LISTING, "('<submod> NFACTR ',I3)", {FACINF.FACTORS});
  }
  if (n < 1 || n > MAX_LIST_FACTOR) {
    STMERR("MODEL", STMT,
           "THE FACTOR NUMBER " + std::to_string(n) + " OF THE ITEM LIST IS OUTSIDE 1 TO " +
               std::to_string(MAX_LIST_FACTOR) + ".");
    return;
  }
  JTYPE = n + 2;
  FACINF.FACTORS = std::max(FACINF.FACTORS, n);
  EFA = false;
  scan_item_list(STMT, 1, false, JTYPE, LMODEL, LAB, NVAR);
}

void slope_patterns(int32_t JTYPE, bool& EFA, int32_t IVB) {
  const int32_t nf = FACINF.FACTORS;
  if (nf <= 1) return;
  if (nf > MAX_LIST_FACTOR) {
    rt::write(UNIT_LISTING,
              "(/' *** ERROR *** ',I6,' FACTORS: AN ITEM CAN HAVE SLOPES ON AT MOST',I3)",
              {nf, MAX_LIST_FACTOR});
    RUNOPT.ERRCODE += 1;
    return;
  }
  const int32_t nitem = std::min<int32_t>(IVB, ITEMS);
  int32_t count = 0;
  if (JTYPE == 0) {
    if (CTLCOM.print_level >= 1)
      rt::write(UNIT_LISTING, "('<SUBMOD> CREATE EFA MIRT ','PATTERN MATRIX')");
    for (int32_t f = 1; f <= nf; ++f)
      for (int32_t j = 1; j <= nitem; ++j) PATTERN_MATRIX.at(j, f + 4) = j < f ? 0 : ++count;
  } else {
    if (CTLCOM.print_level >= 1)
      rt::write(UNIT_LISTING, "('<SUBMOD> CREATE CFA MIRT ','PATTERN MATRIX')");
    EFA = false;
    bool first_1pl = true;
    for (int32_t f = 1; f <= nf; ++f)
      for (int32_t j = 1; j <= nitem; ++j) {
        int32_t& code = PATTERN_MATRIX.at(j, f + 4);
        if (code != PENDING_FREE) continue;
        const int32_t jp = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
        if (jp == 14) {
          code = -1;
        } else if (jp == 11) {
          if (first_1pl) {
            code = ++count;
            first_1pl = false;
          } else {
            code = count;
          }
        } else {
          code = ++count;
        }
      }
  }
  for (int32_t i = 1; i <= nf; ++i) {
    const int32_t row = i * (i - 1) / 2;
    PATTERN_MATRIX.RPATMX[std::size_t(row + i - 1)] = -1;
    for (int32_t k = 1; k < i; ++k) PATTERN_MATRIX.RPATMX[std::size_t(row + k - 1)] = 0;
  }
}

}  // namespace pellam
