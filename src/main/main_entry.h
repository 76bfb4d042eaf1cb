// main_entry.h: the program entry and the start-up dialogue.
//
// MAIN__ finds the model file, the listing and the work-array size (INNAM),
// allocates the work array and the character work area, hands them to the run
// sequencer IRT and, after the run, writes the closing lines of the listing,
// finishes the HTML form of the listing and tells the window that the run is
// done. The window is standard output; console answers come from standard
// input, end of input counting as a blank answer.
//
// Names taken here and read by later phases: MODELFN, MODELDIR and OUTFN
// (input/option_blocks.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/option_blocks.h"

namespace pellam {

// Size of the character work area handed to the run sequencer.
inline constexpr int32_t CW_LENGTH = 200000;

// Runs the program with the command-line arguments ARGV (ARGV[0] the command
// itself) and returns the exit status of a run that was not stopped: 0 after a
// normal end, 2 when the run sequencer ended the run early on model-file
// errors or a work-space shortfall, or an output file could not be written. Immediate stops (usage text, missing model
// file, failed allocation, stops inside the run) leave through rt::stop.
int MAIN__(std::span<const std::string> ARGV);

// Flushes the listing at a phase boundary. A listing that cannot be
// written (disk full, the file size limit) ends the run at once: a message
// on standard error and an immediate stop with status 1.
void LISTING_CHECKPOINT();
// Closes the listing: its new file takes the listing's name when it was
// written completely (flushed and closed without a write error) and the
// name is none that the model file gives for reading (checked here when a
// stop came before LISTING_TO_FILE checked it: "Fatal error: output file
// NAME is a data file" on the window, the new file dropped). Otherwise
// false, with the message on standard error or the window; the name
// stands for what it stood for.
bool LISTING_CLOSED();
// A listing whose name is an existing file is held in memory (under its
// name, so that its folder is known) until the second pass has named the
// files the run reads; this moves it to its new file then. A listing whose
// name is one the model file gives for reading (model_input_named: by any
// name, the file existing or not) never takes it: "Fatal error: output
// file NAME is a data file" (or a model, form or parameter file) in the
// window and a stop with status 1. Checks once, after that does nothing.
void LISTING_TO_FILE();
// Forgets a listing still held in memory for its file (part of the
// program-wide reset of the records).
void reset_pending_listing();

// Start-up dialogue: command line (GETCMD) or the three prompts, decoding of
// the work-array length, echo of the answers to the window, opening of the
// model file (unit 8) and the listing (unit 3), which is written to a new
// file (rt::open_replacing) that takes its name when LISTING_CLOSED closes
// it. Sets MODELFN, OUTFN, MODELDIR; returns LEN (0 for a blank,
// non-numeric or too large length text).
// A blank or unopenable model name stops with
// "Fatal error: incorrect input model file ". A blank listing name becomes the
// model file's name with its extension replaced by "out". A listing name that
// stands for a link, a device or a fifo stops the run before anything is
// written (" *** ERROR *** THE FILE NAME COULD NOT BE WRITTEN: IT IS NO
// REGULAR FILE ...", status 2).
void INNAM(int32_t& LEN, std::span<const std::string> ARGV);

// Command-line decoding. ARGV holds the arguments including the command.
// Keys (first two characters, upper-cased, of an argument holding "="):
//   IN -> MODELFN, OU -> OUTFN (the text after the first "=", case kept,
//   "#" turned into a blank, whole: take_file_name), LE -> LENTXT (at most 12 characters), NO and
//   unknown arguments store nothing. An argument beginning with "?", "H" or "h"
//   writes the usage text to the window and stops (status 0). CMDGIVEN is 1
//   when at least one argument followed the command.
void GETCMD(int32_t& CMDGIVEN, Text<FILE_NAME_LENGTH>& OUTFN, Text<12>& LENTXT,
            std::span<const std::string> ARGV);

// Stores the file name VALUE (of IN=, OUT= or a prompt, named by WHAT) in
// NAME whole; a name longer than NAME holds is never cut: the window says
// "Fatal error: the WHAT name is longer than 4096 characters" and the run
// stops (status 1) before any file is opened.
void take_file_name(Text<FILE_NAME_LENGTH>& NAME, std::string_view VALUE, std::string_view WHAT);

// The work-array length of LENTXT: the leading digits of its 12 characters
// (none, or a leading blank, gives 0); a value above 2147483647 gives 0.
int32_t decode_len(const Text<12>& LENTXT);
// True when those digits exceed the largest work array (2147483647 words).
bool len_above_limit(const Text<12>& LENTXT);

// The listing name derived from a model file name: the extension of its last
// path component replaced by "out" ("run.txt" -> "run.out", "run" -> "run.out").
std::string default_listing_name(std::string_view model);

// Writes TEXT whole as one window line beginning with a blank. ROW, COLUMN and
// N have no effect.
void DRAW(int32_t ROW, int32_t COLUMN, std::string_view TEXT, int32_t N);

// Does nothing.
void BEEP();

// Reads one free-format value from the console into TEXT (blank at end of
// input); A and B are not used.
void RREAD(std::string& TEXT, int32_t A, int32_t B);

}  // namespace pellam
