# The survey fixture of the statistics library as its reference generators
# read it, sourced by them (run from the repository root):
#   folder      tests/data/statlib, where the fixture is and the figures go
#   data, decl  survey.csv and survey_declaration.csv, every field as text
#   missing(v, d)  which values of v are missing under declaration row d:
#               1e35 always; the kind selects the codes (1: code1; 2: code1,
#               code2; 3: code1..code3; 4: code3 <= v <= code2; 5: code1 or
#               code3 <= v <= code2), as the library reads them
#   n           the number of cases
#   selections  the case selections the Java test passes:
#                 all  every case;
#                 sel  flags for the first 30 cases, case i (from 0)
#                      selected when i %% 3 is not 0; later cases are not
#                      selected.
folder <- "tests/data/statlib"
data <- read.csv(file.path(folder, "survey.csv"), check.names = FALSE,
                 colClasses = "character")
decl <- read.csv(file.path(folder, "survey_declaration.csv"), check.names = FALSE,
                 colClasses = "character")

missing <- function(v, d) {
  kind <- trunc(as.numeric(d$kind))
  c1 <- as.numeric(d$code1); c2 <- as.numeric(d$code2); c3 <- as.numeric(d$code3)
  m <- v == 1e35
  if (kind == 1) m <- m | v == c1
  if (kind == 2) m <- m | v == c1 | v == c2
  if (kind == 3) m <- m | v == c1 | v == c2 | v == c3
  if (kind == 4) m <- m | (c3 <= v & v <= c2)
  if (kind == 5) m <- m | v == c1 | (c3 <= v & v <= c2)
  m
}

n <- nrow(data)
selections <- list(all = rep(TRUE, n),
                   sel = seq_len(n) <= 30 & ((seq_len(n) - 1) %% 3 != 0))
