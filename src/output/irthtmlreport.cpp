// irthtmlreport.cpp: the outcome report's file, frame and head (see
// irthtmlreport.h).
#include "output/irthtmlreport.h"

#include <cstdio>
#include <string>

#include "core/fildir.h"
#include "core/output_files.h"
#include "core/units.h"
#include "html/html_text.h"
#include "input/prirt.h"
#include "output/irthitemfit.h"
#include "output/irthmodels.h"
#include "output/irthparest.h"
#include "runtime/rt.h"

namespace pellam {

// Trailing blanks of the title are cut first, then the text goes through add_escaped, so a title
// such as "A < B & C" cannot open a tag or an entity in the head. Callers therefore pass the raw
// text; a title escaped beforehand would be escaped twice.
void IRTHHEADER_TITLE(int unit, std::string_view title) {
  HtmlLines L(unit);
  L.start(2).add("<title>").add_escaped(trim_right(title)).add("</title>").end();
}

namespace {

// The rules of the style sheet, one line each.
constexpr std::string_view kRules[] = {
    "body { background: #f0f0f0; margin: 0; padding: 0; font: 100% normal Verdana, Arial, "
    "Helvetica, sans-serif; color: #444; }",
    ".headerleft,.footerleft { float:left; }",
    ".headerright,.footerright { float:right; }",
    ".container { margin: 10px auto; }",
    "ul.tabs { margin: 0; padding: 0; float: left; list-style: none; height: 32px; "
    "border-bottom: 1px solid #999; border-left: 1px solid #999; width: 100%; }",
    "ul.tabs li { float: left; margin: 0; padding: 0; height: 31px; line-height: 31px; "
    "border: 1px solid #999; border-left: none; margin-bottom: -1px; background: #e0e0e0; "
    "overflow: hidden; position: relative; }",
    "ul.tabs li a { text-decoration: none; color: #000; display: block; font-size: 1.2em; "
    "padding: 0 20px; border: 1px solid #fff; outline: none; }",
    "ul.tabs li a:hover { background: #ccc; }",
    "html ul.tabs li.active, html ul.tabs li.active a:hover  { background: #fff; "
    "border-bottom: 1px solid #fff; }",
    ".tab_container { border: 1px solid #999; border-top: none; clear: both; float: left; "
    "width: 100%; background: #fff; }",
    ".tab_content { padding: 20px; font-size: 1.2em; }",
    ".tab_content h2 { font-weight: normal; padding-bottom: 10px; border-bottom: 1px dashed "
    "#ddd; font-size: 1.8em; }",
    ".tab_content h3 a{ color: #254588; }",
    ".ers { color:black; }",
    "div.quadrature span { float:left; width:10em; height:1em; font-size: 80%; font-family: "
    "Lucida Console, Courier New, Courier;}",
    "p { margin:0; padding:0.3em; clear:both; }",
    ".irttitle { font-weight: bold; font-size: large; color: #993366; }",
    ".runtitle { clear: both; font-weight: normal; font-size: 1.3em; margin: 0.3em 0; }",
    ".alt { background-color: #ccffff; }",
    "caption { white-space:nowrap; font-size:80%; color:blue; }",
    ".patternmatrix { font-size:80%; }",
    ".meansd { font-size:60%; }",
    ".multilevel { font-size:60%; }",
    "table.patternmatrix { border-width: 3px; border-spacing: 2px; border-style: none; "
    "border-color: blue; border-collapse: collapse; text-align:center; }",
    "table.patternmatrix th { border-width: 1px; padding: 1px; border-style: none; "
    "border-color: gray; background-color: rgb(250, 240, 230); -moz-border-radius: 0px 0px "
    "0px 0px; }",
    "table.patternmatrix td { border-width: 1px; padding: 1px; border-style: none; "
    "border-color: gray; width: 80px; -moz-border-radius: 0px 0px 0px 0px; }",
    ".parestimation { font-size:80%; }",
    "table.parestimation { border-width: 3px; border-spacing: 2px; border-style: none; "
    "border-color: blue; border-collapse: collapse; text-align:right; }",
    "table.parestimation th { border-width: 1px; padding: 1px; border-style: none; "
    "border-color: gray; background-color: rgb(250, 240, 230); -moz-border-radius: 0px 0px "
    "0px 0px; text-align: center; }",
    "table.parestimation td { border-width: 1px; padding: 1px; border-style: none; "
    "border-color: gray; width: 80px; -moz-border-radius: 0px 0px 0px 0px; }",
    "table.parestimation tr { text-align:right; }",
    "col#ptn_gamma {width: 50px; }",
    "col#ptn_beta {width: 50px;}",
    "col#ptn_alpha {width: 50px;}",
    "col#ptn_s { width: 50px;}",
};

// The tab script: at load only the first tab's division shows; a click on
// a tab shows its division alone and marks the tab active.
constexpr std::string_view kTabScript[] = {
    "document.addEventListener(\"DOMContentLoaded\", function() {",
    "  var tabs = document.querySelectorAll(\"ul.tabs li\");",
    "  var panes = document.querySelectorAll(\".tab_content\");",
    "  function show(tab) {",
    "    var id = tab.querySelector(\"a\").getAttribute(\"href\").substring(1);",
    "    Array.prototype.forEach.call(tabs, function(t) {",
    "      t.classList.toggle(\"active\", t === tab);",
    "    });",
    "    Array.prototype.forEach.call(panes, function(p) {",
    "      p.style.display = p.id === id ? \"block\" : \"none\";",
    "    });",
    "  }",
    "  Array.prototype.forEach.call(tabs, function(t) {",
    "    t.addEventListener(\"click\", function(e) {",
    "      e.preventDefault();",
    "      show(t);",
    "    });",
    "  });",
    "  if (tabs.length) show(tabs[0]);",
    "});",
};

}  // namespace

// The rules go out as they stand, without escaping, so a new entry in kRules must keep clear of
// "<" and "&" as the present ones do; an XML reader would otherwise take them for markup. The
// class names are those IRTHCONTENTS and the writers it calls put on their elements, so a name
// changed in one place must be changed in the other.
void IRTHHEADER_STYLE(int unit) {
  HtmlLines L(unit);
  L.line(2, "<style type=\"text/css\">");
  for (std::string_view rule : kRules) L.line(4, rule);
  L.line(2, "</style>");
}

void IRTHHEADER_JS(int unit) {
  HtmlLines L(unit);
  // The tabs switch by a script of the page itself, so that the report
  // works where it was made, without a network. Its text holds no "<" or
  // "&", so it stands in the page as XHTML and as HTML alike.
  L.line(2, "<script type=\"text/javascript\">");
  // The script finds the panes through the markup of IRTHCONTENTS: show() drops the first
  // character of a tab's href and compares the rest with each pane's id, so "#tab2" shows the
  // division with id "tab2". An href without a matching id would hide all the panes.
  for (std::string_view line : kTabScript) L.line(4, line);
  L.line(2, "</script>");
}

void IRTHHEADER(int unit, std::string_view title) {
  HtmlLines L(unit);
  L.line(0, "<head>");
  L.line(2, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />");
  // REPORT_GENERATOR is added without escaping inside a quoted attribute, so the constant must
  // hold no quotation mark, "<" or "&".
  L.start(2).add("<meta name=\"generator\" content=\"").add(REPORT_GENERATOR).add("\" />").end();
  // The title follows the line that declares the character set, so a reader already knows the
  // encoding when it meets the first text that depends on the run.
  IRTHHEADER_TITLE(unit, title);
  IRTHHEADER_STYLE(unit);
  IRTHHEADER_JS(unit);
  L.line(0, "</head>");
}

// The arguments other than the unit are unnamed because the tab holds a heading alone; the
// signature keeps the leading arguments of IRTHPAREST's call, so figures can be added without
// touching the caller.
void IRTHOTHERS(int unit, std::span<const double>, double, std::span<const double>,
                std::span<const int32_t>, std::span<const char>) {
  HtmlLines(unit).line(8, "<p class=\"irttitle\">Others:</p>");
}

// Writes the body between the body tags, which the caller supplies. Every element opened here is
// also closed here, and each line begun is ended before another writer is called, because those
// writers put their own lines on the same unit and the page is simply the sequence of these calls.
void IRTHCONTENTS(int unit, std::span<const double> x, double f, std::span<const double> se,
                  std::span<const int32_t> itemvar, std::span<const char> labels,
                  std::span<const double> THETA, std::span<const double> THSE,
                  std::span<const double> Q1, std::span<const double> BOCK,
                  std::span<const double> MILLS, std::span<const double> SX2,
                  std::span<const double> SG2, const ItemFitDegrees* DEGREES) {
  HtmlLines L(unit);
  const rt::DateTime now = rt::now();
  // The usual date takes 10 characters, as in 2024/03/07. Even three full-width ints of 11
  // characters with two slashes and the closing null need 36, so 40 is enough for whatever the
  // clock gives.
  char date[40];
  std::snprintf(date, sizeof date, "%04d/%02d/%02d", int(now.year), int(now.month), int(now.day));
  L.line(2, "<div class=\"container\">");
  L.line(4, "<h3>");
  L.start(6).add("<span class=\"headerleft\">").add_escaped(BANNER_TITLE).add("</span>").end();
  L.start(6)
      .add("<span class=\"headerright\">")
      .add_escaped(BANNER_VERSION)
      .add("</span><br/>")
      .end();
  L.line(4,
         "<span class=\"headerleft\">Outcome report of the marginal maximum-likelihood "
         "estimation</span>");
  // The date holds just digits and slashes, so it needs no escaping, unlike the banner texts
  // above.
  L.start(4).add("<span class=\"headerright\">Run date: ").add(date).add("</span>").end();
  // The numeric reference is known to every XML reader, whereas the named form of this space
  // depends on the DTD being read.
  L.line(6, "&#160;");
  L.line(4, "</h3>");
  // A run without a title gets no heading here, rather than an empty one; the head then carries
  // its own fallback text.
  if (!run_title().empty())
    L.start(4).add("<h2 class=\"runtitle\">").add_escaped(run_title()).add("</h2>").end();
  // A tab consists of an entry in this list and a division below whose id equals the href without
  // "#". The first entry is the one shown at load. No style rule hides the panes, so with
  // scripting off all four stand one below the other.
  L.line(4, "<ul class=\"tabs\">");
  L.line(6, "<li><a href=\"#tab1\">IRT Model</a></li>");
  L.line(6, "<li><a href=\"#tab2\">Parameter Estimation</a></li>");
  L.line(6, "<li><a href=\"#tab3\">Item Fit</a></li>");
  L.line(6, "<li><a href=\"#tab4\">Others</a></li>");
  L.line(4, "</ul>");
  L.line(4, "<div class=\"tab_container\">");
  L.line(6, "<div id=\"tab1\" class=\"tab_content\">");
  // The labels come before the item variables here, the reverse of the order the other tab writers
  // take.
  IRTHMODELS(unit, labels, itemvar);
  L.line(6, "</div>");
  L.line(6, "<div id=\"tab2\" class=\"tab_content\">");
  IRTHPAREST(unit, x, f, se, itemvar, labels);
  L.line(6, "</div>");
  L.line(6, "<div id=\"tab3\" class=\"tab_content\">");
  // The person estimates, fit statistics and DEGREES serve this tab alone. They are handed on
  // unexamined, and the pointer is not dereferenced here, so what a null or an empty span means is
  // settled in IRTHITEMFIT.
  IRTHITEMFIT(unit, x, f, se, itemvar, labels, THETA, THSE, Q1, BOCK, MILLS, SX2, SG2, DEGREES);
  L.line(6, "</div>");
  L.line(6, "<div id=\"tab4\" class=\"tab_content\">");
  IRTHOTHERS(unit, x, f, se, itemvar, labels);
  L.line(6, "</div>");
  L.line(4, "</div>");
  L.line(2, "</div>");
  L.line(2, "<hr/>");
  L.line(2, "<div>");
  L.line(2, "</div>");
}

// Writes the whole report in one call: name, file, document, then a note on the listing. The
// listing must still be open, since it supplies the name at the start and takes the note at the
// end.
void IRTHTMLREPORT(std::span<const double> x, double f, std::span<const double> se,
                   std::span<const int32_t> itemvar, std::span<const char> labels,
                   std::span<const double> THETA, std::span<const double> THSE,
                   std::span<const double> Q1, std::span<const double> BOCK,
                   std::span<const double> MILLS, std::span<const double> SX2,
                   std::span<const double> SG2, const ItemFitDegrees* DEGREES) {
  // 1.-3. The name: the listing's, with "html" for its extension.
  const std::string listing(trim_right(rt::name_of(UNIT_LISTING)));
  // Without a listing name there is no stem to build on, so the call ends with no file and no
  // message.
  if (listing.empty()) return;
  // A listing run.out gives run.html. The results page of irthtml.h uses the same unit and the
  // same naming, so the two cannot be in progress together.
  const std::string name = derived_stem(listing) + ".html";

  // 4.-5. A report that cannot be created is left out, and named.
  if (!open_output(UNIT_HTMLRESULT, name)) return;

  // 6. The document.
  const int unit = UNIT_HTMLRESULT;
  HtmlLines L(unit);
  // The document type has to be the first thing in the file, since browsers choose their layout
  // mode by it.
  L.line(0,
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">");
  // An XML reader recognises the elements as XHTML by this namespace; without it they would be
  // plain unknown tags.
  L.line(0, "<html xmlns=\"http://www.w3.org/1999/xhtml\">");
  // The run's title names the page; a run without one says what it is.
  IRTHHEADER(unit, run_title().empty() ? std::string_view("Outcome report") : run_title());
  L.line(0, "<body>");
  IRTHCONTENTS(unit, x, f, se, itemvar, labels, THETA, THSE, Q1, BOCK, MILLS, SX2, SG2,
               DEGREES);
  L.line(0, "</body>");
  // The document must be whole before close_output, whose result decides whether the listing
  // announces the report.
  L.line(0, "</html>");

  // A report not written completely never takes its name.
  if (close_output(unit, name, true))
    rt::write(UNIT_LISTING, "(/' THE OUTCOME REPORT IS WRITTEN IN ',A)", {std::string_view(name)});
}

}  // namespace pellam
