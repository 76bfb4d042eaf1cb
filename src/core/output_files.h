// output_files.h: the output files of a run: where a name goes, how a file
// is written so that a failure never damages what its name stood for, what
// a file that cannot be written does to the run, and the check of the
// outputs a run will write, made before it estimates.
//
// Where outputs go. A relative name that the model file gives (SAVE FILE=,
// MODEL PLOT=), with a folder part or without, is taken from the model
// file's folder, whatever folder the listing is in (the folder is put in
// front once, with_folder); an absolute name stands as it is. A name the
// run makes from another name keeps that name's folder: the plot file's
// text copy and R script that of the plot file, the score plot files and
// the Ramsay curve files the model file's, the outcome report and the other
// files named after the listing the listing's. The fixed hand-off names
// (SCORE2KDF.TMP, LCCLASS2KDF.TMP) go beside the listing.
//
// Writing. open_output opens a new file that takes its name only when
// close_output (or close_outputs, for a set of files that stand together)
// finds it complete (rt::open_replacing): a name that stands for a link, a
// device or a fifo is never opened, a failed write leaves the old file
// whole, and nothing of a file that was not written stays behind. A file
// that cannot be opened or written is named on the listing with the reason,
//   "(/' *** ERROR *** THE FILE ',A,' COULD NOT BE WRITTEN')" and
//   "(15X,A)" (the reason, output_failure_reason),
// and on the window in one line; the run goes on without it and ends with
// status 2 (IRTEND.files_not_written counts them).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/rt.h"

namespace pellam {

// NAME (blanks trimmed) as a name the model file gives for an output: a
// relative NAME with the model file's folder MODELDIR in front (once).
std::string model_output_name(std::string_view NAME);

// LEAF in the listing's folder (listing_folder of fildir.h).
std::string listing_output_name(std::string_view LEAF);

// The reason of open or close error CODE as the listing gives it: a file
// the run reads, no regular file, a folder, a missing folder, no
// permission, or the system's text in capitals.
std::string output_failure_reason(int CODE);

// The listing and window lines of output NAME that could not be written
// for CODE (an rt::open_replacing or close error code, 0 when unknown);
// counts it in IRTEND.files_not_written.
void output_not_written(std::string_view NAME, int CODE);

// Opens output NAME on UNIT (rt::open_replacing); false, with the lines of
// output_not_written, when it cannot be opened.
bool open_output(int UNIT, std::string_view NAME, rt::Form FORM = rt::Form::Formatted);

// Ends output NAME on UNIT: when WRITTEN holds and every write succeeded
// the file takes its name and true is returned; else the new file is gone,
// NAME stands for what it stood for, and output_not_written says so.
bool close_output(int UNIT, std::string_view NAME, bool WRITTEN);

// An output open on its unit, for close_outputs.
struct OpenOutput {
  int unit;
  std::string name;
};

// Ends a set of outputs that stand together (a data file and the script
// that reads it): each takes its name only when WRITTEN holds and every
// one of them was written completely; else none does, and
// output_not_written names the first whose writes failed (the last of the
// set, when WRITTEN is false and no write failed).
bool close_outputs(std::span<const OpenOutput> FILES, bool WRITTEN);

// Opens output NAME on UNIT as one of the set FILES (open_output), added
// to it when open; false when it cannot be opened.
bool open_output_of(std::vector<OpenOutput>& FILES, int UNIT, std::string_view NAME,
                    rt::Form FORM = rt::Form::Formatted);

// Drops the new files of outputs still open when the run stops (every unit
// of rt::open_replacing but LISTING): each is named as output_not_written
// names a file, with the cause of its failed writes, or "THE RUN STOPPED
// BEFORE IT WAS COMPLETE."; what stood under its name stays.
void drop_unfinished_outputs(int LISTING);

// Drops a set left unfinished after one of its files could not be opened
// (which open_output has said): the new files of the others are gone, and
// their names stand for what they stood for.
void drop_outputs(std::span<const OpenOutput> FILES);

// An output that a run is going to write, known once the model file has
// been read: its name, what it is (ROLE, as the listing names it: "THE
// ITEM PARAMETER FILE") and where the name comes from. Without
// WRITTEN_BY_A_RUN the model file gives the name, or it is a fixed name of
// the run: a regular file of that name is replaced. Otherwise the run
// makes the name from another one, and it replaces only a file that an
// earlier run wrote: one for whose first bytes (at most HEAD_BYTES of
// them) WRITTEN_BY_A_RUN is true.
struct PlannedOutput {
  std::string name;
  std::string_view role;
  bool (*written_by_a_run)(std::string_view head) = nullptr;
};
inline constexpr std::size_t HEAD_BYTES = 65536;

// True when the existing file NAME is one that an earlier run wrote as
// OUTPUT (OUTPUT.written_by_a_run of its first bytes).
bool written_by_a_run(std::string_view NAME, const PlannedOutput& OUTPUT);

// The first line of HEAD, without its line end (the whole of HEAD when it
// has none).
std::string_view first_line(std::string_view HEAD);

// True when the outputs A and B of a run would be one file: the same
// existing file (by any name: a hard or a symbolic link, "./"), or names
// whose folders are one folder (by any path to it, a linked folder too)
// and whose last components differ in letter case at most (one file
// wherever letter case is not told apart, and a file that a later
// case-insensitive open of either name would find).
bool same_output_file(std::string_view A, std::string_view B);

// Checks the outputs a run is going to write before it estimates. First
// every two outputs that would be one file (same_output_file): the later
// one is refused, its reason line naming both outputs and the earlier
// one's name ("THE PLOT FILE'S TEXT COPY AND THE ITEM PARAMETER FILE c.dat
// ARE ONE FILE."). Then each other output is refused when its name stands
// for a file the run reads (by any name, or a letter-case variant of one,
// model_input_file), for a folder, or for anything but a regular file (a
// link, a device, a fifo); when its last component is longer than the file
// system takes; when its folder is missing or cannot be written, or the
// file cannot be written; and, for a name the run makes,
// when a file of that name exists that no run wrote. Each refusal gives
// the lines of output_not_written (without counting it there) and one
// model-file error (RUNOPT.ERRCODE); returns the number of refusals.
// Nothing is opened or written.
int32_t check_planned_outputs(std::span<const PlannedOutput> OUTPUTS);

}  // namespace pellam
