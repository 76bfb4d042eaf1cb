// records.cpp: program-wide reset of the records and of the state that
// routines keep between calls.
#include "main/records.h"

#include "DONLP2/o8.h"
#include "analyses/cxem.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/runwords.h"
#include "data/casewords.h"
#include "data/fmrg.h"
#include "data/getcat.h"
#include "data/getptn.h"
#include "data/irtsim.h"
#include "data/mldata.h"
#include "data/ncaseg.h"
#include "data/simul.h"
#include "diagnostics/lmcomn.h"
#include "estimation/spell8.h"
#include "estimation/xtoxd.h"
#include "factor/orthsim.h"
#include "html/htmwri.h"
#include "input/readin.h"
#include "input/recvar.h"
#include "input/simsyn.h"
#include "input/stogen.h"
#include "input/subcon.h"
#include "input/submod.h"
#include "input/subvar.h"
#include "legacy/irtproblem.h"
#include "legacy/legacy_tables.h"
#include "legacy/mmlr.h"
#include "main/irt.h"
#include "main/main_entry.h"
#include "MCEM/execmcem.h"
#include "mcmc/mchtmlout.h"
#include "model/getdpattern.h"
#include "numerics/dzror.h"
#include "numerics/ranlib.h"
#include "numerics/ranlib_deviates.h"
#include "optim/psqp.h"
#include "optim/setulb.h"
#include "optim/uncmin_steps.h"
#include "output/irthtml.h"

namespace pellam {

// Puts the state that routines keep between calls back to its start by calling one reset per
// module, then assigning the few records that have none. It takes no arguments and can be
// repeated: the program entry runs it before MAIN__ and again after the units are closed, on the
// normal and the stopped path alike. A module that gains saved state needs its reset called from
// here, or one run's values reach the next; PMODOP, for example, turns a NEWTON of 0 into 1, which
// would later read as a chosen method.
void reset_records() {
  reset_option_blocks();
  reset_pending_listing();
  reset_readin_saved();
  reset_simsyn_saved();
  reset_statement_store();
  reset_group_save_areas();
  reset_submod_saved();
  reset_subcon_saved();
  reset_subvar_saved();
  reset_run_words();
  reset_case_words();
  reset_getcat_saved();
  reset_model_records();
  reset_spell8_saved();
  reset_moved_start_notes();
  reset_ranlib();
  reset_ranlib_deviates();
  reset_dzror();
  reset_mainlb_saved();
  reset_psqp_saved();
  reset_hookst_saved();
  reset_htmwri_saved();
  reset_legacy_saved();
  reset_dnpset();
  reset_mmlr_saved();
  // Assigning a fresh IrtEnd covers all its members at once. A shortfall left nonzero would make
  // RefusalsToWindow::show return without copying the next run's refusals to the window.
  IRTEND = IrtEnd{};
  LEN_ABOVE_LIMIT = false;
  reset_getptn_saved();
  reset_group_words();
  reset_mldata_words();
  reset_legpat();
  reset_irt_saved();
  reset_fmrg();
  reset_orthsim_saved();
  reset_simul_saved();
  reset_irtsim_saved();
  reset_donlp2_records();
  reset_alfrnd_saved();
  reset_lmcomn();
  reset_irthtml_page();
  reset_mchtmlout();
  reset_mcem_saved();
}

}  // namespace pellam
