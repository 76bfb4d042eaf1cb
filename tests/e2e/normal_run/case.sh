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
# Without a TECHNICAL section the grid is the default: 15 points on -4 .. 4.
expect_file_line model.out "      -0.4000E+01  -0.3429E+01  -0.2857E+01  -0.2286E+01  -0.1714E+01"
expect_file_line model.out "       0.7648E-04   0.6387E-03   0.3848E-02   0.1673E-01   0.5245E-01"

# OUT= names the listing; "#" stands for a blank in names.
run_pellam IN=model.txt OUT=my#run.lst LEN=1000000
expect_status 0
expect_file "my run.lst"
expect_tail "my run.lst" '^  CPU time = '
