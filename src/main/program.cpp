// program.cpp: the pellam program.
#include <string>
#include <vector>

#include "core/output_files.h"
#include "core/units.h"
#include "input/readin.h"
#include "main/main_entry.h"
#include "main/records.h"
#include "runtime/rt.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  pellam::reset_records();
  try {
    const int status = pellam::MAIN__(args);
    rt::close_all();
    pellam::reset_records();  // removes what a run left unfinished
    return status;
  } catch (const rt::Stop& s) {
    // The echo file is kept as at a normal end (PRINT EI); the other
    // outputs the stop left unfinished are named on the listing and the
    // window; a stop after a failed listing write ends with status 1 too.
    pellam::KHFFIL(2);
    pellam::drop_unfinished_outputs(pellam::UNIT_LISTING);
    const bool listed = pellam::LISTING_CLOSED();
    rt::close_all();
    pellam::reset_records();
    if (!s.text.empty()) rt::console(s.text);
    return listed ? s.status : 1;
  }
}
