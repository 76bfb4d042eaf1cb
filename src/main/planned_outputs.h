// planned_outputs.h: the output files a run is going to write, as far as the
// model file names them once it has been read: the listing, the item
// parameter file (SAVE CONTENT=PARA or HESS), the plot file with its text
// copy and script (MODEL PLOT=), after an MML estimation the score plot
// files and the hand-off file of the person scores (TRAIT=ML, EAP or MAP;
// DS=YES), the Ramsay curve files (BSPLINE=) and the outcome report, the
// results page of an MCEM run, the sample file of an MCMC run, the class
// file of a latent class analysis (DS=YES) and, for a simulation study that
// saves, the generated data and the replication summary, each under the
// name its writer takes (see core/output_files.h) and with what it is. A
// name the run makes from another name carries the test by which a file
// that an earlier run wrote under it is recognised: the first lines a
// writer of the program writes (the format tag of a ZUV file), of any of
// its kinds, since kinds share names (the outcome report of an MML run and
// the results page of an MCEM run of one model file).
#pragma once

#include <vector>

#include "core/output_files.h"

namespace pellam {

std::vector<PlannedOutput> planned_outputs();

}  // namespace pellam
