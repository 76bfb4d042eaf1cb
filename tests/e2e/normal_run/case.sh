# A normal run ends the listing with the date and CPU-time lines and tells the window it is done.
run_pellam IN=model.txt LEN=2500000 NOBEEP
expect_status 0
expect_line " ... KOVIRT is done ..."
# Without OUT= the listing is the model file's name with the extension "out".
expect_file model.out
expect_tail model.out \
  '^$' '^$' \
  '^  today is [0-9]{4}/[ 1][0-9]/[ 1-3][0-9]$' \
  '^  Execution begins at [ 0-9]{8}\.[0-9]{3}$' \
  '^  Execution ends   at [ 0-9]{8}\.[0-9]{3}$' \
  '^  CPU time = [ 0-9]{11}\.[0-9]{3} seconds $'
today=$(date +%Y/%m/%d | sed 's#/0#/ #g')
expect_file_line model.out "  today is $today"

# OUT= names the listing; "#" stands for a blank in names.
run_pellam IN=model.txt OUT=my#run.lst LEN=1000000
expect_status 0
expect_file "my run.lst"
expect_tail "my run.lst" '^  CPU time = '
