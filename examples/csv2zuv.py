#!/usr/bin/env python3
"""Writes a CSV file of numbers as a ZUV data file that the statistics
library Tabulon (and pellam) reads.

  csv2zuv.py IN.csv OUT.zuv

IN.csv: a header row of variable names (at most 32 characters each, plain
ASCII), then one row per case with one number per variable. An empty cell,
NA, NaN or "." is a missing value (stored as the missing-value marker 1e35).
Texts other than these are refused with the row and the column, and nothing
is written. The layout (version 7: 33-byte names, no label records, no
missing codes) is written by zuv() of simulate.py.
"""
import csv
import math
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from simulate import zuv  # noqa: E402

MISSING = 1e35
MISSING_TEXTS = {"", "NA", "NAN", "."}


def columns_of(path):
    """[(name, values)] of the CSV file; exits with a message on bad input."""
    with open(path, newline="", encoding="ascii", errors="strict") as f:
        rows = [row for row in csv.reader(f) if row]
    if len(rows) < 2:
        sys.exit("csv2zuv.py: %s holds no case" % path)
    names = [name.strip() for name in rows[0]]
    for name in names:
        if not name or len(name) > 32:
            sys.exit("csv2zuv.py: the name '%s' is empty or longer than 32 characters" % name)
    values = [[] for _ in names]
    for number, row in enumerate(rows[1:], start=2):
        if len(row) != len(names):
            sys.exit("csv2zuv.py: row %d holds %d values for %d names" % (number, len(row), len(names)))
        for k, cell in enumerate(row):
            text = cell.strip()
            if text.upper() in MISSING_TEXTS:
                values[k].append(MISSING)
                continue
            try:
                x = float(text)
            except ValueError:
                sys.exit("csv2zuv.py: row %d, %s: '%s' is not a number" % (number, names[k], cell))
            values[k].append(x if math.isfinite(x) else MISSING)
    return list(zip(names, values))


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    try:
        data = zuv(columns_of(argv[0]))
    except (OSError, UnicodeDecodeError, csv.Error) as e:
        sys.exit("csv2zuv.py: %s cannot be read: %s" % (argv[0], e))
    # written whole under a short temporary name in the output's folder (so
    # that an output name near the folder's limit of a name can be written),
    # which takes the output's name only when complete
    folder = os.path.dirname(argv[1]) or "."
    temporary = None
    try:
        handle, temporary = tempfile.mkstemp(prefix=".csv2zuv.", dir=folder)
        with os.fdopen(handle, "wb") as f:
            f.write(data)
            # mkstemp makes the file private (0600); the output takes the
            # mode of any new file, 0666 less the umask
            mask = os.umask(0)
            os.umask(mask)
            os.fchmod(f.fileno(), 0o666 & ~mask)
        os.replace(temporary, argv[1])
    except OSError as e:
        if temporary and os.path.exists(temporary):
            os.remove(temporary)
        sys.exit("csv2zuv.py: %s cannot be written: %s" % (argv[1], e.strerror or e))


if __name__ == "__main__":
    main(sys.argv[1:])
