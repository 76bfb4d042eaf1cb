# A data format that cannot be parsed, or whose data edits cannot read the
# variables, is a counted model-file error naming the format: no data are
# read and nothing reaches standard error.
snapshot zedit.txt percent.txt inf.txt items.dat
bad_format() {  # MODEL FORMAT VARIABLES REASON
  run_pellam IN="$1.txt" LEN=1000000
  expect_status 2
  expect_quiet_stderr
  expect_line " ... KOVIRT is done ..."
  expect_file_line "$1.out" " *** ERROR *** THE DATA FORMAT $2"
  expect_file_line "$1.out" "$(printf '               CANNOT READ THE%6d VARIABLES: %s' "$3" "$4")"
  expect_file_line "$1.out" "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
  ! grep -q "OPEN TEXT DATA FILE\|SAMPLE SIZE" "$1.out" || fail "$1: data were read"
  expect_complete_listing "$1.out"
}
bad_format zedit "(F1.0,X,Z)" 3 "AN EDIT DESCRIPTOR THAT CANNOT READ A NUMBER"
bad_format percent "(2I1,%,3I1)" 5 "UNEXPECTED CHARACTER '%' AT POSITION 6"
bad_format inf "(INF)" 3 "UNEXPECTED CHARACTER 'N' AT POSITION 3"
expect_unchanged zedit.txt percent.txt inf.txt items.dat
