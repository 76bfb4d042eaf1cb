# The LEN= that the memory message names carries the whole run: followed
# once, the run ends normally, whichever phase would have run short next.
# The data (120000 cases of five 2PL items and a group code, drawn by awk)
# take more than the least LEN, 1000000 words, so the first message comes
# from the data region, before any later phase's size is known; the runs
# reach the phases that need more than the pattern table: the files after
# the estimation, the Lagrange-multiplier tests, the refit of latent
# classes, Mokken's sorted copy of the cases, a bootstrap's drawn cases, the
# MCMC sampler.
awk 'BEGIN { srand(20261215)
  for (i = 0; i < 120000; i++) {
    g = 1 + i % 2; u1 = rand(); u2 = rand()
    t = sqrt(-2 * log(u1 + 1e-12)) * cos(6.283185307 * u2) + 0.3 * (g - 1); line = ""
    for (j = 0; j < 5; j++) line = line (rand() < 1 / (1 + exp(-(t - (j - 2) * 0.5))) ? 1 : 0)
    print line g } }' >cases.dat
model() { # model NAME STATEMENTS...: the model file NAME.txt
  local name=$1
  shift
  { printf "/TITLE\n%s\n/SPECIFICATION\nDATA='cases.dat'; VARIABLES=6; CASES=120000; FORMAT='(6F1.0)';\n" "$name"
    printf '%b\n' "$@"
    printf '/END\n'; } >"$name.txt"
}
model files "USE=ITEM1-ITEM5;\n/MODEL\nESTIMATE=MML; BI=ITEM1-ITEM5; PLOT='curves.zuv';\n/TECHNICAL\nITER=5;\n/SAVE\nFILE='par.txt'; CONTENT=PARA; TYPE=TEXT;"
model lmtest "USE=ITEM1-ITEM6; GROUP=ITEM6;\n/MODEL\nESTIMATE=MML; BI=ITEM1-ITEM5;\n/TECHNICAL\nITER=5;\n/DIF\nAN=ITEM1;"
model refit "USE=ITEM1-ITEM5;\n/MODEL\nESTIMATE=LATENT; CL=2; LC=YES; BI=ITEM1-ITEM5;\n/TECHNICAL\nITER=5;"
model mokken "USE=ITEM1-ITEM5;\n/MODEL\nESTIMATE=MOKKEN; BI=ITEM1-ITEM5;"
model bootstrap "USE=ITEM1-ITEM5;\n/MODEL\nESTIMATE=MML; BI=ITEM1-ITEM5;\n/TECHNICAL\nITER=3;\n/SIMULATION\nTYPE=BOOTSTRAP; REPLICATIONS=2; SEED=5;"
model mcmc "USE=ITEM1-ITEM5;\n/MODEL\nESTIMATE=MCMC; BI=ITEM1-ITEM5; BURN=10;"
for name in files lmtest refit mokken bootstrap mcmc; do
  run_pellam IN=$name.txt OUT=$name.out LEN=1000000
  expect_status 2
  need=$(grep -o 'IS TOO SMALL: THIS RUN NEEDS LEN=[0-9]*' .stdout | grep -o '[0-9]*$')
  [[ -n $need ]] || fail "$name: no LEN= named"
  grep -q "1000000 INTEGER WORDS OF MEMORY WERE ALLOCATED\. *$need WORDS ARE NEEDED" $name.out ||
    fail "$name: the listing names another need than the window's $need"
  run_pellam IN=$name.txt OUT=$name.out LEN=$need
  [[ $STATUS -eq 0 ]] || fail "$name: status $STATUS with LEN=$need: $(grep -h 'WORDS ARE NEEDED\|INSUFFICIENT' $name.out)"
  expect_complete_listing $name.out
done
