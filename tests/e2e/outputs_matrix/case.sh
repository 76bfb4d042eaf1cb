# Every family (1PL, 2PL, 3PL, graded, generalized partial credit, rating
# scale, nominal) x one and two traits x one and two groups: the plot file's
# text copy, the item parameter file (ZUV with one trait, text with two) and
# the R script hold the listing's figures of the first group (check.R, which
# reads the ZUV file with the reader of docs/outputs.md and runs the script:
# its curves are the model's probabilities at the listing's figures). The ZUV
# file is read back by MODEL PF=: at the fit's -2 log L for one group;
# refused, naming the item, where the items have parameters of their own in
# the second group (the file holds one row per item; SAVE says so); refused,
# naming the family, for a file of another family. A model the program does not fit (nominal items on two
# traits) is refused with a listing line.
command -v Rscript >/dev/null || skip "Rscript is not installed"
EX=$CASE_DIR/../../../examples
awk '/^read_zuv <- function/,/^}$/' "$CASE_DIR/../../../docs/outputs.md" >read_zuv.R
[[ -s read_zuv.R ]] || fail "no ZUV reader in docs/outputs.md"
# Item 9: the group, cases alternately in groups 2 and 1.
head -n 400 "$EX/example.dat" | awk '{ print substr($0, 1, 8) (NR % 2 + 1) }' >bin.dat
head -n 400 "$EX/graded.dat" | awk '{ print substr($0, 1, 8) (NR % 2 + 1) }' >gr.dat
# model NAME DATA STATEMENTS TRAITS GROUPS SAVE-TYPE [ITER [PF]]
model() {
  local groups="USE=ITEM1-ITEM8;" traits="" save=""
  [[ $5 == 2 ]] && groups="USE=ITEM1-ITEM9; GROUP=ITEM9;"
  [[ $4 == 2 ]] && traits="ITEM1-ITEM4 ON F1; ITEM5-ITEM8 ON F2;"
  [[ -n $6 ]] && save="/SAVE
FILE='$1p.$6'; CONTENT=PARA;$([[ $6 == txt ]] && echo " TYPE=TEXT;")"
  cat >"$1.txt" <<MODEL
/TITLE
$1
/SPECIFICATION
DATA='$2'; VARIABLES=9; CASES=400; FORMAT='(9F1.0)';
$groups
/MODEL
ESTIMATE=MML; $3
$traits
TRAIT=EAP; $([[ -z ${8-} ]] && echo "PLOT='$1c.zuv';" || echo "PF='$8';")
/TECHNICAL
ITER=${7:-100};
$save
/END
MODEL
}
cells=0
for spec in "p1|bin.dat|PARAMETER=1PL; BI=ITEM1-ITEM8;|DICH" \
  "p2|bin.dat|PARAMETER=2PL; BI=ITEM1-ITEM8;|DICH" "p3|bin.dat|PARAMETER=3PL; BI=ITEM1-ITEM8;|DICH" \
  "gr|gr.dat|GR=ITEM1-ITEM8;|GRM" "gp|gr.dat|GP=ITEM1-ITEM8;|GPCM" "rs|gr.dat|RS=ITEM1-ITEM8;|RSM" \
  "nr|gr.dat|NR=ITEM1-ITEM8;|NRM"; do
  IFS='|' read -r tag data statements family <<<"$spec"
  for traits in 1 2; do
    for groups in 1 2; do
      n=${tag}d${traits}g$groups
      form=zuv
      [[ $traits == 2 ]] && form=txt
      model "$n" "$data" "$statements" $traits $groups $form
      run_pellam IN=$n.txt LEN=8000000
      if [[ $tag == nr && $traits == 2 ]]; then
        expect_status 1
        grep -q "NRM CAN ONLY BE  APPLIED TO UNIDIMENSIONAL MODEL" $n.out || fail "$n: refused without a listing line"
        continue
      fi
      expect_status 0
      expect_file_line $n.out " THERE ARE   8 ITEMS PLOT FILE WRITTEN IN ${n}c.dat"
      Rscript --vanilla "$CASE_DIR/check.R" $n $family $traits $([[ $form == zuv ]] && echo zuv || echo text) \
        >$n.check 2>&1 || fail "$(cat $n.check)"
      if [[ $groups == 2 ]]; then
        grep -q "THE FILE HOLDS THE VALUES OF THE FIRST GROUP" $n.out || fail "$n: SAVE does not say it holds one group"
        grep -q "THE PLOT FILES HOLD THE VALUES OF THE FIRST GROUP" $n.out || fail "$n: PLOT does not say it holds one group"
      fi
      cells=$((cells + 1))
      [[ $form == zuv ]] || continue
      # Read back by MODEL PF=.
      model ${n}_pf "$data" "$statements" $traits $groups "" 3 ${n}p.zuv
      run_pellam IN=${n}_pf.txt LEN=8000000
      if [[ $groups == 2 ]]; then
        expect_status 1
        grep -q "PARAMETER FILE ${n}p.zuv: ITEM ITEM1 HAS PARAMETERS OF ITS OWN IN GROUP  2" ${n}_pf.out ||
          fail "$n: PF= takes one group's file for two groups"
      else
        expect_status 0
        fit=$(listing_m2ll $n.out)
        given=$(awk '/-2 LOG LIKELIHOOD AT THE GIVEN PARAMETERS/ { print $NF }' ${n}_pf.out)
        [[ -n $fit && $given == "$fit" ]] || fail "$n: -2 log L at the file's parameters $given, the fit's $fit"
      fi
    done
  done
done
[[ $cells -eq 26 ]] || fail "$cells cells checked"
# A graded model's file given to a partial credit model: refused by family.
model gr_into_gp gr.dat "GP=ITEM1-ITEM8;" 1 1 "" 3 grd1g1p.zuv
run_pellam IN=gr_into_gp.txt LEN=8000000
expect_status 1
expect_file_line gr_into_gp.out " *** ERROR *** PARAMETER FILE grd1g1p.zuv ROW    1: ITEM ITEM1 IS A GRADED ITEM IN THE FILE AND A PARTIAL CREDIT ITEM IN THE MODEL"
