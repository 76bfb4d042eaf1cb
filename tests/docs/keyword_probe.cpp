// keyword_probe.cpp: checks the model-file reference (docs/model-file.md)
// against the section parsers themselves.
//
//   keyword_probe <model-file.md>
//
// The parsers keep their keyword tables in many forms (two-letter tables,
// first letters, a third letter that selects a variant), so the probe asks
// the parsers, not their sources: every section header of the reader's
// table is read, and every two-letter word AA..ZZ is handed, as a statement
// of its own, to the parser of each section that takes keywords. A word is
// a keyword of the section when the parser does not treat it as unknown:
//   - SPECIFICATION, SIMULATION, EQUATE: "XY;" draws no "UNDEFINED KEYWORD"
//     message; STATISTICS, FACTOR: no "IS NOT A KEYWORD OF THIS SECTION";
//   - MODEL, DIF: "XY;" draws the '"=" NOT FOUND AFTER A KEYWORD' message
//     (an unknown word is an item list there, or passed over);
//   - VARIANCES: "XY=FU;" asks for the full correlation matrix;
//   - TECHNICAL, PRINT, SAVE: "XY=1;" draws no invalid-keyword message;
//     OUTPUT: "XY;" draws no "UNDEFINED KEYWORD FOUND".
//
// In the reference, a section is a level-2 heading "## /NAME" and its
// keywords are the bold letters at the start of the first cell of its table
// rows ("| **DA**TA | ..."): the letters the parser reads. The check fails
//   - when a section header the reader accepts has no heading "/NAME";
//   - when a word the parser accepts is covered by no documented keyword
//     of its section (the documented letters are a prefix of the word, or
//     the word a prefix of them: "I" covers IA..IZ, "EST" covers ES);
//   - when a documented keyword is not accepted when given as it stands.
//
// Then the other way round, every spelling the reference shows is taken
// without an error: in each keyword table with a "Values" column, every word
// value in backticks (letters and digits only) given to every keyword of its
// row as the reference writes it (KEYWORD=VALUE;), and every statement of the
// "Example" column (the EQUATE section, which reads its form files, and
// examples with "..." aside). Each runs alone, after a few statements of
// context that the section needs (the USE list of a GROUP, the items of a
// MODEL, the FILE of a SAVE, the type of a SIMULATION), on fifteen
// variables ITEM1..ITEM15. A
// word the reference itself calls an error is listed in kRefused.
// Every finding is listed; the status is 1 when there is any.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "analyses/subeqt.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "input/hitech.h"
#include "input/infsyn.h"
#include "input/prtout.h"
#include "input/readin.h"
#include "input/savsyn.h"
#include "input/section_test_support.h"
#include "input/simsyn.h"
#include "input/subdif.h"
#include "input/subfac.h"
#include "input/submod.h"
#include "input/subspe.h"
#include "input/substa.h"
#include "input/subvar.h"
#include "main/records.h"
#include "runtime/rt.h"

namespace {

using namespace pellam;

// Fresh records, the listing in memory, ten variables ITEM1..ITEM10 that are
// all analysed items.
void fresh() {
  reset_records();
  rt::open_memory(UNIT_LISTING);
  READIN_SAVED.GRPNO = 1;
  DATDES.NGRDEF = 1;
  test::analysed_items(10);
}

std::vector<char> item_labels() {
  std::vector<std::string> names;
  for (int v = 1; v <= 10; ++v) names.push_back("ITEM" + std::to_string(v));
  return test::label_table(names);
}

bool listing_has(const std::string& text) {
  return rt::contents(UNIT_LISTING).find(text) != std::string::npos;
}

// Runs a parser; an immediate stop of the run counts as the parser's answer
// too (the listing says what it met).
void guarded(const std::function<void()>& parse) {
  try {
    parse();
  } catch (const rt::Stop&) {
  }
}

// A stored section's parser on the single statement STMT.
void stored(const std::string& stmt,
            const std::function<void(int32_t, std::span<const int32_t>, std::span<const char>)>&
                parser) {
  fresh();
  const test::StoredText s = test::join_statements({stmt});
  guarded([&] { parser(s.count, s.L(), s.T()); });
}

// A line parser reading the section HEADER with the single line LINE.
void line(const std::string& header, const std::string& text, void (*parser)()) {
  fresh();
  rt::set_contents(UNIT_MODEL, header + "\n" + text + "\n/END\n");
  READIN();
  guarded(parser);
  rt::close(UNIT_MODEL);
}

const std::string kUndefined = "UNDEFINED KEYWORD, CHECK FIRST TWO CHARACTERS";
const std::string kNoEqual = "\"=\" NOT FOUND AFTER A KEYWORD";
const std::string kNotKeyword = "IS NOT A KEYWORD OF THIS SECTION";

// Whether WORD is a keyword of the section, asked of its parser.
using Probe = std::function<bool(const std::string& word)>;

// A line parser's probe: WORD followed by TAIL on a record of section
// HEADER is a keyword when the listing then lacks the parser's UNKNOWN text.
Probe line_probe(std::string header, std::string tail, void (*parser)(), std::string unknown) {
  return [=](const std::string& w) {
    line(header, w + tail, parser);
    return !listing_has(unknown);
  };
}

const std::map<std::string, Probe>& probes() {
  static const std::vector<char> lab = item_labels();
  static const std::map<std::string, Probe> table = {
      {"SPECIFICATION",
       [](const std::string& w) {
         stored(w + ";", [](int32_t n, auto l, auto t) {
           double fival = 0.0;
           SUBSPE(n, l, t, fival, 0, false, 10, lab);
         });
         return !listing_has(kUndefined);
       }},
      {"STATISTICS",
       [](const std::string& w) {
         stored(w + ";", [](int32_t n, auto l, auto t) { SUBSTA(n, l, t); });
         return !listing_has(kNotKeyword);
       }},
      {"FACTOR",
       [](const std::string& w) {
         stored(w + ";", [](int32_t n, auto l, auto t) { SUBFAC(n, l, t); });
         return !listing_has(kNotKeyword);
       }},
      {"SIMULATION",
       [](const std::string& w) {
         stored(w + ";", [](int32_t n, auto l, auto t) { SIMSYN(n, l, t); });
         return !listing_has(kUndefined);
       }},
      {"EQUATE",
       [](const std::string& w) {
         stored(w + ";", [](int32_t n, auto l, auto t) {
           std::vector<double> work(1000);
           bool done = false;
           SUBEQT(n, l, t, work, done);
         });
         return !listing_has(kUndefined);
       }},
      {"MODEL",
       [](const std::string& w) {
         stored(w + ";", [](int32_t n, auto l, auto t) { SUBMOD(n, l, t, lab); });
         return listing_has(kNoEqual);
       }},
      {"DIF",
       [](const std::string& w) {
         stored(w + ";", [](int32_t n, auto l, auto t) { SUBDIF(n, l, t, lab); });
         return listing_has(kNoEqual);
       }},
      {"VARIANCES",
       [](const std::string& w) {
         stored(w + "=FU;", [](int32_t n, auto l, auto t) { SUBVAR(n, l, t, lab); });
         return FACINF.VARFORM == 1;
       }},
      {"TECHNICAL", line_probe("/TECHNICAL", "=1;", HITECH, "INVALID KEYWORD")},
      {"PRINT", line_probe("/PRINT", "=1;", PRTOUT, "INVALID KEYWORD")},
      {"SAVE", line_probe("/SAVE", "=1;", SAVSYN, "INVALID KEYWORD")},
      {"OUTPUT", line_probe("/OUTPUT", ";", INFSYN, "UNDEFINED KEYWORD FOUND")},
  };
  return table;
}

// The section names whose headers the reader takes as that section.
std::vector<std::string> readable_sections() {
  std::vector<std::string> out;
  for (int32_t code = 1; code <= SEC_END; ++code) {
    std::string name(section_name(code));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    fresh();
    std::string text = "/";
    text.append(name, 0, 3);
    text += "\n/END\n";
    rt::set_contents(UNIT_MODEL, text);
    READIN();
    if (CTLCOM.section_code == code) out.push_back(name);
    rt::close(UNIT_MODEL);
  }
  return out;
}

// One row of a keyword table: the keywords as written (bold letters and the
// letters after them), the word values of its "Values" cell and the
// statements of its "Example" cell.
struct Row {
  std::vector<std::string> words;
  std::vector<std::string> values;
  std::vector<std::string> examples;
};

struct Reference {
  std::set<std::string> sections;                        // headings "## /NAME"
  std::map<std::string, std::set<std::string>> keywords;  // section -> bold letters
  std::map<std::string, std::vector<Row>> rows;           // section -> table rows
};

// The cells of a table row "| a | b | c |", without their bars and blanks
// around them.
std::vector<std::string> cells(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 1;
  while (at < text.size()) {
    const std::size_t bar = text.find('|', at);
    if (bar == std::string::npos) break;
    std::string c = text.substr(at, bar - at);
    const std::size_t a = c.find_first_not_of(' '), b = c.find_last_not_of(' ');
    out.push_back(a == std::string::npos ? std::string() : c.substr(a, b - a + 1));
    at = bar + 1;
  }
  return out;
}

// The texts in backticks of CELL.
std::vector<std::string> quoted(const std::string& cell) {
  std::vector<std::string> out;
  const std::regex code("`([^`]*)`");
  for (auto it = std::sregex_iterator(cell.begin(), cell.end(), code); it != std::sregex_iterator();
       ++it)
    out.push_back((*it)[1]);
  return out;
}

Reference read_reference(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "keyword_probe: cannot read " << path << "\n";
    std::exit(2);
  }
  Reference ref;
  const std::regex heading(R"(^## /([A-Z]+( [A-Z]+)?)\s*$)");
  const std::regex bold(R"(\*\*([A-Z0-9]+)\*\*)");
  const std::regex written(R"(\*\*([A-Z0-9]+)\*\*([A-Z]*))");
  std::string section;
  std::string text;
  int values_column = -1, example_column = -1;  // of the table being read
  while (std::getline(in, text)) {
    std::smatch m;
    if (std::regex_match(text, m, heading)) {
      section = m[1];
      ref.sections.insert(section);
      continue;
    }
    if (text.rfind("## ", 0) == 0) {
      section.clear();
      continue;
    }
    if (section.empty() || text.rfind("| ", 0) != 0) continue;
    const std::vector<std::string> row = cells(text);
    if (!row.empty() && (row[0] == "Keyword" || row[0] == "Keyword or form")) {
      values_column = example_column = -1;
      for (std::size_t k = 0; k < row.size(); ++k) {
        if (row[k] == "Values") values_column = int(k);
        if (row[k] == "Example") example_column = int(k);
      }
      continue;
    }
    const std::string first = row.empty() ? std::string() : row[0];
    for (auto it = std::sregex_iterator(first.begin(), first.end(), bold);
         it != std::sregex_iterator(); ++it)
      ref.keywords[section].insert((*it)[1]);
    Row r;
    for (auto it = std::sregex_iterator(first.begin(), first.end(), written);
         it != std::sregex_iterator(); ++it)
      r.words.push_back(std::string((*it)[1]) + std::string((*it)[2]));
    const std::regex word("[A-Z0-9]+");
    if (values_column >= 0 && std::size_t(values_column) < row.size())
      for (const std::string& v : quoted(row[std::size_t(values_column)]))
        if (std::regex_match(v, word)) r.values.push_back(v);
    if (example_column >= 0 && std::size_t(example_column) < row.size())
      for (const std::string& e : quoted(row[std::size_t(example_column)]))
        if (e.find("...") == std::string::npos) r.examples.push_back(e);
    ref.rows[section].push_back(r);
  }
  return ref;
}

bool covers(const std::string& key, const std::string& word) {
  return key.rfind(word, 0) == 0 || word.rfind(key, 0) == 0;
}

// The words the reference itself calls an error: section, keyword, value.
const std::set<std::tuple<std::string, std::string, std::string>> kRefused = {
    {"FACTOR", "MATRIX", "PAIR"},
};

// Runs TEXT (statements, records ending in a line end) as section SECTION
// with its context; true when the parser counted no error and wrote no
// "ERROR". Sections without a runner here are not checked (false in
// CHECKED).
bool taken(const std::string& section, const std::string& text, bool& checked) {
  static const std::vector<char> lab = [] {
    std::vector<std::string> names;
    for (int v = 1; v <= 15; ++v) names.push_back("ITEM" + std::to_string(v));
    return test::label_table(names);
  }();
  const auto prepare = [] {
    fresh();
    test::analysed_items(15);
  };
  using Stored = std::function<void(const test::StoredText&)>;
  const auto stored_run = [&](const std::string& context, const Stored& parser) {
    prepare();
    const test::StoredText s = test::store_section("/" + section, context + text);
    guarded([&] { parser(s); });
  };
  const auto line_run = [&](const std::string& context, void (*parser)()) {
    prepare();
    rt::set_contents(UNIT_MODEL, "/" + section + "\n" + context + text + "\n/END\n");
    READIN();
    guarded(parser);
    rt::close(UNIT_MODEL);
  };
  checked = true;
  if (section == "SPECIFICATION") {
    stored_run("USE=ITEM1-ITEM15;\n", [&](const test::StoredText& s) {
      double fival = 0.0;
      SUBSPE(s.count, s.L(), s.T(), fival, 0, false, 15, lab);
    });
  } else if (section == "STATISTICS") {
    stored_run("", [](const test::StoredText& s) { SUBSTA(s.count, s.L(), s.T()); });
  } else if (section == "FACTOR") {
    stored_run("", [](const test::StoredText& s) { SUBFAC(s.count, s.L(), s.T()); });
  } else if (section == "MODEL") {
    stored_run("BI=ALL;\n", [&](const test::StoredText& s) { SUBMOD(s.count, s.L(), s.T(), lab); });
  } else if (section == "SIMULATION") {
    stored_run("CA=2; DI=2;\n", [](const test::StoredText& s) {
      SIMOPT.SIMTYPE = 2;
      DATDES.DMATRIX = 3;
      SIMSYN(s.count, s.L(), s.T());
    });
  } else if (section == "DIF") {
    stored_run("", [&](const test::StoredText& s) { SUBDIF(s.count, s.L(), s.T(), lab); });
  } else if (section == "VARIANCES") {
    stored_run("", [&](const test::StoredText& s) {
      FACINF.FACTORS = 2;
      SUBVAR(s.count, s.L(), s.T(), lab);
    });
  } else if (section == "TECHNICAL") {
    line_run("", HITECH);
  } else if (section == "PRINT") {
    line_run("", PRTOUT);
  } else if (section == "SAVE") {
    line_run("FILE='P.TXT';\n", SAVSYN);
  } else if (section == "OUTPUT") {
    line_run("", INFSYN);
  } else {
    checked = false;
    return true;
  }
  return RUNOPT.ERRCODE == 0 && !listing_has("ERROR");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: keyword_probe <model-file.md>\n";
    return 2;
  }
  const Reference ref = read_reference(argv[1]);
  int findings = 0;
  auto finding = [&](const std::string& text) {
    std::cout << text << "\n";
    ++findings;
  };

  for (const std::string& name : readable_sections())
    if (!ref.sections.count(name)) finding("section /" + name + " has no heading '## /" + name + "'");

  for (const auto& [section, probe] : probes()) {
    const auto found = ref.keywords.find(section);
    const std::set<std::string> documented =
        found == ref.keywords.end() ? std::set<std::string>{} : found->second;
    int accepted = 0;
    for (char a = 'A'; a <= 'Z'; ++a)
      for (char b = 'A'; b <= 'Z'; ++b) {
        const std::string word{a, b};
        if (!probe(word)) continue;
        ++accepted;
        bool covered = false;
        for (const std::string& key : documented) covered = covered || covers(key, word);
        if (!covered)
          finding("/" + section + ": the parser takes " + word +
                  " as a keyword; the reference does not document it");
      }
    for (const std::string& key : documented)
      if (!probe(key))
        finding("/" + section + ": documented keyword " + key + " is not taken by the parser");
    std::cout << "/" << section << ": " << accepted << " two-letter words taken, "
              << documented.size() << " keywords documented\n";
  }
  // Every spelling the reference shows is taken.
  for (const auto& [section, rows] : ref.rows) {
    int values = 0, examples = 0;
    bool checked = true;
    taken(section, "", checked);  // whether the section has a runner
    if (!checked) continue;
    for (const Row& r : rows) {
      for (const std::string& w : r.words)
        for (const std::string& v : r.values) {
          if (kRefused.count({section, w, v})) continue;
          const std::string stmt = w + "=" + v + ";";
          if (!taken(section, stmt, checked) && checked)
            finding("/" + section + ": the documented value " + stmt + " is refused:\n" +
                    rt::contents(UNIT_LISTING));
          values += checked ? 1 : 0;
        }
      for (const std::string& e : r.examples) {
        if (!taken(section, e, checked) && checked)
          finding("/" + section + ": the documented example " + e + " is refused:\n" +
                  rt::contents(UNIT_LISTING));
        examples += checked ? 1 : 0;
      }
    }
    if (checked)
      std::cout << "/" << section << ": " << values << " documented values and " << examples
                << " examples taken\n";
  }

  rt::close(UNIT_LISTING);
  if (findings != 0) std::cout << findings << " finding(s)\n";
  return findings == 0 ? 0 : 1;
}
