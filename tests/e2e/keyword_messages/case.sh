# A statement that the program reads otherwise than it is written says so,
# naming the section, the statement as written and what it takes:
#   - a rotation or extraction value that begins with a method's two letters
#     but is no name of that method runs it with a note naming it (RO=OBLIMIN;
#     runs oblisim); a name of the method runs it without one;
#   - one that begins with no method's letters is refused with the names
#     taken, as an error of the FACTOR section (status 2);
#   - a word that is no keyword of the MODEL section is refused as one
#     (BRUN=1000;), not read as another kind of statement;
#   - a statement after QUADRATURE on its record is refused with the rule;
#   - a run that names no data file and generates none is refused so.
# Each case is a one-statement edit of an example.
examples=$CASE_DIR/../../../examples
cp "$examples"/{factor,example}.{txt,dat} . || fail "the examples' files"
# run_case NAME BASE EDIT STATUS LINE...: the example BASE edited by the sed
# expression EDIT ends with STATUS, and its listing holds each LINE.
run_case() {
  local name=$1 base=$2 edit=$3 status=$4 line
  shift 4
  sed "$edit" $base.txt >$name.txt
  cmp -s $base.txt $name.txt && fail "$name: the edit '$edit' changed nothing"
  run_pellam IN=$name.txt LEN=4000000
  expect_status $status
  for line in "$@"; do expect_file_line $name.out "$line"; done
}
run_case oblimin factor 's/RO=DQ;/RO=OBLIMIN;/' 0 \
  " *** NOTE *** FACTOR SECTION, RECORD    8: RO=OBLIMIN;" \
  "               OBLIMIN IS NO ROTATION NAME: ITS FIRST TWO LETTERS, OB, ASK FOR" \
  "               THE OBLISIM ROTATION, WHICH RUNS. (FOR DIRECT OBLIMIN: RO=DO;)"
grep -q "^ FACTOR LOADINGS FROM OBLISIM ROTATION" oblimin.out || fail "no oblisim loadings"
run_case varimax factor 's/RO=DQ;/ROTATION=VARIMAX;/' 0
grep -q "^ FACTOR LOADINGS FROM VARIMAX ROTATION" varimax.out || fail "no varimax loadings"
! grep -q "NOTE \*\*\* FACTOR" varimax.out || fail "a note on ROTATION=VARIMAX;"
run_case promax factor 's/RO=DQ;/RO=PROMAX;/' 2 \
  " *** ERROR *** FACTOR SECTION, RECORD    8: RO=PROMAX;" \
  "               PROMAX IS NO ROTATION OF THIS SECTION. RO= TAKES VA (VARIMAX), QU" \
  "               (QUARTIMAX), EQ (EQUAMAX), OR (ORTHOBLIQUE), DQ (DIRECT" \
  "               QUARTIMIN), DO (DIRECT OBLIMIN), OS (ORTHOSIM), BC (BCONCAVE), GE" \
  "               (GEOMIN), BO (OBLIQUE BIFACTOR), BF (ORTHOGONAL BIFACTOR), LO" \
  "               (LOWER TRIANGULAR), OB (OBLISIM) OR PP (PRIMARY PRODUCT" \
  "               FUNCTION-PLANE)."
run_case minres factor 's/ME=ML;/METHOD=MINRES;/' 2 \
  " *** ERROR *** FACTOR SECTION, RECORD    8: METHOD=MINRES;" \
  "               MINRES IS NO EXTRACTION OF THIS SECTION. METHOD= TAKES LJ (LITTLE" \
  "               JIFFY), PC (PRINCIPAL COMPONENTS), ML (MAXIMUM LIKELIHOOD), LS" \
  "               (LEAST SQUARES) OR EF (MINIMUM-TRACE SMOOTHED)."
run_case brun example 's/^ESTIMATE=MML;/ESTIMATE=MCMC; BRUN=1000;/' 2 \
  " *** ERROR *** MODEL SECTION, RECORD    8: BRUN=1000;" \
  "               BRUN IS NOT A KEYWORD OF THIS SECTION; THE NEAREST IS BURN. ITS"
run_case quadrature example 's/^ITER=500; SE=YES;/Q=(4,15); SE=YES;/' 2 \
  "          ERROR: THE TECHNICAL SECTION TAKES QUADRATURE AS THE LAST STATEMENT OF ITS" \
  "                 RECORD: Q=(4,15); IS FOLLOWED BY SE=YES; PUT QUADRATURE LAST," \
  "                 OR ON A RECORD OF ITS OWN."
run_case nodata example "s/DATA='example.dat'; //" 2 \
  " *** ERROR *** THE SPECIFICATION SECTION NAMES NO DATA FILE (DATA='name';), AND NO" \
  "               SIMULATION SECTION GENERATES THE DATA (TYPE=GENERATE;)."
