#!/usr/bin/env python3
"""Mutated item parameter files, from a genuine ZUV item parameter file that
a SAVE section wrote, for the checks of the parameter file readers (MODEL PF=
and the EQUATE forms).

    parfile_mutants.py OUTDIR GENUINE...

reads each GENUINE (its layout: the 176-byte header with the column and row
counts at 120 and 124, 33-byte column names, the marker $$&&$$&&, then per
column a 48-byte descriptor, its extra bytes and its values) and writes into
OUTDIR the files STEM_<case> below, STEM its name without the extension. Each changes a value to one whose
refusal line the caller knows in advance (no value of the fit shows in it):

  a file with one BETA(B) column (dichotomous items):
    slope_0, slope_neg, slope_5000, slope_1e28   ALPHA of row 5
    slope_tiny      row 10: BETA(B) 0.75, ALPHA 1E-310 (b = beta / a infinite)
    beta_huge       row 10: BETA(B) 1E28, ALPHA 1.25
    slopes_differ   ALPHA 1.25 in row 1, 0.75 in row 2 (also as .csv)
    cut_header      the first 100 bytes (the format tag whole)
    cut_values      all but the last 4 bytes
    .csv            the CSV form (b = BETA(B) / ALPHA, F12.8, with GUESSING
                    when the file has it); slope0.csv ALPHA 0 in row 5;
                    utf16.csv the same text in UTF-16 with its mark;
                    cut.csv cut after the last line's BETA(B) field
  with a GUESSING column:
    guess_1, guess_2, guess_neg  GUESSING of row 2 1.0, row 10 2.0, -0.5
    guess_row1      GUESSING 0.2 in row 1 (also as .csv)
  with BETA(B1), BETA(B2), ... (graded items):
    reversed        row 1: 1.0, 0.5, 1.5, ... (the second below the first)
    b2_row1         BETA(B2) 0.25 in row 1, every row's ITEMTYPE (when the
                    file has the column) 12, a 2PL item's: its values, not
                    its family, are what a 2PL model refuses
"""
import os
import struct
import sys

HEADER, NAME, DESCRIPTOR = 176, 33, 48
MARKER = b'$$&&$$&&'


def parse(data):
    ncol, nrow = struct.unpack_from('<ii', data, 120)
    names = [data[HEADER + k * NAME:HEADER + (k + 1) * NAME].split(b'\0')[0].decode('latin1').strip()
             for k in range(ncol)]
    pos = data.index(MARKER, HEADER + ncol * NAME) + len(MARKER)
    head = data[:pos]
    cols = []
    for name in names:
        desc = data[pos:pos + DESCRIPTOR]
        extra, width = struct.unpack_from('<ii', desc, 4)
        width = width or 8
        pos += DESCRIPTOR
        extra_bytes = data[pos:pos + extra]
        pos += extra
        values = data[pos:pos + nrow * width]
        pos += nrow * width
        text = struct.unpack_from('<h', desc, 2)[0] == 1
        cols.append(dict(name=name, desc=desc, extra=extra_bytes, width=width, text=text,
                         values=values))
    return dict(head=head, rows=nrow, cols=cols, tail=data[pos:])


def build(z):
    out = bytearray(z['head'])
    for c in z['cols']:
        out += c['desc'] + c['extra'] + c['values']
    return bytes(out + z['tail'])


def column(z, name):
    return next(c for c in z['cols'] if c['name'].upper() == name)


def numbers(c, rows):
    return list(struct.unpack('<%dd' % rows, c['values']))


def texts(c, rows):
    w = c['width']
    return [c['values'][i * w:(i + 1) * w].split(b'\0')[0].decode('latin1').strip()
            for i in range(rows)]


def changed(data, edits):
    """DATA with EDITS {(column, row index): value} made."""
    z = parse(data)
    for (name, row), v in edits.items():
        c = column(z, name)
        vals = numbers(c, z['rows'])
        vals[row] = v
        c['values'] = struct.pack('<%dd' % z['rows'], *vals)
    return build(z)


def csv_text(data):
    z = parse(data)
    rows = z['rows']
    names = texts(z['cols'][0], rows)
    beta, alpha = numbers(column(z, 'BETA(B)'), rows), numbers(column(z, 'ALPHA'), rows)
    guess = [c for c in z['cols'] if c['name'].upper() == 'GUESSING']
    c = numbers(guess[0], rows) if guess else None
    lines = ['ITEMNAME,BETA(B),ALPHA' + (',GUESSING' if guess else '')]
    for i in range(rows):
        line = '%s,%12.8f,%12.8f' % (names[i], beta[i] / alpha[i], alpha[i])
        if guess:
            line += ',%12.8f' % (c[i] if abs(c[i]) < 1e29 else 0.0)
        lines.append(line)
    return '\n'.join(lines) + '\n'


def mutants(genuine, outdir):
    stem = os.path.splitext(os.path.basename(genuine))[0]
    data = open(genuine, 'rb').read()
    z = parse(data)
    names = [c['name'].upper() for c in z['cols']]
    out = {}
    if 'BETA(B)' in names:
        for case, v in (('slope_0', 0.0), ('slope_neg', -1.0), ('slope_5000', 5000.0),
                        ('slope_1e28', 1e28)):
            out[case + '.zuv'] = changed(data, {('ALPHA', 4): v})
        out['slope_tiny.zuv'] = changed(data, {('BETA(B)', 9): 0.75, ('ALPHA', 9): 1e-310})
        out['beta_huge.zuv'] = changed(data, {('BETA(B)', 9): 1e28, ('ALPHA', 9): 1.25})
        out['slopes_differ.zuv'] = changed(data, {('ALPHA', 0): 1.25, ('ALPHA', 1): 0.75})
        out['slopes_differ.csv'] = csv_text(out['slopes_differ.zuv']).encode()
        out['cut_header.zuv'] = data[:100]
        out['cut_values.zuv'] = data[:-4]
        text = csv_text(data)
        out['.csv'] = text.encode()
        lines = text.split('\n')
        fields = lines[5].split(',')
        fields[2] = '%12.8f' % 0.0
        lines[5] = ','.join(fields)
        out['slope0.csv'] = '\n'.join(lines).encode()
        out['utf16.csv'] = text.encode('utf-16')
        last = text.rstrip('\n').rfind('\n') + 1
        out['cut.csv'] = text[:text.index(',', text.index(',', last) + 1)].encode()
    if 'GUESSING' in names:
        out['guess_1.zuv'] = changed(data, {('GUESSING', 1): 1.0})
        out['guess_2.zuv'] = changed(data, {('GUESSING', 9): 2.0})
        out['guess_neg.zuv'] = changed(data, {('GUESSING', 9): -0.5})
        out['guess_row1.zuv'] = changed(data, {('GUESSING', 0): 0.2})
        out['guess_row1.csv'] = csv_text(out['guess_row1.zuv']).encode()
    if 'BETA(B2)' in names:
        k = sum(1 for n in names if n.startswith('BETA(B'))
        edits = {('BETA(B%d)' % (j + 1), 0): [1.0, 0.5, 1.5, 2.0, 2.5][j] for j in range(k)}
        out['reversed.zuv'] = changed(data, edits)
        edits = {('BETA(B2)', 0): 0.25}
        z = parse(data)
        if any(c['name'].upper() == 'ITEMTYPE' for c in z['cols']):
            edits.update({('ITEMTYPE', i): 12.0 for i in range(z['rows'])})
        out['b2_row1.zuv'] = changed(data, edits)
    for case, content in out.items():
        name = stem + case if case.startswith('.') else stem + '_' + case
        with open(os.path.join(outdir, name), 'wb') as f:
            f.write(content)


for path in sys.argv[2:]:
    mutants(path, sys.argv[1])
