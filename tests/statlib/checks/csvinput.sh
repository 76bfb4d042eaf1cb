# driver: CsvInputDriver
# examples/csv2zuv.py writes a ZUV data file that the library reads as the
# data of its CSV file: the descriptive listing of the script's file is that
# of the fixture built from the same CSV file (tests/data/statlib/
# kendall_ties.csv), but for the file's name; a cell that is not a number
# is refused without a file. Sourced by java_host.sh.
has kendall_ties_described.log "Descript Analysis Done!"
if ! command -v python3 >/dev/null; then
  echo "NOTE: python3 is not installed: examples/csv2zuv.py is not run"
  return
fi
script=$here/../../examples/csv2zuv.py
python3 "$script" "$here/../data/statlib/kendall_ties.csv" converted.zuv ||
  fail "csv2zuv.py did not convert kendall_ties.csv"
"$java" -Xcheck:jni -Djava.library.path="$libdir" -cp "$classes" CsvInputDriver converted \
  >converted_console.txt 2>&1 || fail "the converted file's run: $(cat converted_console.txt)"
mask() { sed -E '2s/^(KOV 6\.1       ).{24}$/\1#/; s/(selected from file   ).*/\1#/' "$1"; }
diff <(mask kendall_ties_described.out) <(mask converted_described.out) >described.diff ||
  fail "the converted file reads otherwise than the fixture: $(cat described.diff)"
has converted_described.out "        x1         9"
# the example of the user page: empty and NA cells are missing values
python3 "$script" "$here/../../examples/ratings.csv" ratings.zuv ||
  fail "csv2zuv.py did not convert examples/ratings.csv"
"$java" -Xcheck:jni -Djava.library.path="$libdir" -cp "$classes" CsvInputDriver ratings \
  >ratings_console.txt 2>&1 || fail "the ratings run: $(cat ratings_console.txt)"
for line in "     1        id         8" "     2      mood         7" "     3     sleep         7" \
  "     4    coffee         7"; do
  has ratings_described.out "$line"
done
printf 'a,b\n1,2\n3,x\n' >bad.csv
python3 "$script" bad.csv bad.zuv 2>bad_message.txt && fail "csv2zuv.py took a text for a number"
has bad_message.txt "row 3, b: 'x' is not a number"
[[ ! -e bad.zuv ]] || fail "csv2zuv.py wrote a file for a refused CSV file"
# output names up to the folder's limit of a name (255 bytes) are written;
# one beyond it is refused with a message, no traceback and no file left
printf 'a,b\n1,2\n' >small.csv
for length in 251 255; do
  name=$(printf '%*s' $((length - 4)) '' | tr ' ' n).zuv
  python3 "$script" small.csv "$name" 2>long_message.txt || fail "csv2zuv.py did not write a name of $length bytes: $(cat long_message.txt)"
  [[ -s $name ]] || fail "no file of a name of $length bytes"
done
python3 "$script" small.csv "$(printf '%252s' '' | tr ' ' n).zuv" 2>long_message.txt &&
  fail "csv2zuv.py wrote a name of 256 bytes"
has long_message.txt "cannot be written"
lacks long_message.txt "Traceback"
[[ -z "$(find . -name '.csv2zuv.*')" ]] || fail "csv2zuv.py left a temporary file"
# the file takes the mode of any new file (0666 less the umask), not the
# temporary file's private 0600
(umask 022 && python3 "$script" small.csv umask022.zuv) || fail "csv2zuv.py under umask 022"
(umask 077 && python3 "$script" small.csv umask077.zuv) || fail "csv2zuv.py under umask 077"
[[ $(stat -c %a umask022.zuv) == 644 ]] || fail "umask 022 gave mode $(stat -c %a umask022.zuv)"
[[ $(stat -c %a umask077.zuv) == 600 ]] || fail "umask 077 gave mode $(stat -c %a umask077.zuv)"
