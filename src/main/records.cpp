// records.cpp: program-wide reset of the records and of the state that
// routines keep between calls.
#include "main/records.h"

#include "data/runwords.h"
#include "input/option_blocks.h"
#include "input/readin.h"
#include "input/stogen.h"
#include "main/irt.h"
#include "model/model_records.h"
#include "numerics/ranlib.h"
#include "optim/setulb.h"

namespace pellam {

void reset_records() {
  reset_option_blocks();
  reset_readin_saved();
  reset_statement_store();
  reset_run_words();
  reset_model_records();
  reset_ranlib();
  reset_mainlb_saved();
  IRTEND = IrtEnd{};
}

}  // namespace pellam
