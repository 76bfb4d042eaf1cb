// columns.h: reading one variable's column from the session's data file, the
// missing-value rules, the host's case selection and the analyses' exclusion
// masks, and the small helpers every analysis uses for its listing.
//
// Missing values: 1e35 is missing in every variable, and so is a NaN or an
// infinity, which the column reader turns into 1e35; besides, the descriptor's
// missing-code kind (truncated to a whole number) selects the test against its
// three codes: 1 v == code1; 2 v == code1 or code2; 3 v == code1, code2 or
// code3; 4 code3 <= v <= code2; 5 v == code1 or code3 <= v <= code2; any
// other kind: only the marker.
//
// Case selection: the session's `selection` holds one include flag per case of
// the file, for its first `selectionCount` cases (non-zero: selected); cases
// beyond the count are not selected; a count of 0 selects every case.
//
// Exclusion mask: one int32 per case of the file, 0 when the case takes part.
// Variable numbers count from 1; a number outside 1..numberOfVariables is
// reported in the log and the reader fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "session.h"

namespace tabulon {

// The missing-value marker of the library.
inline constexpr double kMissingMarker = 1e35;

int isMissingValue(double value, const VariableDescriptor& descriptor);

// isMissingValue with the descriptor's rule chosen once, for the loops over
// many values of one variable: kind() is the rule (0: only the marker, else
// the kind 1..5), and is<K>(v) tests with rule K, so that a loop can be
// written once per rule instead of choosing it for every value.
class MissingTest {
 public:
  explicit MissingTest(const VariableDescriptor& d);
  // The rule of a descriptor's three missing codes and kind as the frequency
  // writers get them, without the rest of the descriptor.
  MissingTest(double code1, double code2, double code3, double kind);
  int kind() const { return kind_; }
  template <int Kind>
  bool is(double value) const {
    if (value == kMissingMarker) return true;
    if constexpr (Kind == 1) return value == code1_;
    if constexpr (Kind == 2) return value == code1_ || value == code2_;
    if constexpr (Kind == 3) return value == code1_ || value == code2_ || value == code3_;
    if constexpr (Kind == 4) return code3_ <= value && value <= code2_;
    if constexpr (Kind == 5) return value == code1_ || (code3_ <= value && value <= code2_);
    return false;
  }
  bool operator()(double value) const {
    switch (kind_) {
      case 1: return is<1>(value);
      case 2: return is<2>(value);
      case 3: return is<3>(value);
      case 4: return is<4>(value);
      case 5: return is<5>(value);
      default: return is<0>(value);
    }
  }

 private:
  int kind_ = 0;
  double code1_, code2_, code3_;
};

// 1 when selection admits case i (from 0). (In line: the readers ask it for
// every case.)
inline bool isCaseSelected(const AnalysisSession& session, int64_t caseIndex) {
  if (session.selectionCount == 0) return true;
  return caseIndex < session.selectionCount && session.selection != nullptr &&
         session.selection[caseIndex] != 0;
}

// One variable's column read a run of cases at a time, so that a pass over
// the cases can hold a block of every column it needs instead of whole
// columns. The values come as readColumn gives them.
class ColumnCursor {
 public:
  // False when the column cannot be read: the variable number or its value
  // width (logged as readColumn logs them), or no data file.
  bool open(AnalysisSession& session, int32_t variable);
  // The values of cases first .. first + values.size() - 1 (from 0); false
  // when the file ends before them.
  bool read(int64_t first, std::span<double> values);

 private:
  std::FILE* file_ = nullptr;
  int64_t start_ = 0;  // byte offset of case 0's value
  int64_t cases_ = 0;
  bool text_ = false;  // a text column keeps its bytes
};

// 1 when the whole column was read into the buffer (one value per case of the
// file; in a numeric variable non-finite values as the marker), 0 otherwise (the variable number,
// its value width or the read).
int readColumn(AnalysisSession& session, int32_t variable, std::vector<double>& buffer);

// The values of the selected cases not excluded by the mask (an empty span:
// no mask), packed in case order, missing values as read. Returns the count;
// 0 when the column cannot be read.
int readSelectedColumn(AnalysisSession& session, std::vector<double>& buffer, int32_t variable,
                       std::span<const int32_t> mask);

// As readSelectedColumn, without the missing values; -1 when the column
// cannot be read.
int readValidValues(AnalysisSession& session, int32_t variable, std::vector<double>& buffer,
                    std::span<const int32_t> mask);

// Missing values replaced by the marker. Without a mask every case of the file
// in case order, whatever the selection; with a mask the selected and not
// excluded cases, packed. -1 when the column cannot be read.
int readMarkedColumn(AnalysisSession& session, std::vector<double>& buffer, int32_t variable,
                     std::span<const int32_t> mask);

// Fills the mask (resized to the number of cases) from the case selection and
// returns the number of cases it covers: all of the file without a
// selection, else the selection count (at most the number of cases).
int buildExclusionMask(const AnalysisSession& session, std::vector<int32_t>& mask);

// Excludes cases by missing values of the listed variables:
//   mode 0: the first variable only; a missing case gets 1;
//   mode > 0, or mode < 0 with one variable: a case missing in any gets 1;
//   mode < 0 with two or more: a case stays excluded when it was, is excluded
//   when missing in every listed variable, and is included otherwise.
// 1 when done, 0 when a column could not be read (earlier variables' marks
// stay).
int markMissingCases(int mode, int count, std::span<int32_t> mask,
                     std::span<const int32_t> variables, int64_t numberOfCases,
                     AnalysisSession& session);

// Moves the numeric variables of the list to its front, in order, logs the
// alphanumeric ones with the role word, and returns how many remain.
int dropAlphanumericVariables(int count, std::span<int32_t> variables, const char* roleWord,
                              AnalysisSession& session);

// The case summary block of the listings; returns its length. A negative
// count ends the text before its line.
int formatCaseSummary(std::string& buffer, int selectedVariables, const std::string& fileName,
                      int casesInFile, int casesUsed, int casesDeleted);

const LabelRecord* findLabelRecord(const LabelRecord* firstRecord, const char* name);

// The label of the value, or the value formatted "%8g" in as many digits as
// hold it (heldValueText).
void formatValueLabel(const LabelRecord* record, std::string& buffer, double value);
// The label of categories[k], one of a table's sorted distinct values, or
// its text in eight places that tells it from the values beside it
// (categoryNameText): the one rule of every table that names categories.
void formatValueLabel(const LabelRecord* record, std::string& buffer,
                      std::span<const double> categories, std::size_t k);

// The frequency tables' range mark of a value: where the variable's
// descriptor gives a range (missing code 3 below missing code 2), " >" for a
// value above it and " <" for one below it; "  " otherwise, and for every
// value of a variable that gives no range (codes left at 0, say). Codes 2
// and 3 give a range only where the missing-code kind leaves them free (0,
// or a kind that selects no rule: no missing codes; 1: code 1 alone); under
// kinds 2 to 5 they are missing codes themselves (discrete codes, or the
// missing range from code 3 to code 2), and no value is marked.
const char* rangeMark(double value, double maximum, double minimum, double kind);

}  // namespace tabulon
