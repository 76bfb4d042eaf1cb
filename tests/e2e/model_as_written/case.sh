# The run fits the model as written or none: a header that names no section,
# a statement that is neither a keyword nor an item list, a word outside its
# keyword's list and the like are errors naming the statement (and its
# record). Each case is base.txt changed by sed; each ends with status 2
# after the pass that found it, estimates nothing, leaves the inputs as they
# were and writes nothing but the listing.
run_pellam IN=base.txt OUT=run.out LEN=1000000
expect_status 0
expect_output "Iteration:"
base_fit=$(grep '^Iteration:' .stdout | tail -n 1)
rm -f run.out run.html
snapshot base.txt items.dat
while IFS='|' read -r edit line; do
  sed "$edit" base.txt >case.txt
  run_pellam IN=case.txt OUT=run.out LEN=1000000
  expect_status 2
  expect_file_line run.out "$line"
  expect_file_line run.out "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
  expect_no_output "Iteration:"
  expect_unchanged base.txt items.dat
  expect_only_files base.txt items.dat case.txt run.out
  rm -f case.txt run.out
done <<'CASES'
s#/MODEL#/MDOEL#| *** ERROR *** RECORD    6: /MDOEL NAMES NO SECTION.
s#/MODEL#/MO#| *** ERROR *** RECORD    6: /MO NAMES NO SECTION.
s#ESTIMATE=#EATIMATE=#| *** ERROR *** MODEL SECTION, RECORD    7: EATIMATE=MML;
s#ESTIMATE=#ESIMATE=#|               THE KEYWORD ESTIMATE IS WRITTEN WITH T AS ITS THIRD LETTER (ESTIMATE=MML;).
s#=MML#=MLE#|               ESTIMATE= TAKES MML, MCEM, MCMC, MOKKEN OR LATENT.
s#=2PL#=3LP#| *** ERROR *** MODEL SECTION, RECORD    7: PARAMETER=3LP;
s#BI=#TRAIT=EXP; BI=#|               TRAIT= TAKES ML, EAP, MAP OR MC.
s#BI=ITEM1-ITEM5#ITEM1-ITEM5#|               AND IT IS NO FACTOR LIST (ITEM1-ITEM4 ON F1;).
s#BI=ITEM1-ITEM5#BI=ITEM5-ITEM1#|               THE ITEM RANGE ITEM5-ITEM1 RUNS BACKWARDS: ITEM5 COMES AFTER
s#BI=ITEM1-ITEM5;##| *** ERROR *** THE MODEL SECTION NAMES NO ITEM: NAME THEM IN A FAMILY LIST
s#BI=ITEM1-ITEM5#GR=(3)ALL#| *** ERROR *** MODEL SECTION, RECORD    8: GR=(3)ALL;
s#USE=ITEM1-ITEM5;#USE=ITEM1-ITEM5; GROUP=ITEM4; GROUP=ITEM5;#;s#BI=ITEM1-ITEM5#BI=ITEM1-ITEM3#| *** ERROR *** SPECIFICATION SECTION, RECORD    5: GROUP=ITEM5;
s#USE=#OUTPUT=XYZ; USE=#|               OUTPUT= TAKES HTML.
s#/END#/SIMULATION\nTYPE=BOOTSTRAP; REPLICATIONS=2; SAVE=XYZ;\n/END#|               ERROR: SAVE TAKES COMBINED, SEPARATE OR NO.
s#=2PL#=RASCH#;s#/END#/CONSTRAINTS\n$1-5A1=1.0*;\n/END#| *** ERROR, ITEM   1 IS A RASCH ITEM: ITS SLOPE IS FIXED AT 1, AND A START
s#/END#/VARIANCES\nF1=2;\n/END#|               A FIXED VARIANCE IS 1: FREE IT WITH * (F1=*; OR F1=2*;).
s#/END#/TECHNICAL\nL=XX;\n/END#|          ERROR: L= TAKES CH, PH OR Q3.
s#/END#/PRINT\nCL=MAYBE;\n/END#|          ERROR: CL= TAKES YES OR NO.
s#/END#/PRINT\nEI=5;\n/END#|          ERROR: EI TAKES NO VALUE, OR YES OR NO: EI=5 IS NOT READ.
s#/END#/OUTPUT\nPARAMETERS=KEEP; ST;\n/END#| *** ERROR *** PARAMETERS TAKES NO VALUE, OR YES OR NO: PARAMETERS=KEEP IS NOT READ.
s#/END#/SAVE\nFILE='p.txt'; CONTENT=XYZ;\n/END#|          ERROR: CONTENT= TAKES PARA, HESS, RAW OR NO.
s#/SPECIFICATION#/LABELS\nV1=ITEM2;\n/SPECIFICATION#;s#USE=ITEM1-ITEM5;##;s#BI=ITEM1-#BI=ITEM2-#| *** ERROR *** LABELS SECTION, RECORD    4: V1=ITEM2;
s#/SPECIFICATION#/LABELS\nV1=SAME; V2=SAME;\n/SPECIFICATION#;s#USE=ITEM1-ITEM5;##;s#BI=ITEM1-#BI=SAME,ITEM3-#|               THE NAME SAME BELONGS TO V1 ALREADY: ONE VARIABLE A NAME.
s#/SPECIFICATION#/LABELS\nV1='A b';\n/SPECIFICATION#|               A B IS NO VALID NAME.
CASES

# A keyword that takes no value, written as a switch is: EI=YES keeps the
# echo file as EI does, EI=NO is as if not written (so is an OUTPUT
# keyword's NO); the fit is the base one.
while IFS='|' read -r section statements kept; do
  sed "s#/END#/$section\n$statements\n/END#" base.txt >case.txt
  run_pellam IN=case.txt OUT=run.out LEN=1000000
  expect_status 0
  [[ $(grep '^Iteration:' .stdout | tail -n 1) == "$base_fit" ]] || fail "$statements: another fit"
  ! grep -q "ERROR" run.out || fail "$statements: $(grep ERROR run.out)"
  if [[ $kept == yes ]]; then expect_file run.KHF; else expect_no_file run.KHF; fi
  rm -f case.txt run.out run.html run.KHF
done <<'CASES'
PRINT|EI;|yes
PRINT|EI=YES; CL=NO;|yes
PRINT|EIGHT=NO; CL=NO;|no
OUTPUT|PA=YES; STANDARD=NO; ALL;|no
CASES

# Quotes are no part of a name: the item named 'Abc' is ABC in the lists
# (quoted or not) and the tables, and the fit is the unlabelled one. A
# statement without effect gets a note, and the run goes on.
for list in "'Abc',ITEM2-ITEM5" "ABC,ITEM2-ITEM5"; do
  sed "s#/SPECIFICATION#/LABELS\nV1='Abc';\n/SPECIFICATION#; s#ITEM1-ITEM5#$list#g" base.txt >case.txt
  run_pellam IN=case.txt OUT=run.out LEN=1000000
  expect_status 0
  [[ $(grep '^Iteration:' .stdout | tail -n 1) == "$base_fit" ]] || fail "$list: another fit"
  grep -q "^       1  ABC  *2PL " run.out || fail "$list: no estimate line of ABC"
  ! grep -q "<td>'Abc'</td>" run.html || fail "$list: the report names the item with its quotes"
  grep -q "<td>ABC</td>" run.html || fail "$list: the report does not name ABC"
done
sed 's#BI=#WEIGHT=1; BI=#' base.txt >case.txt
run_pellam IN=case.txt OUT=run.out LEN=1000000
expect_status 0
expect_file_line run.out " *** NOTE *** MODEL SECTION, RECORD    8: WEIGHT=1;"
expect_file_line run.out "               THIS STATEMENT HAS NO EFFECT."
[[ $(grep '^Iteration:' .stdout | tail -n 1) == "$base_fit" ]] || fail "the note changed the fit"
