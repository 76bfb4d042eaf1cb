// run_state.cpp: the memory message.
#include "core/run_state.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {

void memory_message(int32_t LEN, int64_t NEEDED, int32_t CODE) {
  // The phase that ran short is not the last to need words: the figure is
  // what the rest of the run needs too.
  NEEDED = std::max(NEEDED, RUN_NEED);
  RUNOPT.ERRCODE = CODE;
  IRTEND.early = 1;
  IRTEND.shortfall = 1;
  // Nine columns a figure, more where a figure needs them (LEN= may have
  // ten digits, a need any number), and a blank before a figure that fills
  // its columns, so that it never runs into the text before it.
  const auto figure = [](int64_t v) {
    const std::string f = rt::int_field(v, 9);
    return f.front() == ' ' ? f : " " + f;
  };
  rt::write(
      UNIT_LISTING,
      "(/' *** ERROR ***',A,' INTEGER WORDS OF MEMORY WERE ALLOCATED.',A,' WORDS ARE NEEDED')",
      {figure(LEN), figure(NEEDED)});
  // The exit code is the status the process ends with (a run that ends
  // early ends with 2); the phase that ran short has a line of its own.
  rt::write(UNIT_LISTING, "(' EXIT CODE = ',I4)", {EXIT_EARLY});
  rt::write(UNIT_LISTING, "(' THE WORK ARRAY RAN SHORT IN PHASE',I3,': ',A)",
            {CODE, std::string_view(phase_name(CODE))});
  // The message above stands only in the listing: the window says what to
  // do, with the figure.
  const std::string advice = memory_advice(LEN, NEEDED);
  rt::write(UNIT_LISTING, "(A)", {std::string_view(advice)});
  rt::console(advice);
}

std::string_view phase_name(int32_t CODE) {
  switch (CODE) {
    case PHASE_START: return "START OF THE RUN";
    case PHASE_CIA: return "ITEM STATISTICS";
    case PHASE_POLY: return "CORRELATIONS AND FACTOR ANALYSIS";
    case PHASE_PATTERNS: return "DATA AND RESPONSE PATTERNS";
    case PHASE_MML: return "MML ESTIMATION";
    case PHASE_MCEM: return "MCEM ESTIMATION";
    case PHASE_MCMC: return "MCMC, MOKKEN SCALING OR LATENT CLASSES";
    case PHASE_FILES: return "DIF TESTS AND OUTPUT FILES";
    default: return "UNKNOWN";
  }
}

std::string memory_advice(int32_t LEN, int64_t NEEDED) {
  const std::string need = std::to_string(std::max<int64_t>(NEEDED, 0));
  if (NEEDED > std::numeric_limits<int32_t>::max())
    return " *** ERROR *** THIS RUN NEEDS " + need +
           " WORDS OF MEMORY, MORE THAN LEN= CAN GIVE (AT MOST 2147483647).";
  if (LEN <= 0 && LEN_ABOVE_LIMIT)
    return " *** ERROR *** THE LEN= GIVEN IS TOO LARGE: AT MOST 2147483647 WORDS CAN BE GIVEN;"
           " THIS RUN NEEDS LEN=" +
           need + " OR MORE (WORDS OF MEMORY), E.G. LEN=8000000";
  if (LEN <= 0) {
    // Most runs need several million words; the figure here is the least
    // any run takes.
    std::string model(MODELFN.trimmed());
    if (model.empty() || model.find(' ') != std::string::npos) model = "model.txt";
    return " *** ERROR *** NO WORK SPACE WAS GIVEN: RUN THE PROGRAM WITH LEN=" + need +
           " OR MORE (WORDS OF MEMORY), E.G. pellam IN=" + model + " LEN=8000000";
  }
  return " *** ERROR *** LEN=" + std::to_string(LEN) + " IS TOO SMALL: THIS RUN NEEDS LEN=" + need +
         " OR MORE (WORDS OF MEMORY).";
}

}  // namespace pellam
