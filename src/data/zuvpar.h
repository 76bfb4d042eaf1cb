// zuvpar.h: the item parameter file in its ZUV form (the SAVE section
// without TYPE=TEXT, output/wrpara.h) read back by its columns.
//
// The file holds one row per item of the first group and the columns
//   ITEMNAME                    the item's label (a text column, as written
//                               at most 8 characters)
//   BETA(B), or BETA(B1) ..     the category values beta_k of the item's
//                               slots k + 2 (a model of two categories has
//                               the one column BETA(B)): for dichotomous
//                               and graded items those of the logit
//                               a theta - beta_k, for partial credit items
//                               the intersections, for rating scale and
//                               nominal items the listing's B_k
//   ALPHA, or ALPHA1 ..         the slopes, one column per dimension
//   GUESSING                    the lower asymptotes, when any item has one
//   LOCATION                    the rating scale items' locations, when any
//                               item is one
//   CSLOPE1 ..                  the nominal items' category slopes, when any
//                               item is one
//   ITEMTYPE                    the item's model code (the text form's type
//                               code: 11 to 14 and 1 dichotomous, 2 partial
//                               credit, 3 rating scale, 4 graded, 5
//                               nominal); files written before it was kept
//                               have no such column
// A slot that is not part of an item's model is written as the marker
// 1.0E35; such a value, a value the column's missing codes mark, and a
// value that is not finite read as NaN here.
//
// read_item_parameter_zuv reads PATH (the name as found, rt::Status::Old on
// UNIT_PARREAD) and says what it is:
//   ZuvParameters::not_zuv       no ZUV file (no format tag), or missing;
//   ZuvParameters::other_layout  a ZUV file whose columns are not those
//                                above (another file of the format), or
//                                that holds a column twice (WHY names it;
//                                empty otherwise);
//   ZuvParameters::damaged       a ZUV file (its format tag at its place)
//                                that is cut short (WHY names the part it
//                                ends in: its header, a column's descriptor
//                                or values), that ends before its counts
//                                say, or whose layout cannot be followed
//                                (WHY says how);
//   ZuvParameters::read          FILE holds its columns.
// Nothing is written to the listing; the caller names the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellam {

struct ItemParameterFile {
  std::vector<std::string> names;          // ITEMNAME, blanks around the text removed
  std::vector<std::vector<double>> beta;   // beta[k - 1][i]: BETA(B) or BETA(Bk) of row i
  std::vector<std::vector<double>> alpha;  // alpha[d - 1][i]: ALPHA or ALPHAd of row i
  std::vector<double> guessing;            // GUESSING of row i; empty without the column
  std::vector<double> location;            // LOCATION of row i; empty without the column
  std::vector<std::vector<double>> cslope; // cslope[k - 1][i]: CSLOPEk of row i
  std::vector<double> item_type;           // ITEMTYPE of row i; empty without the column
  int32_t rows() const { return int32_t(names.size()); }
};

enum class ZuvParameters { not_zuv, other_layout, damaged, read };

ZuvParameters read_item_parameter_zuv(const std::string& path, ItemParameterFile& file,
                                      std::string& why);

// True when the file PATH begins as a ZUV file does (its format tag).
bool is_zuv_file(const std::string& path);

}  // namespace pellam
