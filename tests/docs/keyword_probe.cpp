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
//   - SPECIFICATION, STATISTICS, FACTOR, SIMULATION, EQUATE: "XY;" draws no
//     "UNDEFINED KEYWORD" message;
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
         return !listing_has(kUndefined);
       }},
      {"FACTOR",
       [](const std::string& w) {
         stored(w + ";", [](int32_t n, auto l, auto t) { SUBFAC(n, l, t); });
         return !listing_has(kUndefined);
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

struct Reference {
  std::set<std::string> sections;                        // headings "## /NAME"
  std::map<std::string, std::set<std::string>> keywords;  // section -> bold letters
};

Reference read_reference(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "keyword_probe: cannot read " << path << "\n";
    std::exit(2);
  }
  Reference ref;
  const std::regex heading(R"(^## /([A-Z]+( [A-Z]+)?)\s*$)");
  const std::regex bold(R"(\*\*([A-Z0-9]+)\*\*)");
  std::string section;
  std::string text;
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
    const std::size_t bar = text.find('|', 2);
    const std::string first(text.begin() + 2,
                            bar == std::string::npos ? text.end() : text.begin() + std::ptrdiff_t(bar));
    for (auto it = std::sregex_iterator(first.begin(), first.end(), bold);
         it != std::sregex_iterator(); ++it)
      ref.keywords[section].insert((*it)[1]);
  }
  return ref;
}

bool covers(const std::string& key, const std::string& word) {
  return key.rfind(word, 0) == 0 || word.rfind(key, 0) == 0;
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
  rt::close(UNIT_LISTING);
  if (findings != 0) std::cout << findings << " finding(s)\n";
  return findings == 0 ? 0 : 1;
}
