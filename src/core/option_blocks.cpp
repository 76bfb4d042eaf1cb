// option_blocks.cpp: program-start values of the option blocks.
#include "core/option_blocks.h"

namespace pellam {

// Assigns each block a fresh default object, so the member initialisers in the header stay the one
// source of its start values; free-standing settings repeat theirs here by hand.
void reset_option_blocks() {
  RUNOPT = Runopt{};
  FACINF = Facinf{};
  TECOPT = Tecopt{};
  CTLCOM = Ctlcom{};
  VARCODE = Varcode{};
  SIMOPT = Simopt{};
  MCMCST = Mcmcst{};
  SIMPAR = Simpar{};
  SAVOPT = Savopt{};
  ECHOIO = Echoio{};
  STMBUF = Stmbuf{};
  MLVOPT = Mlvopt{};
  OMITCODES = Omitcodes{};
  FILENM = Filenm{};
  SAVEFN = Savefn{};
  // A default Grptitle would hold zero bytes, so the titles are blanked one by one.
  for (auto& g : GRPTITLE) g.set_blank();
  KEYCOM = Keycom{};
  DIFANC = Difanc{};
  EQTCOM = Eqtcom{};
  DATDES = Datdes{};
  GRPCOM = Grpcom{};
  COVCOM = Covcom{};
  MLRCOM = Mlrcom{};
  PARVAL = Parval{};
  QUADGR = Quadgr{};

  DATFMT.set_zero();
  PLTNAM.set_zero();
  PRTNAM.set_zero();
  // Starts as blanks, unlike its neighbours: is_blank() is false for zero bytes.
  OUTDATFN.set_blank();
  SIMDATFN.set_zero();
  SEED = 123456789.0;
  MIXFLAG = 0;
  PARTFLAG = 0;
  FORMTEXT.set_zero();
  formtext_flag = 0;
  SAVEMISS = "*";
  SAVESEL.set_zero();
  CONVTEXT.set_zero();
  ROLFLAG = 0;
  IRWLD = 0;
  JWDIFF = 0;
  FMFLAG = 0;
  KOFLAG = 0;
  IRLM = 0;
  MODELFN.set_zero();
  MODELDIR.set_zero();
  OUTFN.set_zero();
}

}  // namespace pellam
