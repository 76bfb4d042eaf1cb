# Two outputs of one run that would be one file end the run before the
# estimation (status 2) with a line that names both, whatever the names:
# one name twice, a name and the copy or script the run makes from another,
# another letter case, a hard link, a linked folder. Nothing is written: each
# row's folder holds the same files, byte for byte, after the run, but the
# listing.
cp "$CASE_DIR/../../../examples/example.dat" d.dat
# model FILE MODEL-LINES TRAIT SAVE: a 2PL of five items of d.dat.
model() {
  {
    printf '%s\n' "/TITLE" "outputs" "/SPECIFICATION" \
      "DATA='../d.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" "USE=ITEM1-ITEM5;" \
      "/MODEL" "ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM5;" "$2" "$3"
    [[ -z $4 ]] || printf '%s\n' "/SAVE" "FILE='$4'; CONTENT=PARA; TYPE=TEXT;"
    echo "/END"
  } >"$1"
}
# name | MODEL line | TRAIT line | SAVE file | prepare | the window line's file and reason
while IFS='|' read -r name extra trait save prepare line; do
  mkdir "$name" && cd "$name" || fail "no folder $name"
  model m.txt "$extra" "$trait" "$save"
  eval "$prepare"
  before=$(find . -mindepth 1 ! -name m.out -printf '%p %y\n' -exec sh -c '[ -f "$1" ] && sha256sum <"$1" || echo -' _ {} \; | sort)
  RUN_TIMEOUT=120 run_pellam IN=m.txt LEN=8000000
  expect_status 2
  expect_quiet_stderr
  expect_line " *** ERROR *** THE FILE $line"
  ! grep -q "PARAMETER ESTIMATES" m.out || fail "$name: estimated before the refusal"
  after=$(find . -mindepth 1 ! -name m.out -printf '%p %y\n' -exec sh -c '[ -f "$1" ] && sha256sum <"$1" || echo -' _ {} \; | sort)
  [[ $after == "$before" ]] || fail "$name: files before '$before', after '$after'"
  cd ..
done <<'TABLE'
save_is_plot_copy|PLOT='c.zuv';||c.dat||c.dat COULD NOT BE WRITTEN: THE PLOT FILE'S TEXT COPY AND THE ITEM PARAMETER FILE c.dat ARE ONE FILE.
save_is_plot|PLOT='c.zuv';||c.zuv||c.zuv COULD NOT BE WRITTEN: THE PLOT FILE AND THE ITEM PARAMETER FILE c.zuv ARE ONE FILE.
plot_is_its_copy|PLOT='c.dat';||||c.dat COULD NOT BE WRITTEN: THE PLOT FILE'S TEXT COPY AND THE PLOT FILE c.dat ARE ONE FILE.
plot_is_its_script|PLOT='c.r';||||c.r COULD NOT BE WRITTEN: THE PLOT FILE'S R SCRIPT AND THE PLOT FILE c.r ARE ONE FILE.
save_is_report|||m.html||m.html COULD NOT BE WRITTEN: THE OUTCOME REPORT AND THE ITEM PARAMETER FILE m.html ARE ONE FILE.
save_is_score_table||TRAIT=EAP; DS=YES;|m_theta.dat||m_theta.dat COULD NOT BE WRITTEN: THE SCORE PLOT TABLE AND THE ITEM PARAMETER FILE m_theta.dat ARE ONE FILE.
save_is_score_file||TRAIT=EAP; DS=YES;|SCORE2KDF.TMP||SCORE2KDF.TMP COULD NOT BE WRITTEN: THE PERSON SCORE FILE AND THE ITEM PARAMETER FILE SCORE2KDF.TMP ARE ONE FILE.
plot_copy_is_score_table|PLOT='m_theta.zuv';|TRAIT=EAP;|||m_theta.dat COULD NOT BE WRITTEN: THE SCORE PLOT TABLE AND THE PLOT FILE'S TEXT COPY m_theta.dat ARE ONE FILE.
save_is_listing|||m.out||m.out COULD NOT BE WRITTEN: THE ITEM PARAMETER FILE AND THE LISTING m.out ARE ONE FILE.
plot_is_listing|PLOT='m.out';||||m.out COULD NOT BE WRITTEN: THE PLOT FILE AND THE LISTING m.out ARE ONE FILE.
letter_case|PLOT='c.zuv';||C.DAT||c.dat COULD NOT BE WRITTEN: THE PLOT FILE'S TEXT COPY AND THE ITEM PARAMETER FILE C.DAT ARE ONE FILE.
hard_link|PLOT='c.zuv';||p.txt|printf 'ALPHA1,BETA1,%244s\n' '' >c.dat; ln c.dat p.txt|c.dat COULD NOT BE WRITTEN: THE PLOT FILE'S TEXT COPY AND THE ITEM PARAMETER FILE p.txt ARE ONE FILE.
linked_folder|PLOT='c.zuv';||here/c.dat|ln -s . here|c.dat COULD NOT BE WRITTEN: THE PLOT FILE'S TEXT COPY AND THE ITEM PARAMETER FILE here/c.dat ARE ONE FILE.
TABLE
