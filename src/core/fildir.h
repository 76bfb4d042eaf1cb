// fildir.h: folders of file names. Both "/" and "\" separate folders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pellam {

// The folder of the file open on UNIT: NAME receives the file's name as it
// was opened and LENGTH the position (1-based) of its last separator, so that
// NAME(1:LENGTH) is the folder with its trailing separator. When the name has
// no separator, or no file is open on UNIT, NAME is blank and LENGTH 0.
void FILDIR(int32_t unit, std::string& name, int32_t& length);

// True when NAME contains a folder separator.
bool ISPATH(std::string_view name);

// True when NAME is absolute: it begins with a separator or a drive letter
// and colon.
bool is_absolute_name(std::string_view name);

// FOLDER (blanks trimmed) put in front of NAME (blanks trimmed), unless NAME
// is absolute or already begins with FOLDER: a folder is put in front once.
std::string with_folder(std::string_view folder, std::string_view name);

// The listing's folder: FILDIR of the listing unit, up to and including its
// last separator; empty when the listing's name has none.
std::string listing_folder();

// The file that a name the model file gives for reading stands for, found
// by one rule whichever routine reads it: a relative NAME is looked up
// first in the model file's folder (MODELDIR, where the data files are),
// then in OWN_FOLDER (where the reading routine itself looks, such as the
// listing's folder); the first folder that holds the file (under the name
// or its case-insensitive match, rt::found_file) gives the name, the model
// file's folder when neither does. An absolute NAME stands as it is.
// Trailing blanks of NAME are not part of it.
std::string input_file_name(std::string_view name, std::string_view own_folder);

// NAME (blanks trimmed) without the extension of its last path component:
// from the last "." of that component on. The folder is kept; a name whose
// last component has no "." is its own stem. Files the program names after
// the model file or the listing (report, curve, score, result files) take
// this stem: "runs/run1.out", "run1" and "run1." all give "runs/run1" or
// "run1", and "my.dir/run" keeps "my.dir/run".
std::string derived_stem(std::string_view name);

// TEXT without trailing blanks, carriage returns, line feeds and NULs.
std::string_view trim_right(std::string_view text);

}  // namespace pellam
