// option_blocks.h: the program-wide option blocks through which the model file
// reaches the analyses.
//
// Every block exists once for the whole run, as one global object under the
// block's name (RUNOPT, TECOPT, ...). The model-file reader and the section
// parsers fill them, a few run phases add counts and units, and every
// estimator, report and file writer reads them. A block is never cleared as a
// whole during a run: a parser resets only the fields it owns, at its own
// start. reset_option_blocks() restores the program-start values; the program
// entry and test fixtures call it through reset_records() (src/main/records.h).
//
// How the blocks are held:
//   - Fields keep the order of the catalogue; a float word stays float, a
//     single-precision constant in a double field is the float value widened.
//   - Arrays are std::array sized by their room. Index i of the catalogue
//     (1-based) lives at [i-1]; wrap them in rt::View1 for 1-based access.
//     Two-dimensional tables are stored by columns: element (i, j) of a table
//     with leading dimension LD lives at [(j-1)*LD + (i-1)] (use rt::Mat1).
//   - Fixed texts of n characters are Text<n> (below): exactly n characters,
//     blank-padded on assignment, starting as zero bytes unless the field
//     says blanks. Zero bytes and blanks are kept apart, as the readers of
//     some fields tell the two apart.
//   - Fields without a name of their own have snake_case names
//     (CTLCOM.print_level, TECOPT.cell_correction_constant).
//   - Flags hold 0 for no; the yes value (1 or -1) is noted with each flag.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pellam {

// A fixed text of N characters (a CHARACTER*N word). A fresh Text holds N zero
// bytes. Assigning a string copies at most N characters and pads the rest with
// blanks. Comparison with a string follows the fixed-text rule: the shorter
// side is taken as padded with blanks.
template <std::size_t N>
struct Text {
  std::array<char, N> c{};  // the characters; c[k] is character k+1

  Text() = default;
  Text(std::string_view s) { assign(s); }
  Text& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  Text& operator=(const char* s) { return *this = std::string_view(s); }
  Text& operator=(const std::string& s) { return *this = std::string_view(s); }

  void assign(std::string_view s) {
    const std::size_t n = std::min(N, s.size());
    std::copy_n(s.data(), n, c.data());
    std::fill(c.begin() + n, c.end(), ' ');
  }
  void fill(char ch) { c.fill(ch); }
  void set_blank() { c.fill(' '); }
  void set_zero() { c.fill('\0'); }

  static constexpr std::size_t size() { return N; }
  char& operator[](std::size_t k) { return c[k]; }                  // 0-based
  const char& operator[](std::size_t k) const { return c[k]; }      // 0-based
  char& operator()(std::size_t i) { return c[i - 1]; }              // 1-based
  const char& operator()(std::size_t i) const { return c[i - 1]; }  // 1-based

  // All N characters, as a format's A edit descriptor writes them.
  std::string_view view() const { return std::string_view(c.data(), N); }
  // The text without trailing blanks and zero bytes.
  std::string_view trimmed() const {
    std::size_t n = N;
    while (n > 0 && (c[n - 1] == ' ' || c[n - 1] == '\0')) --n;
    return std::string_view(c.data(), n);
  }
  std::string str() const { return std::string(trimmed()); }
  // True when every character is a blank (zero bytes are not blanks).
  bool is_blank() const {
    return std::all_of(c.begin(), c.end(), [](char ch) { return ch == ' '; });
  }
  // True when nothing but blanks and zero bytes is held.
  bool is_empty() const { return trimmed().empty(); }

  bool operator==(std::string_view s) const {
    const std::size_t m = std::max(N, s.size());
    for (std::size_t k = 0; k < m; ++k) {
      const char a = k < N ? c[k] : ' ';
      const char b = k < s.size() ? s[k] : ' ';
      if (a != b) return false;
    }
    return true;
  }
  bool operator==(const Text& o) const { return c == o.c; }
};

// A Text<N> that starts as N blanks.
template <std::size_t N>
Text<N> blank_text() {
  Text<N> t;
  t.set_blank();
  return t;
}

// RUNOPT: the run options on which the run sequencer dispatches.
struct Runopt {
  int32_t IRTEST = 0;  // retest option (1, PRINT RO): the R matrices of the quintile table
  int32_t STATCO = 0;  // classical statistics part CO (1) (STATISTICS CO; PRINT CL)
  int32_t STATQU = 0;  // quintile table of the classical item analysis (1) (STATISTICS QU; PRINT
                       // QU; TECHNICAL ST)
  int32_t STATFA = 0;  // classical statistics part FA (1) (STATISTICS FA; PRINT FA)
  int32_t STATHS = 0;  // classical statistics part HS (1) (STATISTICS HS; TECHNICAL SU)
  int32_t NCIA1 = 0;   // first array size of the classical item analysis: MAXCAT (run sequencer)
  int32_t NCIA2 = 0;   // second array size of the classical item analysis: 3 (run sequencer)
  int32_t MAXCAT = 0;  // largest number of response categories over the items
  int32_t STATDI = 0;  // classical option DI: FU.. 1, BR.. 0 (STATISTICS DI)
  int32_t CONPRES = 0;     // CONSTRAINTS section present (1) (reader)
  int32_t LCTOGROUPS = 0;  // turn the latent classes into a multiple-group model (1) (MODEL LC)
  int32_t NQUAD = 0;       // quadrature points (QUADGR room 150); 15 when the grid is built while 0
  int32_t TECSL = 0;       // value of TECHNICAL SL; no phase reads it
  int32_t NQWGT = 0;       // number of grid weights, NQUAD whenever the grid is built
  double THRANGE =
      0.0;  // grid spans -THRANGE .. +THRANGE, also the ML scoring range; 4.0 when built while 0
  int32_t MCSEED = 0;  // seed word of the Monte Carlo estimators (MODEL NP, SE; PRINT NP)
  int32_t ESTIMATE =
      0;  // analysis: 1 MML, 2 MCEM, 3 MCMC, 4 Mokken, 5 latent class; other: no estimator
  int32_t LTRAIT = 0;     // person scoring: 0 none, 1 ML, 2 EAP, 3 MAP, 4 MC (MODEL TR)
  int32_t PLOTREQ = 0;    // plot file requested (1) (MODEL PL; SPECIFICATION PL)
  int32_t JNPARA = 0;     // dichotomous parameter type: 1 1PL, 2 2PL, 3 3PL, 4 Rasch (MODEL PA)
  int32_t CORRSE = 0;     // corrected standard errors (1) (MODEL HO)
  int32_t ATTACH = 0;     // attach scores or class membership to the data file (1) (MODEL DS)
  int32_t JMODEL = 0;     // family: 1 BI, 2 GP, 3 RS, 4 GR, 5 NR, 6 MO, 7 CO (MODEL)
  int32_t PERSONS = 0;    // person parameters computed and written (1) (MODEL TO, DS)
  int32_t CURVFIT = 0;    // fill in missing ML person parameters by curve fitting (1) (MODEL TF)
  int32_t NCLASS = 0;     // number of latent classes (MODEL CL)
  int32_t STATPRES = 0;   // STATISTICS section present (1) (reader; run sequencer)
  int32_t MODELPRES = 0;  // MODEL section present (1) (reader)
  int32_t JFREQ = 0;      // variable number of the cluster (frequency) column, 0 none
  std::array<int32_t, 7>
      NIRTS{};          // variable numbers of the item covariates, NICOVT of them (MODEL IC)
  int32_t ERRCODE = 0;  // the run's error count; phase code of the memory message on a shortfall
  int32_t KEEPKHF = 0;  // keep the echo file: -1 yes, 0 no (PRINT EI)
};

// FACINF: the factor and dimension settings.
struct Facinf {
  float EIGEN = 0.0f;    // eigenvalue criterion for the number of factors (FACTOR EI)
  float LOADING = 0.0f;  // loading cutoff of the factor output (FACTOR LO)
  int32_t METHOD = 0;    // extraction: LJ 1, PC 2, ML 3, LS 4, EF 5 (FACTOR ME)
  int32_t FACTORS =
      0;  // number of factors = latent dimensions of every model (FACTOR FA; MODEL FA)
  int32_t ROTATION = 0;  // 0 none; VA 1, QU 2, EQ 3, OR 4, DQ 5, DO 6, OS 7, BC 8, GE 9, BO 10, BF
                         // 11, LO 12, OB 13, PP 14
  int32_t TARGET = 0;    // target rotation: NO 0, T0 1, T3 2 (FACTOR TA)
  int32_t JMTYPE = 0;    // factor-analysis matrix: 1 COR, 2 FIML, 3 PAIR (FACTOR MA)
  int32_t FACPRES = 0;   // FACTOR section present (1) (reader)
  int32_t VARFORM =
      0;  // latent covariance form: -1 none, 0 identity (ID), 1 full (FU) (VARIANCES MO)
};

// TECOPT: the technical options and run-wide numeric settings.
struct Tecopt {
  int32_t ITENOR = 100;  // iteration limit of the estimators (TECHNICAL I)
  int32_t ITRELP = 0;    // burn-in length of the Gibbs sampler (TECHNICAL B; MODEL BU)
  int32_t IGRADN = 0;  // 1 analytic gradient for the unconstrained minimiser, 0 finite differences
  int32_t ADAPTIVE = 0;  // 1 = EM uses adaptive quadrature (TECHNICAL A)
  int32_t NEWTON =
      0;  // MML method: 1 L-BFGS-B, 2 EM, 3 unconstrained minimiser, 7 SQP; 0 none chosen
  int32_t ARBADF = 0;       // standard errors after estimation (1) (TECHNICAL SE)
  float CONVCR = 0.001f;    // convergence criterion (TECHNICAL C)
  float TOL = 1.0e-6f;      // tolerance, between 0 and 1 (TECHNICAL T)
  // Whether TECHNICAL gave ITER and TOL: the latent class analysis has
  // defaults of its own (latent_class_limits in analyses/classmix.h).
  bool ITENOR_GIVEN = false;
  bool TOL_GIVEN = false;
  // Whether TECHNICAL gave CONVERGENCE: the model options note that it has
  // no effect on an estimator that stops by tests of its own.
  bool CONVCR_GIVEN = false;
  int32_t FIFLAG = 0;       // PRINT FI=AL.. flag (1); no phase reads it
  int32_t MISTYP = 1;       // missing-data method: 1 CO, 4 PA, 5 ML, 6 SK (SPECIFICATION MI)
  int32_t MISCHAR = '*';    // character code of the missing-response character
  int32_t MISCODE = 99999;  // integer code of a missing response (constant)
  int32_t WTVAR = 0;  // case-weight variable when positive, -1 case robust weights (CR), 0 none
  double MISSVAL = 1.0E30;  // value stored for a missing data cell (constant)
  int32_t LDMETH = 0;       // local-dependence index: 0 none, 1 CH, 2 PH, 3 Q3 (TECHNICAL L)
  int32_t CMETHOD =
      2;  // convergence: 1 largest parameter change, 2 -2 log L difference, 3 normalised gradients
  int32_t TRANSFLAG = 0;  // translation text for alphanumeric data given (1), in FILENM slot 190
  int32_t TRANSLEN = 0;   // characters of the translation text
  int32_t NOALFN = 0;     // non-zero: the ZUV readers print no note on alphanumeric variables
  int32_t NCONT = 0;      // number of continuous variables (model code 7)
  double cell_correction_constant =
      0.0;  // added to cells of the polychoric tables (SPECIFICATION: 0.5)
  double SAMPN = 0.0;  // case count of the correlation stage (POLY)
};

// CTLCOM: the run control record.
struct Ctlcom {
  int32_t NUSE = 0;                  // 1 once USE was read; later the number of analysed variables
  int32_t cell_correction_mode = 0;  // polychoric tables: 1 correct empty cells only, 2 every cell
  int32_t BINFLAG = 0;               // binary data: -1 yes (SPECIFICATION BI)
  int32_t polychoric_switch = 0;     // option flag of the polychoric routines; no keyword sets it
  int32_t DATAFH = -2;      // data handle: <1 not opened (-2 try ZUV first); 1 ZUV, 2 formatted, 3
                            // matrix, 0 plot data
  int32_t NVAR = 0;         // number of variables in the data
  int32_t JPARA = 0;        // PRINT word, set to 0 only
  int32_t JPROUT = 1;       // matrix line width: non-zero 72 characters, 0 124 characters
  int32_t JPRCOV = 0;       // PRINT word, set to 0 only
  int32_t JPRCOR = 0;       // PRINT word, set to 0 only
  int32_t JDIGIT = 3;       // decimals of printed matrices (TECHNICAL D; PRINT)
  int32_t JEFFCT = 0;       // PRINT word, set to 0 only
  int32_t print_level = 0;  // diagnosis print level, thresholds 1 to 9 (PRINT LE)
  int32_t TACODE = 0;       // PRINT TA: NP 2, MA 1, E.. 0; no phase reads it
  int32_t STMLEN = 0;       // characters in the statement buffer, 0 = nothing to store
  int32_t section_code =
      0;  // 0 before the first section, 1..27 section table, 28 unknown; 27 at end of file
  int32_t LINENO = 0;           // model-file lines read
  int32_t PAGELN = 0;           // lines on the current listing page
  int32_t model_file_unit = 8;  // unit of the model file (constant)
  int32_t listing_unit = 3;     // unit of the listing (constant)
  int32_t digit_base = 48;      // character code of "0" (constant)
  int32_t case_offset =
      -32;  // added to a lower-case letter's code to make it upper case (constant)
  int32_t rmatrix_unit = 11;  // R matrix file of the classical item analysis (constant)
  int32_t simdata_unit = 20;  // simulated-data file (constant)
  int32_t summary_unit = 4;   // replication summary file (constant)
  int32_t handoff_unit = 1;   // person-score and class-membership hand-off files (constant)
  int32_t file_writing_unit =
      29;                       // ZUV data, plot and item parameter files being written (constant)
  int32_t jackknife_unit = 27;  // data unit of a jackknife replication (constant)
};

// VARCODE: one word per variable (room 500). While SPECIFICATION is parsed,
// entry v holds v when variable v is selected by USE; afterwards entries
// 1..IVB hold the ascending item variable numbers, the rest 0. All entries,
// 499 and 500 included, start at 0.
struct Varcode {
  std::array<int32_t, 500> VARCODE{};
};

// SIMOPT: the simulation settings, and the presence words of the VARIANCES /
// COVARIANCES and LMTEST sections and the INEQUALITIES count that the reader
// raises beside SIMPRES.
struct Simopt {
  int32_t SIMTYPE = 0;      // 1 generate data, 2 bootstrap, 3 jackknife; 0 none (SIMULATION TY)
  int32_t REPLICATION = 1;  // number of replications (SIMULATION RE)
  int32_t REPNO = 0;     // current replication (-9 from SIMULATION RE; run sequencer 0, 1, 2, ...)
  int32_t SAVEDATA = 0;  // keep the generated data in SIMDATFN (1) (SIMULATION SA)
  int32_t SAVEMODE = 0;  // SA word: CO 0, SE 1; only compared between groups
  int32_t JKFLAG = 0;    // jackknife flag read by the resampler
  int32_t NBOOT =
      0;  // bootstrap: 0 none, -1 without sample size, 9999999 BO/MB without value, else the size
  int32_t SIMPRES = 0;  // SIMULATION section present (1): enables the replication loop (reader)
  int32_t NORM = 1;     // NO word: YE.. 1, UN.. 0; no phase reads it
  int32_t MBBFLAG = 0;  // model-based bootstrap: -1 yes (SIMULATION MB)
  int32_t VARPRES = 0;  // VARIANCES or COVARIANCES section present (1) (reader)
  int32_t LMTPRES = 0;  // LMTEST section present (1) (reader)
  int32_t NINEQ = 0;    // number of INEQUALITIES statements (reader)
};

// SIMPAR: the generating parameters of the SIMULATION section.
struct Simpar {
  static constexpr int LD_TPATMX = 200;  // leading dimension of TPATMX
  std::array<double, 200 * 30>
      TPATMX{};                      // (200 items, 30 columns) by columns: (i,j) at [(j-1)*200+i-1]
  std::array<int32_t, 200> NCATI{};  // categories of each generating item
  std::array<int32_t, 200>
      MODELI{};  // model code: 1P 11, 2P 12, 3P 13, RA 14, PC 2, RS 3, GR 4, NR 5
  std::array<double, 200> TRUECOR{};  // true latent correlations, lower triangle packed by rows
  int32_t JSCAT = 0;                  // CA value: category columns of the generating table
  int32_t SIMNDIM = 0;                // DI value: dimensions of the generating table
  int32_t true_rows = 0;              // rows the TRUE statement filled; 0 without one
};

// SAVOPT: the SAVE section settings.
struct Savopt {
  int32_t SAVEUNIT = 25;   // unit of a saved data subset (constant); no phase of a run uses it
  int32_t CONTENT = 0;     // 0 NO, 1 RAW, 2 PARA, 3 HESS; 2 or more writes the item parameter file
  int32_t TYPE = 2;        // 1 TEXT, 2 ZUV
  int32_t DELIMCODE = 0;   // delimiter: 2 TAB, 1 comma
  int32_t NDECIM = 5;      // decimals, 3 to 8
  int32_t NVPERLINE = 6;   // variables per line, 32767 = all
  int32_t SAVELABELS = 1;  // 1 write labels, 0 not
  int32_t FSCORE = 0;      // factor-score option (1, 2 for RE..), or the length of the SE text
  int32_t SAVEPA = 0;      // -1 after PA=YES
  int32_t SAVEIM = 0;      // 0 after IM=NO (the SAVE section starts it at -1)
};

// ECHOIO: the echo-file and result-file units.
struct Echoio {
  int32_t echo_unit = 21;       // unit of the echo file; negative once the file is deleted
  int32_t result_unit = 22;     // HTML head, XML result or MCMC sample file (constant)
  Text<4> echo_prefix{">   "};  // marker lines of the echo file begin with its first character
  int32_t html_state = 0;       // state word of the HTML listing writer
};

// STMBUF: the scanner's storage.
struct Stmbuf {
  Text<16> scanner_chars{"VFED=.+-,!* ();/"};  // characters 1..16 the scanners compare with
  Text<80> input_line;               // the model-file line just read (zero bytes at start)
  Text<80> statement_buffer;         // the compressed text of that line (zero bytes at start)
  int32_t group_limit = 100;         // groups the statement index has room for (constant)
  int32_t position_table_size = 15;  // words of the position table of a group block (constant)
  int32_t OUTPRES = 0;               // OUTPUT section read (1)
  std::array<int32_t, 16> output_flags{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // output_flags: flag k = 1 when OUTPUT keyword k occurred (14 the codebook flag); flag 16 starts
  // at 1.
};

// MATHCN: constants shared by the numerical routines; read-only.
struct Mathcn {
  double machine_epsilon = 2.22E-16;            // this decimal value, slightly below 2^-52
  double EXPLIM = double(174.65f);              // 174.64999389648438: largest exp argument allowed
  double two_pi = 6.283185307179586;            // 2 pi
  double sqrt_pi = 1.772453850905516;           // sqrt(pi)
  double inv_sqrt_two_pi = 0.3989422804014327;  // 1/sqrt(2 pi)
  double ln_sqrt_two_pi = 0.9189385332046728;   // ln sqrt(2 pi)
  double ln_ten = 2.302585092994046;            // ln 10
  double sqrt_two = 1.414213562373095;          // sqrt(2)
};

// MLVOPT: the multilevel settings.
struct Mlvopt {
  int32_t MULTYP = 0;    // 0 none, 1 H.. (or a positive CL variable), 2 ML, 3 any other M..
  int32_t LOOPVAL = 1;   // LOOP value of the first group; later groups must repeat it
  int32_t CLUSVAR = -1;  // -1 none, 0 LOOP given, n the cluster variable
};

// OMITCODES: two special response codes; each keyword stores the integer part of its number.
struct Omitcodes {
  double omitted_code = 9.0;  // omitted-response code (SPECIFICATION OM)
  double second_code = 8.0;   // second special code (SPECIFICATION RE)
};

// FILENM: table of file names and texts (200 entries of 256 characters, zero
// bytes at start). Entry g (1..100): data file name of group g; 190:
// translation text (TRANSLEN characters); 191: K keyword text; 194, 195:
// equating forms X and Y; 196: given-parameter file (MODEL PF); 200: file
// name of the data-file opener. Entry i lives at FILENM[i-1].
using Filenm = std::array<Text<256>, 200>;

// SAVEFN: save file name of group g at [g-1] (100 entries of 256 characters,
// zero bytes at start); entry 100 becomes the score file name.
using Savefn = std::array<Text<256>, 100>;

// GRPTITLE: title of group g at [g-1] (100 entries of 60 characters, blanks at start).
using Grptitle = std::array<Text<60>, 100>;

// KEYCOM: the answer keys of the SPECIFICATION KE keyword.
struct Keycom {
  int32_t flag = 0;        // keys given (1)
  int32_t key_length = 0;  // characters of the key text
  Text<1024> key_text;     // the keys
};

// DIFANC: anchor marks of the DIF section, one per variable: -1 not an anchor,
// otherwise the variable's own number.
struct Difanc {
  std::array<int32_t, 200> ANCHOR{};
};

// EQTCOM: the equating run flag and the equating settings.
struct Eqtcom {
  int32_t EQTRUN = 0;                   // 1 when the model file has an EQUATE section (reader)
  int32_t link_method = 0;              // 0 not given, 1 MEAN/MEAN, 2 MEAN/SIGMA, 3 LINEAR
  int32_t tr_word = 0;                  // the TR word
  std::array<int32_t, 200> x_anchor{};  // anchor marks of form X: m(j) > 0 makes item j an anchor
  std::array<int32_t, 200> y_anchor{};  // anchor marks of form Y
};

// DATDES: the data description.
struct Datdes {
  int32_t IVB = 0;                        // items: first the variables, then the selected items
  int32_t NNN = 0;                        // cases; later kept cases, then response patterns
  std::array<int32_t, 3> method_words{};  // 3, 3, 1 at the SPECIFICATION start, 0 after ME
  int32_t DMATRIX = 0;                    // 1 covariance, 2 moments, 3 raw data, 4 correlation
  int32_t DMETHOD = 0;          // 1 by default, 3 with an A.. ME/MI item or a CAT statement
  int32_t DATUNIT = 0;          // data unit: 8 model file, 9 data file, jackknife unit
  int32_t DATKIND = 0;          // 1 default, 2 formatted text (FO), 3 opener; 0 opens the data file
  int32_t DATFLAG = 0;          // DA named a data file (1)
  int32_t NGRDEF = 0;           // groups defined in the model file
  int32_t ANACODE = 0;          // 0 covariance, 1 moments, 2 correlation, -1 ZS.., -2 CE..
  int32_t MSDFLAG = 0;          // MEANS section seen: 0 becomes 1, 2 becomes 3
  int32_t NSTCHR = 0;           // characters of the statement store used by the first pass
  int32_t data_unit_count = 0;  // entries of data_units in use
  std::array<int32_t, 400> data_units{};  // data units read in turn
  int32_t DMETHR = 0;                     // 1 after a method word RO..
};

// GRPCOM: the groups and the per-group tables (room 300).
struct Grpcom {
  int32_t DIFREQ = 0;                 // DIF section present (1)
  int32_t DIFTEST = 0;                // 0 LM tests, 1 SI, 2 MH (the run ends after it)
  int32_t NGRP = 0;                   // number of distinct group codes
  int32_t GINDEX = 0;                 // variable holding the group code, 0 single group
  std::array<int32_t, 300> GCODE{};   // distinct group codes, ascending
  std::array<int32_t, 300> NCASEG{};  // cases per group
  std::array<int32_t, 300> NPATG{};   // response patterns per group
  std::array<int32_t, 300> MEANCD{};  // code of each group's latent mean
  std::array<int32_t, 300> SDCD{};    // code of each group's latent standard deviation
};

// COVCOM: the covariates.
struct Covcom {
  int32_t NICOVT = 0;                  // item covariates (variable numbers in RUNOPT.NIRTS)
  int32_t NSCOVT = 0;                  // subject covariates
  int32_t NGCOVT = 0;                  // group covariates
  std::array<int32_t, 10> SCCODE{};    // free-parameter codes of the subject-covariate effects
  std::array<int32_t, 10> JCOVT{};     // variable numbers of the subject covariates
  int32_t NIDUP = 0;                   // repeated variables in the sorted covariate list
  std::array<int32_t, 10> GCOVT{};     // group covariates, as variable numbers
  static constexpr int LD_GCEFF = 10;  // leading dimension of GCEFF
  std::array<int32_t, 10 * 200>
      GCEFF{};  // (10 levels, 200 items) by columns: (l,j) at [(j-1)*10+l-1]
  // The codes of the group covariate's levels as the data of the first
  // replication hold them, ascending (as many as GCOVT(NGCOVT) / 1000), and
  // the variable they belong to: level l is the (l+1)-th code, level 0 (the
  // lowest code) the reference.
  std::array<int32_t, 300> gc_codes{};
  int32_t gc_variable = 0;
};

// MLRCOM: the multilevel and spline-density settings.
struct Mlrcom {
  int32_t MLFLAG = 0;   // number of TH statements; non-zero = multilevel model
  int32_t MLSIZE1 = 0;  // number of B terms in the TH statements
  int32_t MLSIZE2 = 0;  // largest number of G terms in one level-2 equation
  int32_t MLDIST = 0;   // digit of the D term of the TH equation
  int32_t MLNRAND = 0;  // number of U terms (level-2 random effects)
  int32_t MLNCOV = 0;   // length of the multilevel covariate list
  int32_t BSP = 0;      // order of the B-spline latent density, 0 none
  int32_t KNOTS = 0;    // number of knots of the spline density, 50 at most (MODEL: 5 at its start)
  std::array<int32_t, 50> IKNOTS{};  // free-parameter codes of the spline coefficients
};

// PARVAL: the parameter values.
struct Parval {
  std::array<double, 600>
      FRCE{};  // start values; entry 500: 500 + latent start values kept, 501.. those values
  std::array<double, 600> FXCE{};  // fixed values; a pattern code c below -1 selects entry -c-1
  int32_t NFRCE = 0;               // number of free parameters
  int32_t NFXCE = 0;               // number of fixed values in FXCE
  double DSCALE =
      0.0;  // logistic scaling: 1.0, or double(1.7f) with PA qualifier NO (MODEL sets it)
};

// QUADGR: the quadrature grid, entries 1..NQUAD.
struct Quadgr {
  std::array<double, 150> QNODE{};  // -THRANGE + h(i-1), h = 2 THRANGE/(NQUAD-1)
  std::array<double, 150> QWGT{};   // exp(-x^2/2)/2.5066282749176025 * h, not renormalised
};

inline Runopt RUNOPT;
inline Facinf FACINF;

// Whether the loadings are really rotated: a single factor has no other
// to turn against, so its rotation is the identity and the standard
// errors stand as without one.
inline bool rotation_applies() { return FACINF.ROTATION > 0 && FACINF.FACTORS > 1; }
inline Tecopt TECOPT;
inline Ctlcom CTLCOM;
inline Varcode VARCODE;
inline Simopt SIMOPT;

// MCMCST: the MCMC run settings that the MCMC entry fills and the MCMC
// result writer reads.
struct Mcmcst {
  int32_t cases = 0;           // cases of the sampler
  int32_t items = 0;           // items of the sampler (written 1 .. items)
  int32_t factors = 0;         // factors of the sampler
  int32_t chain_length = 0;    // iterations T: B + 1000 when B >= 1000, else 2B
  int32_t burn_in = 0;         // iterations B before the first kept draw (ITRELP)
  int32_t prior_flag = 0;      // prior variances of the start values: always 0
  int32_t parameter_type = 0;  // 1 1PL (and Rasch), 2 2PL, 3 three-parameter model
  int32_t work_length = 0;     // LEN, words of the work array
};
inline Mcmcst MCMCST;
inline Simpar SIMPAR;
inline Savopt SAVOPT;
inline Echoio ECHOIO;
inline Stmbuf STMBUF;
inline constexpr Mathcn MATHCN{};
inline Mlvopt MLVOPT;
inline Omitcodes OMITCODES;
inline Filenm FILENM;
inline Savefn SAVEFN;
inline Grptitle GRPTITLE = [] {
  Grptitle t;
  for (auto& g : t) g.set_blank();
  return t;
}();
inline Keycom KEYCOM;
inline Difanc DIFANC;
inline Eqtcom EQTCOM;
inline Datdes DATDES;
inline Grpcom GRPCOM;
inline Covcom COVCOM;
inline Mlrcom MLRCOM;

// Whether variable V is one of the MODEL section's item, subject or group
// covariates: a variable of the data, not an item of the model.
inline bool is_covariate_variable(int32_t v) {
  for (int32_t k = 0; k < std::clamp(COVCOM.NICOVT, 0, int32_t(RUNOPT.NIRTS.size())); ++k)
    if (RUNOPT.NIRTS[std::size_t(k)] == v) return true;
  for (int32_t k = 0; k < std::clamp(COVCOM.NSCOVT, 0, int32_t(COVCOM.JCOVT.size())); ++k)
    if (COVCOM.JCOVT[std::size_t(k)] == v) return true;
  for (int32_t k = 0; k < std::clamp(COVCOM.NGCOVT, 0, int32_t(COVCOM.GCOVT.size())); ++k)
    if (COVCOM.GCOVT[std::size_t(k)] % 1000 == v) return true;
  return false;
}
inline Parval PARVAL;
inline Quadgr QUADGR;

// Free-standing settings, outside the blocks.
inline Text<256> DATFMT;  // run-time format text of formatted data (SPECIFICATION FO)
// Plot file name (SPECIFICATION PL; MODEL PL): a name of up to 128
// characters, with room for the model file's folder put in front of it.
inline constexpr std::size_t PLOT_NAME_CHARS = 128;
inline Text<PLOT_NAME_CHARS + 256> PLTNAM;
inline Text<256> PRTNAM;  // retest file name (PRINT RO)
inline Text<256> OUTDATFN =
    blank_text<256>();             // output data file name; "KOVOUT.DAT" by default (OUTPUT DA)
inline Text<256> SIMDATFN;         // name text of the kept simulated-data file, up to 240 chars
inline double SEED = 123456789.0;  // seed of the simulation generators, at least 1
inline int32_t MIXFLAG = 0;        // mixture model: -1 yes (SIMULATION MI=X..)
inline int32_t PARTFLAG = 0;       // partition: -1 yes (SPECIFICATION ME UN..; SIMULATION PA)
inline Text<240> FORMTEXT;         // SIMULATION format text; no phase reads it
inline int32_t formtext_flag = 0;  // -1 once SIMULATION FO occurred; no phase reads it
inline Text<1> SAVEMISS{"*"};      // missing-value character of saved files (SAVE MI)
inline Text<1024> SAVESEL;         // SAVE SE list, blanks removed; its length goes to FSCORE
inline Text<32> CONVTEXT;          // the SAVE CONV.. text
inline int32_t ROLFLAG = 0;        // PRINT ROL..; no phase reads it
inline int32_t IRWLD = 0;          // PRINT WT; no phase reads it
inline int32_t JWDIFF = 0;         // PRINT WP; no phase reads it
inline int32_t FMFLAG = 0;         // PRINT FM; no phase reads it
inline int32_t KOFLAG = 0;         // PRINT KO; no phase reads it
inline int32_t IRLM = 0;           // PRINT; only reset

// Names that the start-up dialogue takes (program entry) and every phase may read.
// They hold any path the system takes (PATH_MAX bytes): a name is never cut.
inline constexpr std::size_t FILE_NAME_LENGTH = 4096;
inline Text<FILE_NAME_LENGTH>
    MODELFN;  // model file name as given (IN= or the first prompt), blank-padded
inline Text<FILE_NAME_LENGTH>
    MODELDIR;  // folder of MODELFN up to and including its last "\\" or "/"; blank when none
inline Text<FILE_NAME_LENGTH>
    OUTFN;  // listing file name as opened (OUT=, the second prompt, or derived from MODELFN)

// Restores every field of every block and every free-standing setting to its
// program-start value.
void reset_option_blocks();

}  // namespace pellam
