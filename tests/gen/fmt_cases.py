#!/usr/bin/env python3
"""Reference tables of the run-time layer's formatted I/O, produced by gfortran.

Writes tests/gen/fmt_table.f90 (the Fortran program that performs every case)
and tests/gen/fmt_table_dec.f90 (the writes whose formats have descriptors
without widths, compiled with -fdec-format-defaults), compiles them with
gfortran, runs it and writes the expected outputs as C++
tables to src/runtime/fmt_table.inc (formatted and list-directed writes) and
src/runtime/read_table.inc (formatted and list-directed reads).

    python3 tests/gen/fmt_cases.py        # from the repository root

Write case items: ('i', int) INTEGER*4, ('d', float) REAL*8, ('f', float)
REAL*4 (rounded to single), ('l', bool), ('s', str) CHARACTER*(len),
('c', str) a CHARACTER*1 array (rt::Chars), ('I'|'D'|'F', [values]) an array
(a span). The format "*" means a list-directed write.

Read cases: (format, input text, target types) with types 'i', 'f', 'd',
'l', 'sN' (CHARACTER*N); format "*" is a list-directed read. The program
reads with IOSTAT= and records the status and the exact bits of every target.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NAN = float('nan')
INF = float('inf')

# ----------------------------------------------------------------- write cases
W = []


def w(fmt, *items):
    W.append((fmt, list(items)))


def i(v): return ('i', v)
def d(v): return ('d', v)
def f(v): return ('f', v)
def l(v): return ('l', v)
def s(v): return ('s', v)
def c(v): return ('c', v)
def I(*v): return ('I', list(v))
def D(*v): return ('D', list(v))
def F(*v): return ('F', list(v))


# I editing
for v in [0, 7, -7, 123, -123, 1234, 12345, -1234, 2147483647, -2147483647 - 1]:
    w('(I4)', i(v))
    w('(I12)', i(v))
for fm, v in [('(I4.3)', 5), ('(I4.3)', -5), ('(I4.0)', 0), ('(I4.0)', 3), ('(I0)', 42),
              ('(I0)', -42), ('(I0)', 0), ('(I1)', -1), ('(I1)', 9), ('(I2.2)', 7),
              ('(SP,I5)', 42), ('(SP,I5)', 0), ('(SP,I2)', 42), ('(I)', 5), ('(I)', -2147483647 - 1),
              ('(I3.3)', 1000), ('(i3)', 12), ('(I0.3)', 5)]:
    w(fm, i(v))
w('(10I5)', I(*range(1, 13)))
w('(20I4)', I(-1, 0, 1, 2))
w("(' END JPTYPE=',20I4)", I(*range(1, 25)))
w("(' GROUP =',2I4)", i(1), i(2))

# F editing
for v in [0.0, -0.0, 0.5, -0.5, 0.125, 0.375, 0.625, 2.5, 1.5, 0.05, -0.001, 0.001, 1.0, 9.995,
          9.9949, 99.995, 123.456, -123.456, 1e6, 1e-6, 3.14159265358979, 1234567.891, 0.999,
          0.9999, 0.004999, 0.005]:
    for fm in ['(F5.2)', '(F4.2)', '(F3.2)', '(F12.3)', '(F3.0)', '(F8.0)']:
        w(fm, d(v))
for fm in ['(F15.3)', '(F9.3)', '(F10.4)', '(F12.6)', '(F0.3)', '(F0.0)', '(F2.0)', '(F1.0)',
           '(F6.1)', '(F10.0)']:
    for v in [0.0, 0.4, -0.4, 1.0, -2.5, 123456.789, 3.14159, -0.0004]:
        w(fm, d(v))
for v in [NAN, INF, -INF, -NAN]:
    for fm in ['(F10.3)', '(F3.1)', '(F4.1)', '(F5.1)', '(F8.1)', '(F9.1)', '(F2.0)', '(F1.0)',
               '(E12.4)', '(G12.4)', '(D16.7)', '(ES10.2)', '(SP,F8.1)', '(SP,F9.1)', '(SP,F4.1)',
               '(SP,F3.0)', '(F0.1)', '(SP,F0.1)']:
        w(fm, d(v))
w('(F20.15)', f(0.1))
w('(F25.20)', d(0.1))
w('(F25.20)', f(0.1))
w('(F40.30)', d(1.0 / 3.0))
w('(F12.3)', d(1e300))
w('(F12.3)', d(-1e15))
w('(F320.1)', d(1.7976931348623157e308))
w('(F12.3)', f(3.14159))
w('(F12.6)', f(1.1))
w('(F9.5)', f(0.3))
w('(F15.3)', f(16777217.0))
w('(F8.3)', d(1.0005))
w('(F8.3)', d(2.0005))
w('(F10.4)', d(2.5e-5))
w('(F6.3)', d(-0.0005))
w('(F6.3)', d(0.0005))
w('(F6.3)', d(0.00050000001))

# E and D editing
for v in [0.0, -0.0, 0.5, 1234.0, -1234.0, 0.99995, 0.999949, 1e100, 1e-100, 1e-5, 123.456,
          -0.001, 1e10, 9.99999e99, 9.99999e-100, 2.2250738585072014e-308, 5e-324,
          1.7976931348623157e308, 0.125, 0.375e-3]:
    for fm in ['(E12.4)', '(E10.4)', '(E9.4)', '(E10.5)', '(E12.4E3)', '(E10.3E1)', '(E8.1)',
               '(E11.3)', '(D16.7)', '(D12.5)', '(E0.4)', '(1PE12.4)', '(2PE12.4)', '(-1PE12.4)',
               '(1PD12.5)', '(0PE12.4)', '(E15.7E4)', '(ES12.4)', '(ES10.3E3)', '(EN12.3)',
               '(5PE12.4)', '(-3PE12.4)']:
        w(fm, d(v))
for v in [3.14159265, 1e-5, 1e30, -2.5, 0.0]:
    w('(E15.7)', f(v))
    w('(E12.4)', f(v))
w('(E20.10)', d(3.14159265358979))
w('(E30.20)', d(0.1))
w('(E30.20)', f(0.1))
w('(10E11.3)', D(*[0.5 * k - 3 for k in range(12)]))

# G editing
for v in [0.0, -0.0, 0.1, 0.09999, 0.099999, 0.0999999, 0.5, 1.0, 9.9995, 9.99949, 99.9949,
          999.95, 9999.4, 9999.5, 10000.0, 123456.0, 1e-3, 1e10, -1.5, 1e100, 1e-100, 0.123456789,
          12345678.9, 3.14159265358979]:
    for fm in ['(G12.4)', '(G16.8)', '(G13.6)', '(G10.3E2)', '(G8.2)', '(1PG12.4)', '(G12.4E3)',
               '(G25.17)', '(G9.3)', '(G5.1)', '(2PG14.4)']:
        w(fm, d(v))
for v in [0.1, 1.0, 123.456, 1e-5]:
    w('(G15.7)', f(v))
w('(G12.4)', i(42))
w('(G12.4)', i(-123456789))
w('(G5.1)', l(True))
w('(G8.2)', s('abc'))
for v in [1.5, 1e20, 0.0, -0.0, 0.1, 1e-5, -123.456, 1e17, 9.99999999999999e16, NAN, -INF]:
    w("(G0,'|',G0.4,'|',ES0.3,'|',EN0.3,'|',D0.3,'|',E0.3)", d(v), d(v), d(v), d(v), d(v), d(v))
    w("(G0,'|',G0.4)", f(v), f(v))
w("(G0,'|',G0,'|',G0,'|',G0)", i(42), s('ab'), l(True), s(''))
w("(G0,'|',G0)", i(-3), l(False))
w('(1X,6G13.6)', D(1.0, -2.0, 0.001, 1e7, 123.456, -0.5, 7.0))
w("(' dogstp       ',5(G16.8,3X))", D(1.5, -2e-9, 3.0, 1e20, 0.0, 5.5))

# A, L
for fm, v in [('(A5)', 'abc'), ('(A2)', 'abc'), ('(A)', 'abc'), ('(A)', ''), ('(A3)', ''),
              ('(A1)', 'xyz'), ('(A80)', 'MODEL LINE WITH TEXT'), ('(2X,I4,2X,A80)', None)]:
    if v is None:
        w(fm, i(12), s('  SPECIFICATION'))
    else:
        w(fm, s(v))
w('(10X,80A1)', c('hello world'))
w("(' LABEL (ITEMLB)=',120A1)", c('ITEM01ITEM02'))
w('(A,A,A)', s('a'), s(''), s('c'))
w('(3A2)', s('abc'), s('d'), s('ef'))
for fm in ['(L3)', '(L1)', '(L)', '(L0)']:
    w(fm, l(True))
    w(fm, l(False))
w("(' LMODEL=',L3)", l(False))
w("('<PATFIL> LMODEL=',L,' JTYPE=',I2)", l(True), i(3))
w("('X',I,'<-matrix(C=(')", i(7))

# positions
w('(A,T10,A)', s('abc'), s('def'))
w('(A10,TL5,A)', s('0123456789'), s('xy'))
w('(T5,A,T1,A)', s('world'), s('hi'))
w('(I2,5X)', i(1))
w('(5X,I2)', i(1))
w('(A,TR3,A)', s('a'), s('b'))
w('(T20,A)', s('x'))
w('(A,T2,A)', s('abcdef'), s('Z'))
w('(A,TL10,A)', s('abc'), s('Z'))
w('(A,5X)', s('abc'))
w("(A,5X,'|')", s('abc'))
w('(3X,A,T1,2X)', s('abc'))

# records
w('(A/A)', s('one'), s('two'))
w('(A//)', s('x'))
w('(/)')
w('(//)')
w('()')
w("(//'  today is ',I4,'/',I2,'/',I2)", i(2024), i(3), i(7))
w('(I4/I4)', i(1))
w("('a'/)")
w("(' *** ERROR OPENING FILE:'/1X,A80)", s('missing.dat'))
w("(3/'x')")
w("('a',2/'b')")
w("(' NUMBER OF FREE PARAMETERS ',I5/)", i(17))

# colon and reversion
RESTR = "(//1X,'VALUES OF RESTRICTIONS',(/1X,2(:,'(',I4,2X,D12.5,2X,D12.5,')',2X)))"
w(RESTR, i(1), d(0.5), d(-1.25), i(2), d(3e-7), d(12.0))
w(RESTR, i(1), d(0.5), d(-1.25))
w(RESTR)
w("(3(I2,:,','))", i(1), i(2), i(3))
w("(3(I2,','))", i(1), i(2))
w("(I2,:,' tail')", i(1))
w("(I2,' tail')", i(1))
w("(//4X,'ITEM QUADRATURES ARE:'/(4X,5(1X,E12.4)))", D(*[0.25 * k - 2 for k in range(12)]))
w("(//4X,'ITEM QUADRATURES ARE:'/(4X,5(1X,E12.4)))", D(1.0, 2.0, 3.0, 4.0, 5.0))
w("(//4X,'ITEM QUADRATURES ARE:'/(4X,5(1X,E12.4)))")
w('(2I3)', I(1, 2, 3, 4, 5))
w("('X',2(I2,1X),'Y',I3)", I(1, 2, 3, 4, 5, 6, 7))
w('(I3,(I2,I2))', I(1, 2, 3, 4, 5, 6, 7))
w('(1X,3I4)', I(*range(8)))
w("(1X,'A',2(1X,'B',(I2)),'C')", I(*range(7)))
w("(' GRUP COVARIATE=',10I5)", I(*range(23)))
w("(' ITEM MODEL TYPE (JPTYPE)'/1X,20I3)", I(*range(45)))
w("('a',I2,2('b',I2))", I(*range(9)))

# literals, H, signs, scale
w("('It''s')")
w('("say ""hi"" ")')
w("(5HHello,I3)", i(3))
w("('a' 'b')")
w('(SP,I4,F6.2,E12.4)', i(5), d(1.5), d(0.5))
w('(SP,I4,SS,I4)', i(5), i(6))
w('(SP,I4,S,I4)', i(5), i(6))
w('(SP,G12.4,G12.4)', d(0.5), d(1e10))
w('(SP,ES12.4,EN12.3)', d(0.5), d(1234.5))
w("('  ys=',1P,E10.3,'  -gs=',1P,E10.3,' BFGS update SKIPPED')", d(1.234e-5), d(-987.6))
w('(1P,E12.4,F10.3)', d(1.5), d(2.25))
w('(1PE12.4,0PF10.3)', d(1.5), d(2.25))
w('(-2PE12.4)', d(1234.5))
w('(3PE12.4)', d(1234.5))
w('(2PF10.3)', d(1.23456))
w('(-2PF10.3)', d(1234.56))
w('(-5PF10.3)', d(1234.56))
w('(1P,G12.4,G12.4)', d(0.5), d(1e10))
w('(1P3E12.4)', D(1.0, 2.0, 3.0))
w('(1P,2(E10.3,1X))', D(1.0, 2.0, 3.0))
w("('  ys=',1PE10.3,F8.3)", d(1.0), d(2.0))

# formats quoted by the system
w("('  CPU time = ',F15.3,' seconds ')", d(12.5))
w("('  Execution begins at ',F12.3)", f(0.0123))
w("('  Execution ends   at ',F12.3)", f(123.4567))
w("('  CPU time = ',F15.3,' seconds ')", f(123.4567 - 0.0123))
w("('   AIC                              ',F9.3)", d(12345.6789))
w("('   AIC                              ',F9.3)", d(123456.789))
w("('            TERMINATION REASON ',E8.1/'          FINAL VALUE OF TAUQP ',E11.4/"
  "'      SUM NORM OF SLACK VECTOR ',E11.4)", d(1.0), d(0.00123), d(-4.5e-12))
w("('    SIG=',D12.5,'     FX=',D12.5,'    PSI=',D12.5,'   UPSI=',D12.5)",
  d(1.0), d(-2.5e-3), d(0.0), d(1e100))
w("(' # CORRECT=',5F12.2)", D(1.0, 22.5, -333.33, 4444.444, 1e9))
w("(' NRANDM, LP, F =',2I4,F9.5)", i(3), i(2), d(-0.123456789))
w("('  PROGRAM ALLOCATE ',I10,' THE MODEL NEEDS ',I10)", i(2500000), i(12345678))
w("(I2,1X,A,1X,I4,2X,I2,A1,I2.2,A1,I2.2,A1,I3.3,1X,A)", i(7), s('Mar'), i(2024), i(9), s(':'),
  i(5), s(':'), i(3), s('.'), i(42), s('end'))
w("(A9,A,  2(f9.3,3x),A)", s('   ITEM01'), s('     Phi'), d(0.5), d(-0.25), s('        --'))
w("(9X,9X,  3(A9,3x))", s('ITEM01'), s('ITEM02'), s('ITEM03'))
w("(' EIGEN VALUE=',F12.3)", d(2.71828))
w("(' DEVIA=',F12.3,' NQUART=',I4)", d(-1234.5678), i(15))
w("('   GROUP ',I2,': N=',I8)", i(1), i(1000))
w("(' CONSTRAINT ',I3,' GROUP ',I2,1X,A,1X,A)", i(4), i(1), s('a1'), s('b2'))
w("(' ERROR -- ONE OF VARIABLES ',A8,' OR ',A8,' NOT FOUND IN',I4)", s('V1'), s('VERYLONGNAME'),
  i(3))
w("(' *** NOTE *** SIMULATION FORMAT GIVEN IN GROUP',I3/14X,"
  "'SUPERSEDES THE FORMAT GIVEN IN ANY PREVIOUS GROUP.')", i(2))
w("(' *** WARNING *** ','THE FOLLOWING SECTION APPEARS MORE THAN ONCE IN THIS GROUP'/17X,"
  "'ONLY THE LAST SECTION IS USED: ',A)", s('MODEL'))
w("(' A R SCRIPT TO DISPLAY THE PLOTS ARE IN ',A,'r')", s('out.'))
w("('  FREQ',2X,'POSTERIOR PROP.',12X,'CLASS',3X,'RESPONSE PATTERNS')")
w("(' JPARA=',I2,' JPROUT=',I2,' JPRCOV=',I2,' JPRCOR=',I2/' JDIGIT=',I2,' JEFFCT=',I2,"
  "' IRTEST=',I2,' IRLM=',I2/' IRWLD=',I2,' JWDIFF=',I2)", I(*range(10)))
w("(9X,'LAB=',20(A10,1X))", s('A'), s('B'), s('C'))
w('(E10.5)', d(0.5))
w('(E10.5)', d(123.456))

# list-directed
w('*', i(1), i(2), s('ab'), s('cd'), d(1.0), d(0.1), d(1e20), f(1.0), l(True), d(-0.0))
for v in [0, 5, -5, 2147483647, -2147483647 - 1]:
    w('*', i(v))
for v in [1.0, 0.1, 1e20, 1e-5, 123456789012345678.0, 1e17, 9.999999999999999e16, 1e16, -0.0,
          0.0, NAN, INF, -INF, 1e-300, 0.001, 0.01, 0.099999999999999992, 1e300, -1.5,
          2.0 / 3.0, 1e-310, 0.09999999999999999, 0.09999999999999998, 1e17 - 16, 1e17 + 16,
          99999999999999999.0, 0.1 + 2**-56, 9.9999999999999995e-2, 123.0, 100.0, 1e-2, 1e15]:
    w('*', d(v))
for v in [1.0, 0.1, 1e10, 1e-2, 123456.7, 1e9, 99999999.0, 3.4e38, 0.0, -2.5, 1e-40, 1e8,
          123456789.0, 1e-1, 0.099999994, 0.09999999, 999999999.0, 1e9 - 64, 1e9 + 64, 100.0]:
    w('*', f(v))
w('*', s('a'), i(1), s('b'), s('c'), d(2.5), l(True), s('x'))
w('*', l(True), l(False))
w('*', s('text only'))
w('*', s(''))
w('*')
w('*', D(*[k * 1.5 for k in range(12)]))
w('*', I(*range(30)))
w('*', F(1.0, 2.0, 3.0))
w('*', s('Iteration:'), i(12), s('-2*Marginal Loglikelihood:'), d(12345.678901))

# ------------------------------------------------------------------ read cases
R = []


def r(fmt, text, *types):
    R.append((fmt, text, list(types)))


r('(5F1.0)', '12345\n', 'd', 'd', 'd', 'd', 'd')
r('(5F1.0)', '12\n', 'd', 'd', 'd', 'd', 'd')
r('(5F1.0)', '1 3 5\n', 'd', 'd', 'd', 'd', 'd')
r('(2F3.1)', '123456\n', 'd', 'd')
r('(2F3.1)', '1.52.5\n', 'd', 'd')
r('(2F3.1)', ' 1  2 \n', 'd', 'd')
r('(F5.2)', '12345\n', 'd')
r('(F5.2)', '1.234\n', 'd')
r('(F5.2)', '  1  \n', 'd')
r('(F5.2)', '-1 2 \n', 'd')
r('(BZ,F5.2)', '  1  \n', 'd')
r('(BZ,F5.2)', '-1 2 \n', 'd')
r('(F5.2)', '     \n', 'd')
r('(F5.2)', '\n', 'd')
r('(F8.2)', '1.5E2\n', 'd')
r('(F8.2)', '15E2\n', 'd')
r('(F8.2)', '1.5D-2\n', 'd')
r('(F8.2)', '1.5+2\n', 'd')
r('(F8.2)', '1.5-2\n', 'd')
r('(F8.2)', '  -.5\n', 'd')
r('(F8.2)', 'abc\n', 'd')
r('(F8.2)', '1.2.3\n', 'd')
r('(F8.0)', '0.1\n', 'f')
r('(F8.0)', '0.1\n', 'd')
r('(F20.0)', '3.14159265358979323846\n', 'd')
r('(F20.0)', '16777217\n', 'f')
r('(E12.4)', '  0.1234E+04\n', 'd')
r('(E12.4)', '     1234   \n', 'd')
r('(D16.7)', '  -0.1234500D+04\n', 'd')
r('(G12.4)', '    12.5    \n', 'd')
r('(1P,F8.2)', '    1234\n', 'd')
r('(1P,F8.2)', '  1.5E1 \n', 'd')
r('(-1P,F8.2)', '    1234\n', 'd')
r('(I4)', '  12\n', 'i')
r('(I4)', '12  \n', 'i')
r('(BZ,I4)', '12  \n', 'i')
r('(I4)', ' - 1\n', 'i')
r('(I4)', '+123\n', 'i')
r('(I4)', '1.0 \n', 'i')
r('(I4)', '    \n', 'i')
r('(I4)', 'abcd\n', 'i')
r('(3I2)', '1 2 3\n', 'i', 'i', 'i')
r('(I5,I5)', '1,2\n', 'i', 'i')
r('(3F5.1,I3)', '1,2.5,,7\n', 'd', 'd', 'd', 'i')
r('(I12)', '2147483648\n', 'i')
r('(I12)', '-2147483648\n', 'i')
r('(2I3)', '  1  2\n  3  4\n  5\n', 'i', 'i', 'i', 'i', 'i')
r('(I3/I3)', '  1\n  2\n', 'i', 'i')
r('(I3/I3)', '  1\n', 'i', 'i')
r('(I3)', '', 'i')
r('(A)', 'hello world\n', 's20')
r('(A5)', 'hello world\n', 's5')
r('(A5)', 'hi\n', 's5')
r('(A80)', 'MODEL LINE\r\n', 's80')
r('(2A3)', 'abcdefgh\n', 's3', 's3')
r('(A3,2X,A3)', 'abcdefgh\n', 's3', 's3')
r('(T4,A3,T1,A2)', 'abcdefgh\n', 's3', 's2')
r('(A3,TL2,A2)', 'abcdefgh\n', 's3', 's2')
r('(L3)', '  T\n', 'l')
r('(L3)', '.F.\n', 'l')
r('(L7)', ' .TRUE.\n', 'l')
r('(L2)', 'x \n', 'l')
r('(F5.0,I3)', '1.5\n', 'd', 'i')
r('(F5.0)', '1.5\r\n', 'd')
r('(2X,F5.1)', 'xx  2.5\n', 'd')
r('(F4.1)', ' inf\n', 'd')
r('(F5.1)', ' -Inf\n', 'd')
r('(F4.1)', ' NaN\n', 'd')
r('*', '1 2.5 abc\n', 'i', 'd', 's3')
r('*', '1,2,3\n', 'i', 'i', 'i')
r('*', '1,,3\n', 'i', 'i', 'i')
r('*', '3*7\n', 'i', 'i', 'i')
r('*', '2*,5\n', 'i', 'i', 'i')
r('*', '1 2 /\n', 'i', 'i', 'i')
r('*', '1\n2\n3\n', 'i', 'i', 'i')
r('*', '1 2\n', 'i', 'i', 'i')
r('*', '1.5d2 -3e-1 .5\n', 'd', 'd', 'd')
r('*', "'it''s' \"q\"\n", 's4', 's1')
r('*', 'T .F. .true.\n', 'l', 'l', 'l')
r('*', 'x\n', 'i')
r('*', '1.5\n', 'i')
r('*', '0.1\n', 'f')
r('*', '', 'i')
r('*', '1 2 3\n4\n', 'i', 'i')
r('*', ' , 5\n', 'i', 'i')
r('*', '+5 -0 007\n', 'i', 'i', 'i')
r('*', 'a/b c\n', 's3', 's3')
r('*', '1.0+5 1.5E+3 -.25D-1\n', 'd', 'd', 'd')
r('*', '2*1.5 2*\n', 'd', 'd', 'd', 'd')
r('*', '1 ,, 3\n', 'i', 'i', 'i')
r('*', '1,\n,3\n', 'i', 'i', 'i')
r('*', 't F .t.\n', 'l', 'l', 'l')
r('*', '1e400\n', 'd')
r('*', '12345678901\n', 'i')
r('*', '1.5 2.5\n', 'f', 'd')
r('*', '  \n\n 7\n', 'i')
r('*', "'multi\nline'\n", 's10')
r('(F10.3)', '1.5e400\n', 'd')
r('(F10.3)', '1.5e-400\n', 'd')
r('(E10.3)', '  1.5E 02\n', 'd')
r('(F10.0)', '    1.5e10\n', 'f')
r('(F5.0)', '1e5\n', 'd')
r('(F3.1)', '-.5\n', 'd')
r('(F3.0)', ' - \n', 'd')
r('(F4.1)', '-0.0\n', 'd')
r('(F4.1)', '  -0\n', 'd')
r('*', '-0.0 -0\n', 'd', 'd')
r('(F3.0)', ' . \n', 'd')
r('(F3.0)', ' + \n', 'd')
r('(I3,2X,I3)', '  1xx  2\n', 'i', 'i')
r('(I3,T1,I3)', '123\n', 'i', 'i')
r('(I2,TR2,I2)', '12  34\n', 'i', 'i')
r('(A,A)', 'abcdef\n', 's2', 's3')
r('(A4)', 'ab\tcd\n', 's4')
r('(3A1)', 'xyz\n', 's1', 's1', 's1')
r("('  ',A3)", 'xxabc\n', 's3')
r('(F6.2,F6.2)', ' 1.5\n', 'd', 'd')
r('(G10.3)', '     12345\n', 'd')
r('(G10.3)', '     12345\n', 'i')
r('(D10.3)', '   1.5D+02\n', 'd')
r('(E10.3)', '       1.5\n', 'f')
r('(2PE10.3)', '     1.5e2\n', 'd')
r('(2PE10.3)', '      1234\n', 'd')
r('(5X)', 'abc\ndef\n')
r('(I2)', '\n', 'i')
r('(I2)', '\r\n', 'i')
r('(I5)', '  1 2\n', 'i')
for text in ['-+1', '-d', '-d1', '+d1', '1e', '1e ', '1+', '1+ ', '1e +', '1e + ', '-.', '-', '- ', '.e1',
             '-.e1', '1 e 1', '1q2', '--1', '-1-', '1e1 .', '1e1e', '1.5.2', '1e10002', '1e10003',
             '1e-9996', '1e-9997', '1.e-9999', '1.e-10000', '1e400', '-nan', 'nan(', 'nan()',
             'infx', '-infinity', 'x', '1x']:
    r('(F12.3)', text + '\n', 'd')
for fm, text in [('(I6)', '+'), ('(I6)', ' -'), ('(I6)', '- '), ('(I6)', '- 5'), ('(BZ,I6)', '- '),
                 ('(BZ,F7.2)', '- '), ('(BZ,F7.2)', ' -  5'), ('(BZ,F7.2)', '1'), ('(BZ,I8)', '1')]:
    r(fm, text + '\n', 'd' if 'F' in fm else 'i')
r('(BN,I5)', '  1 2\n', 'i')
r('(BZ,I5)', '  1 2\n', 'i')


# ------------------------------------------------------------------ generation

def fstr(v):
    """A Fortran character constant."""
    return '"' + v.replace('"', '""') + '"'


def dbits(v):
    return struct.unpack('<Q', struct.pack('<d', v))[0]


def fbits(v):
    return struct.unpack('<I', struct.pack('<f', v))[0]


def fexpr(t, v):
    if t == 'i':
        return str(v) if v != -2147483648 else '(-2147483647-1)'
    if t == 'd':
        return "transfer(int(z'%016X',8),0d0)" % dbits(v)
    if t == 'f':
        return "transfer(int(z'%08X',4),0.0)" % fbits(v)
    if t == 'l':
        return '.true.' if v else '.false.'
    if t == 's':
        return fstr(v) if v else "''"
    raise ValueError(t)


def needs_dec(fmt):
    """Whether FMT has an I, L, F, E, D or G descriptor without a width, which
    gfortran takes only with -fdec-format-defaults (compiled apart, since the
    flag also changes how numbers are read)."""
    bare = re.sub(r"'(?:[^']|'')*'|\"(?:[^\"]|\"\")*\"", "", fmt).upper()
    return re.search(r'(?<![A-Z0-9.])[ILFEDG](?=[,)])', bare) is not None


def write_stmt(k, fmt, items):
    L = []
    args = []
    for t, v in items:
        if t == 'c':
            for j, chv in enumerate(v):
                L.append('  ch(%d) = %s' % (j + 1, fstr(chv)))
            args.append('ch(1:%d)' % len(v))
        elif t in 'IDF':
            arr = {'I': 'ia', 'D': 'da', 'F': 'fa'}[t]
            for j, x in enumerate(v):
                L.append('  %s(%d) = %s' % (arr, j + 1, fexpr(t.lower(), x)))
            args.append('%s(1:%d)' % (arr, len(v)))
        else:
            args.append(fexpr(t, v))
    if fmt != '*':
        L.append('  fm = %s' % fstr(fmt))
    L.append('  write(10,%s) %s' % ('*' if fmt == '*' else 'fm', ', '.join(args)))
    return L


DECLS = ['  implicit none',
         '  character(len=1) :: ch(200)',
         '  integer :: ia(100)',
         '  real(8) :: da(100)',
         '  real(4) :: fa(100)',
         '  character(len=600) :: fm']


def gen_fortran():
    """The main program (fmt_table.f90) and the cases that need
    -fdec-format-defaults (fmt_table_dec.f90)."""
    L = ['! Generated by tests/gen/fmt_cases.py: every formatted and list-directed',
         '! case of the run-time tables, written by gfortran.',
         'program fmt_table'] + DECLS + [
         '  integer :: ios, iv(10)',
         '  real(8) :: dv(10)',
         '  real(4) :: fv(10)',
         '  logical :: lv(10)',
         '  character(len=100) :: sv(10)',
         "  open(10, file='out.txt', status='replace')"]
    D = ['! Generated by tests/gen/fmt_cases.py: the write cases whose formats have',
         '! descriptors without widths, compiled with -fdec-format-defaults.',
         'subroutine dec_write(k)',
         '  integer, intent(in) :: k'] + DECLS[1:] + ['  select case (k)']
    for k, (fmt, items) in enumerate(W):
        L.append("  write(10,'(A,I0)') '@@@', %d" % k)
        if needs_dec(fmt):
            L.append('  call dec_write(%d)' % k)
            D.append('  case (%d)' % k)
            D += ['  ' + x for x in write_stmt(k, fmt, items)]
        else:
            L += write_stmt(k, fmt, items)
    D += ['  end select', 'end subroutine dec_write']
    L.append("  write(10,'(A)') '@@@end'")
    L.append('  close(10)')
    # reads
    L.append("  open(12, file='rout.txt', status='replace')")
    for k, (fmt, text, types) in enumerate(R):
        L.append("  open(11, file='in%d.txt', status='old')" % k)
        L.append('  iv = -99; dv = -99; fv = -99; lv = .false.; sv = "#"')
        args = []
        cnt = {'i': 0, 'd': 0, 'f': 0, 'l': 0, 's': 0}
        for t in types:
            b = t[0]
            cnt[b] += 1
            n = cnt[b]
            if b == 's':
                args.append('sv(%d)(1:%d)' % (n, int(t[1:])))
            else:
                args.append('%sv(%d)' % (b, n))
        if fmt != '*':
            L.append('  fm = %s' % fstr(fmt))
        L.append('  read(11,%s,iostat=ios) %s' % ('*' if fmt == '*' else 'fm', ', '.join(args)))
        L.append('  close(11)')
        L.append("  write(12,'(A,I0,A,I0)') '@@@', %d, ' ', ios" % k)
        for t, a in zip(types, args):
            b = t[0]
            if b == 'i':
                L.append("  write(12,'(I0)') %s" % a)
            elif b == 'd':
                L.append("  write(12,'(Z16.16)') transfer(%s,0_8)" % a)
            elif b == 'f':
                L.append("  write(12,'(Z8.8)') transfer(%s,0_4)" % a)
            elif b == 'l':
                L.append("  write(12,'(L1)') %s" % a)
            else:
                L.append("  write(12,'(3A)') '[', %s, ']'" % a)
    L.append('  close(12)')
    L.append('end program fmt_table')
    return '\n'.join(L) + '\n', '\n'.join(D) + '\n'


def cstr(b):
    out = []
    for ch in b:
        if ch == '\\':
            out.append('\\\\')
        elif ch == '"':
            out.append('\\"')
        elif ch == '\n':
            out.append('\\n')
        elif ch == '\r':
            out.append('\\r')
        elif 32 <= ord(ch) < 127:
            out.append(ch)
        else:
            out.append('\\x%02x""' % ord(ch))
    return '"' + ''.join(out) + '"'


def citem(t, v):
    if t in 'iI':
        return "{'%s', %s, 0, nullptr}" % (t, ('%dLL' % v) if v != -2147483648 else '-2147483647LL - 1')
    if t in 'dD':
        return "{'%s', 0, 0x%016XULL, nullptr}" % (t, dbits(v))
    if t in 'fF':
        return "{'%s', 0, 0x%08XULL, nullptr}" % (t, fbits(v))
    if t == 'l':
        return "{'l', %d, 0, nullptr}" % (1 if v else 0)
    return "{'%s', 0, 0, %s}" % (t, cstr(v))


def main():
    main_src, dec_src = gen_fortran()
    with open(os.path.join(ROOT, 'tests/gen/fmt_table.f90'), 'w') as fh:
        fh.write(main_src)
    with open(os.path.join(ROOT, 'tests/gen/fmt_table_dec.f90'), 'w') as fh:
        fh.write(dec_src)
    with tempfile.TemporaryDirectory() as tmp:
        for k, (fmt, text, types) in enumerate(R):
            with open(os.path.join(tmp, 'in%d.txt' % k), 'w', newline='') as fh:
                fh.write(text)
        exe = os.path.join(tmp, 'fmt_table')
        common = ['gfortran', '-fno-range-check', '-ffree-line-length-none', '-O0', '-c']
        subprocess.run(common + [os.path.join(ROOT, 'tests/gen/fmt_table.f90'), '-o',
                                 os.path.join(tmp, 'main.o')], check=True)
        subprocess.run(common + ['-fdec-format-defaults',
                                 os.path.join(ROOT, 'tests/gen/fmt_table_dec.f90'), '-o',
                                 os.path.join(tmp, 'dec.o')], check=True)
        subprocess.run(['gfortran', os.path.join(tmp, 'main.o'), os.path.join(tmp, 'dec.o'), '-o',
                        exe], check=True)
        subprocess.run([exe], cwd=tmp, check=True)
        out = open(os.path.join(tmp, 'out.txt'), newline='').read()
        rout = open(os.path.join(tmp, 'rout.txt'), newline='').read()
    ver = subprocess.run(['gfortran', '--version'], capture_output=True, text=True).stdout.split('\n')[0]
    parts = out.split('@@@')
    assert parts[0] == ''
    expect = {}
    for p in parts[1:]:
        head, _, body = p.partition('\n')
        if head == 'end':
            break
        expect[int(head)] = body
    assert len(expect) == len(W), (len(expect), len(W))
    L = ['// Generated by tests/gen/fmt_cases.py from %s; do not edit.' % ver,
         '// {format ("*": list-directed), items, bytes written by one WRITE}']
    for k, (fmt, items) in enumerate(W):
        flat = []
        for t, v in items:
            if t in 'IDF':
                flat += [citem(t, x) for x in v]
            else:
                flat.append(citem(t, v))
        L.append('{%s, {%s}, %s},' % (cstr(fmt), ', '.join(flat), cstr(expect[k])))
    with open(os.path.join(ROOT, 'src/runtime/fmt_table.inc'), 'w') as fh:
        fh.write('\n'.join(L) + '\n')
    # reads
    parts = rout.split('@@@')[1:]
    L = ['// Generated by tests/gen/fmt_cases.py from %s; do not edit.' % ver,
         '// {format ("*": list-directed), input, target types, iostat (0, -1, >0),',
         '//  values after the read: int, hex bits of double/float, T/F, [text]}']
    for k, (fmt, text, types) in enumerate(R):
        lines = parts[k].rstrip('\n').split('\n')
        kk, ios = lines[0].split()
        assert int(kk) == k
        ios = int(ios)
        ios = 0 if ios == 0 else (-1 if ios < 0 else 1)
        vals = [x for x in lines[1:]]
        vals = [v[:-1] if v.endswith('\r') else v for v in vals]
        L.append('{%s, %s, %s, %d, {%s}},' % (cstr(fmt), cstr(text), cstr(' '.join(types)), ios,
                                              ', '.join(cstr(v) for v in vals)))
    with open(os.path.join(ROOT, 'src/runtime/read_table.inc'), 'w') as fh:
        fh.write('\n'.join(L) + '\n')
    print('%d write cases, %d read cases' % (len(W), len(R)))


if __name__ == '__main__':
    main()
