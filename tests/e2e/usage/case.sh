# "?" or an argument beginning with H prints the usage text, opens no file and ends with status 0.
for arg in "?" "help" "IN=model.txt HELP"; do
  # shellcheck disable=SC2086
  run_pellam $arg
  expect_status 0
  expect_line " The syntax is"
  expect_line " PELLAM IN=Model [OUT=Output] [LEN=Length] [NOBEEP]"
  expect_no_output "KOVIRT is done"
  expect_only_files
done
