# OUTPUT=HTML: the run leaves the head file FILE.HTM in the current folder
# and the HTML copy of the listing beside it; the text listing ends with the
# HTML closing lines after the timing lines. A FACTOR run asking twice
# (OU=HTML and LS=XX) gets one set of head lines; a run without it no HTML.
trailer=('^</PRE>$' '^<LI><A HREF="#TOP">Return to top of file</A>$' '^</FONT></TT></HTML>$')
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " ... KOVIRT is done ..."
expect_file FILE.HTM
expect_file model.HTM
expect_tail model.out '^  today is ' '^  Execution begins' '^  Execution ends' '^  CPU time = ' \
  "${trailer[@]}"
[[ $(grep -c '^<HTML><HEAD>$' FILE.HTM) -eq 1 ]] || fail "not one set of head lines"
expect_file_line FILE.HTM '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=utf-8">'
# The run's title names the page, escaped; no link leads to a file that no
# run writes.
expect_file_line FILE.HTM \
  '<TITLE>Ten 2PL items with the HTML listing: &lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;</TITLE></HEAD><BODY>'
! grep -qi 'HREF="[^#]' FILE.HTM model.HTM model.out || fail "a link out of the page"

# The copy: the head file's lines, then every listing line (escaped, padded
# to 133) with the block after the first blank line.
head_lines=$(wc -l <FILE.HTM)
cmp -s <(head -n "$head_lines" model.HTM | sed 's/ *$//') FILE.HTM || fail "copy does not start with FILE.HTM"
awk 'length($0) < 133 { exit 1 }' model.HTM || fail "a copy line shorter than 133"
tail -n +"$((head_lines + 1))" model.HTM | sed 's/ *$//' >.body
grep -n -m1 -xF '<LI><A HREF="#TOP">Back to the top of the listing</A>' .body >/dev/null ||
  fail "no inserted line"
[[ $(grep -c -xF '<LI><A HREF="#TOP">Back to the top of the listing</A>' .body) -eq 1 ]] ||
  fail "more than one inserted line"
grep -qF 'Ten 2PL items with the HTML listing: &lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;' .body ||
  fail "the title is not escaped in the copy"
# Without the inserted block and with the escapes undone, the body is the
# listing (its HTML closing lines stand unescaped in both).
first_blank=$(grep -n -m1 '^ *$' model.out | cut -d: -f1)
sed "$((first_blank + 1)),$((first_blank + 3))d" .body |
  sed 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&amp;/\&/g' >.unescaped
cmp -s .unescaped <(sed 's/ *$//' model.out) || fail "copy body differs from the listing"

# The listing named elsewhere: its copy beside it, FILE.HTM here.
rm -f FILE.HTM
mkdir -p out.d
run_pellam IN=model.txt OUT=out.d/res.lst LEN=4000000
expect_status 0
expect_file out.d/res.HTM
expect_file FILE.HTM
expect_no_file res.HTM

# FACTOR asks too: still one head file, one set of head lines.
rm -f FILE.HTM
run_pellam IN=factor.txt LEN=4000000
expect_status 0
expect_file factor.HTM
[[ $(grep -c '^<HTML><HEAD>$' FILE.HTM) -eq 1 ]] || fail "factor run: not one set of head lines"
expect_tail factor.out "${trailer[@]}"

# Not asked: no head file, no copy, no HTML lines.
rm -f FILE.HTM
run_pellam IN=plain.txt LEN=4000000
expect_status 0
expect_no_file FILE.HTM
expect_no_file plain.HTM
expect_complete_listing plain.out
! grep -q '</PRE>\|<LI>' plain.out || fail "HTML lines in a listing without HTML"

# A head file that cannot be created: a note, no copy, the run goes on.
rm -f model.HTM
mkdir FILE.HTM
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_file_line model.out ' *** NOTE *** THE HTML LISTING IS LEFT OUT: ITS HEAD FILE COULD NOT BE CREATED:'
expect_no_file model.HTM
expect_complete_listing model.out
