// units.h: the fixed unit numbers of the program's files.
#pragma once

namespace pellam {

inline constexpr int UNIT_RSUMMARY = 4;      // replication summary
inline constexpr int UNIT_LISTING = 3;       // listing
inline constexpr int UNIT_HANDOFF = 1;       // hand-off files to the host program
inline constexpr int UNIT_MODEL = 8;         // model file
inline constexpr int UNIT_SPECDATA = 9;      // data file named in SPECIFICATION
inline constexpr int UNIT_RMATRIX = 11;      // R matrix file of the classical analysis
inline constexpr int UNIT_PATTERN = 15;      // pattern scratch file
inline constexpr int UNIT_SIMDATA = 20;      // simulated-data file
inline constexpr int UNIT_ECHO = 21;         // echo file
inline constexpr int UNIT_PARREAD = 1021;    // parameter CSV file being read (the echo file keeps 21)
inline constexpr int UNIT_HTMLHEAD = 22;     // HTML head, XML result or MCMC sample file
inline constexpr int UNIT_HTMLCOPY = 23;     // HTML listing copy
inline constexpr int UNIT_RFILES = 24;       // R data and script files
// R script written beside its R data file: the two take their names together.
inline constexpr int UNIT_RSCRIPT = 1024;
inline constexpr int UNIT_JACKKNIFE = 27;    // data of a jackknife replication
inline constexpr int UNIT_ZUVWRITE = 29;     // ZUV files and parameter file being written
inline constexpr int UNIT_ROUTPUT = 33;      // R output file
inline constexpr int UNIT_EQUATEX = 44;      // equated parameters, form X
inline constexpr int UNIT_EQUATEY = 45;      // equated parameters, form Y
inline constexpr int UNIT_ZUVREAD = 81;      // ZUV data file being read
inline constexpr int UNIT_XMLRESULT = 122;   // XML result file (ML or MCMC estimates)
inline constexpr int UNIT_XSLTEMPLATE = 127; // stylesheet template "xsl.tpl" (read)
inline constexpr int UNIT_XSLFILE = 129;     // stylesheet "orvex.xsl" beside the XML result file
inline constexpr int UNIT_HTMLRESULT = 222;  // HTML result file
inline constexpr int UNIT_MODELREREAD = 223; // model file re-read by the report
// MCMC sample file (the kept draws), a unit of its own: unit 22 holds the
// HTML listing's head file for the whole run.
inline constexpr int UNIT_MCMCSAMPLE = 1022;
// Summary file "iterate.dat" of the bound-constrained solver: a unit of its
// own, since the model file holds unit 8 for the whole run.
inline constexpr int UNIT_ITERATE = 1008;

}  // namespace pellam
