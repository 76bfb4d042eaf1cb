// scanners.h: the keyword and value scanners through which the section
// parsers read the statements of the model file.
//
// Statements are as the reader leaves them: upper case, blanks and comments
// removed outside quotes, quotes kept. The line parsers (TECHNICAL, PRINT,
// SAVE) read the statement buffer STMBUF.statement_buffer with its length
// CTLCOM.STMLEN; the other parsers read a stored statement, given as a
// character array STMT and a last position LAST. Positions are 1-based
// character positions in STMT. No scanner reads beyond LAST nor beyond the
// end of STMT, so a statement without its closing ";" ends at its length.
//
// Every syntax error goes through GLBERR (errors.h), which sets ERRCODE to 1,
// echoes the statement and writes the message; the scanner then returns.
//
// End flags (END): 1 the terminator or the last position ended the item,
// 0 the first stop character (or a range hyphen) ended it, -1 the second
// stop character ended it, 2 a character that cannot belong to a number.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

// Entries of the label array LAB take 32 characters each: entry j for
// j = 1..NVAR is data variable Vj, NVAR+1 is V999, NVAR+1+k is factor Fk.
inline constexpr int32_t LABLEN = 32;

// Reads a two-letter value word from the statement buffer at POS into WORD
// (two characters; left unchanged when POS is at or beyond STMLEN). On return
// POS is on the "," (END 0) or ";" (END 1) that ends the value, or STMLEN.
// An "=" in the value reports GLBERR code 15 and sets POS to STMLEN.
void GETKEY(std::string& WORD, int32_t& POS, int32_t IDUM, int32_t& END);

// The statement buffer as a line parser reads it: character K of positions
// 1..N, a blank outside them.
char line_char(int32_t K, int32_t N);
// Characters Q up to E - 1 of that line, as written (a keyword for the
// messages).
std::string line_text(int32_t Q, int32_t E, int32_t N);

// The two-letter value word at POS read by GETKEY: "  " when POS is at or
// beyond STMLEN. POS moves as GETKEY moves it.
std::string line_word(int32_t& POS);

// True when positions FROM..N of a line of N characters hold nothing but
// ";" and "," (or nothing): no statement is left on it.
bool line_rest_empty(int32_t FROM, int32_t N);

// Where the statement of a line of N characters ends whose value was read
// up to P: P itself on the "," or ";" that ends a statement (or beyond the
// line), else the next ";" (or N). A value that a scanner refused at a
// character that cannot belong to it (ITER=0X5;) is passed over whole, so
// that its rest is not read as the next keyword.
int32_t line_statement_end(int32_t P, int32_t N);

// A keyword that takes no value (PRINT EI, the OUTPUT keywords) written
// with one after its "=" at E of a line of N characters, as a switch is
// written: YES (a word read by its first two letters) is the keyword alone,
// NO is as if it were not written, anything else is no value of it (the
// caller refuses it, no_value_fault). END is set to the ";" or "," that ends
// the statement, or to N when the line has none; WRITTEN to the value as
// written.
enum class NoValueSwitch { yes, no, other };
NoValueSwitch no_value_switch(int32_t E, int32_t N, int32_t& END, std::string& WRITTEN);
// The refusal of KEYWORD=WRITTEN for a keyword that takes no value.
std::string no_value_fault(std::string_view KEYWORD, std::string_view WRITTEN);

// The keyword that starts at position Q of a line of N characters: NUMBER is
// the entry (from 1) of its first two letters in KEYS, two letters an entry,
// or 0 when they are not there; E is the first "," from Q+1 on or "=" or
// ";" from Q+2 on, or 0 when the line has none. A comma ends a statement on
// such a line: a keyword it follows has no value (EI,CL=YES; is EI and
// CL=YES).
void line_keyword(int32_t Q, int32_t N, std::string_view KEYS, int32_t& NUMBER, int32_t& E);

// The refusal of KEYWORD, a keyword that takes a value, ended by END, a
// comma (ITER,C=0.01;: the statement after the comma is read), a ";" or
// the record's end, before its "=". Lines of at most 65 characters.
std::string bare_keyword_fault(std::string_view KEYWORD, char END = ',');

// Reads one number of STMT from POS up to LAST. On entry IVAL holds the
// position from which the statement is echoed when an error is reported; on
// return the number is IVAL + FVAL (integer part and fraction). STOP1, STOP2
// and TERM are the stop characters and the terminator. MODE:
//   thousands 0: a non-number character is error 4; 1 or more: it ends the
//                number quietly (END 2)
//   hundreds  0: an empty number reads 0; 1-8: reads 1; 9: reads 9999
//   tens      0: the fraction stays; 1-9: integer wanted, a fraction is
//                dropped with a note
//   units     0,4-9 any sign; 1 non-negative (error 13; -0 is 0 and taken,
//             -0.5 is refused before its fraction is dropped); 2 positive
//             (error 12; -0 is 0, not positive); 3 a fraction strictly
//             between 0 and 1 (error 11; the whole value, 1E10 included)
// An exponent letter (E or D) must be followed by its digits: 1.5E is
// error 4. A value without a digit before its exponent (E5, ".", "+",
// "-.", ".E5") is error 18, naming it as written, and an empty one error
// 19 unless the hundreds digit gives it a default; either way IVAL and
// FVAL are 0. After any error the scan ends there: the value draws one
// message and no other on its sign or range.
// An integer part above 2147483647 reports error 16 (naming the number)
// where the tens digit asks for an integer: error 14 would advise an
// exponent, which cannot help a whole number; for a real number (tens
// digit 0) the value is returned whole in FVAL with IVAL 0 (99999999999 as
// 1E11). A value above it
// after an exponent is returned the same way, or, where the tens digit asks
// for an integer, reports error 16 (naming the number). After either error
// IVAL is 2147483647. POS ends on the character that ended the
// number.
void GETVAL(int32_t& POS, int32_t LAST, int32_t& IVAL, double& FVAL,
            std::span<const char> STMT, int32_t& END, char STOP1, char STOP2, char TERM,
            int32_t MODE);

// True when the number that GETVAL ended at STOP was cut by a comma that the
// terminator TERM does not follow (1,000 or 1,5): no list separator. LINE:
// the statement is a record of a line-read section (TECHNICAL, PRINT,
// SAVE), where a comma also ends a statement before the next keyword
// (ITER=100,CRIT=0.0005;): a comma followed by a letter is no cut there.
bool comma_cut(std::span<const char> STMT, int32_t STOP, int32_t LAST, char TERM,
               bool LINE = false);

// GETVAL for a keyword whose value is one number (stops "," and ";"): a
// comma that cuts the number (comma_cut; CASES=1,000) is GLBERR code 17,
// naming the value as written; POS then ends on the ";" (or LAST) and END
// is 1. A number GETVAL itself reports is left as it left it.
void GETONE(int32_t& POS, int32_t LAST, int32_t& IVAL, double& FVAL, std::span<const char> STMT,
            int32_t& END, int32_t MODE, bool LINE = false);

// GETONE, true when the number was read: false when a scanner refused it
// (its one message is out, and the value is no number to check further).
bool GETONE_READ(int32_t& POS, int32_t LAST, int32_t& IVAL, double& FVAL,
                 std::span<const char> STMT, int32_t& END, int32_t MODE, bool LINE = false);

// Reads one variable name of STMT at POS and looks it up among the NLAB
// entries of LAB. ISET (1..9) selects the stop set. TYPE 1 with NUM the
// variable number (999 for V999), TYPE 2 with the factor number, or TYPE 0
// after an error (code 1; POS unchanged).
void GETLAB(std::span<const char> LAB, int32_t NLAB, std::span<const char> STMT, int32_t LAST,
            int32_t ISET, int32_t& POS, int32_t& TYPE, int32_t& NUM, int32_t& END);

// Reads a single name or a range X-Y (or X TO Y); N1..N2 are its ends (equal
// for a single name). Codes 8 (X-Y-Z), 9 (types differ), 10 (out of order)
// return TYPE 0. Once ERRCODE is set, the second half of a range is not read.
void GETTOO(std::span<const char> LAB, int32_t NLAB, std::span<const char> STMT, int32_t LAST,
            int32_t ISET, int32_t& POS, int32_t& TYPE, int32_t& N1, int32_t& N2, int32_t& END);

// Position of the last character of TEXT (of its first N characters) that is
// neither a blank, a carriage return nor a line feed; 0 when there is none.
int32_t NBLANK(std::string_view TEXT);
int32_t NBLANK(std::string_view TEXT, int32_t N);

// Four-character printable name of variable NUM: letter V (KIND 0) or F
// (KIND -1) followed by the digits. ALIGN 2: the letter in position 1, blanks
// behind ("V12 "); otherwise the digits end in position 4 (" V12"). A number
// outside 0..999 has no such name and gives the letter and "***".
void SNGLAB(int32_t NUM, std::string& LABEL, int32_t KIND, int32_t ALIGN);

}  // namespace pellam
