// model_files.h: the files that the model file names, found by one rule and
// kept from being written over.
//
// Files named for reading: the model file itself, the data file of every
// group (FILENM entries 1 to 100, already put in the model file's folder by
// the SPECIFICATION parser),
// the EQUATE section's forms X and Y (entries 194 and 195) and the given
// parameter file of the MODEL keyword PF (entry 196). Each stands for the
// file input_file_name (fildir.h) finds: the data files with the model
// file's folder as their readers' own, the forms and the parameter file with
// the listing's folder. File named for writing: the SAVE section's file
// SAVEFN(1).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellam {

// A file that the model file names for reading: its name as its reader
// opens it (rt::found_file of input_file_name) and what it is ("model",
// "data", "form" or "parameter").
struct ModelInput {
  std::string path;
  std::string_view kind;
};

// The existing files that the model file names for reading, in the order
// above (a file named twice appears twice).
std::vector<ModelInput> model_input_files();

// Counts every file of model_input_files as a file the run reads
// (rt::reserve_input): no output of the run is opened over one of them, even
// before its reader opens it.
void reserve_model_inputs();

// The first of model_input_files that NAME names (by any name: a link, "./",
// another path to the same file) or would hide once created (a missing NAME
// that differs from the file's name in letter case only, rt::shadows); an
// empty path when none.
ModelInput model_input_file(std::string_view name);
// The same among FILES (a list model_input_files gave), for a caller that
// looks up several names.
ModelInput model_input_file(std::string_view name, std::span<const ModelInput> files);

// The first file that the model file names for reading that NAME names
// whether the file exists or not: an existing one as model_input_file
// finds it, a missing one by its name (same_output_file of
// core/output_files.h: the same folder and name, letter case aside), the
// name its reader would look for (input_file_name) as the path. A new
// file of name NAME would be read in that file's place.
ModelInput model_input_named(std::string_view name);

// True when A and B name the same file: the same existing file, or, when
// either does not exist yet, the same path once both are made absolute and
// normal ("/" and "\" alike). Blank names name nothing.
bool same_file_name(std::string_view a, std::string_view b);

}  // namespace pellam
