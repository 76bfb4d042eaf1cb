// cpxsl.h: the stylesheet beside the XML result file.
//
// CPXSL() copies the template "xsl.tpl" of the current folder, line by
// line, into "orvex.xsl" in the listing's folder (the listing's name up to
// its rightmost "/" or "\"; the current folder when it has none). Each line
// is written without its trailing blanks (an all-blank line as an empty
// one), whatever its length. The template is opened first: when it cannot
// be, the window line "CAN'T OPEN XSL TEMPLATE" and an existing
// "orvex.xsl" stays as it is. A template read error (a line beyond the
// run-time layer's longest record) ends the copy like the end of the file,
// with the window line "XSL TEMPLATE READ ERROR". A stylesheet that cannot
// be opened or completely written gives the window line
// " *** ERROR *** THE FILE <name> COULD NOT BE WRITTEN" and no file.
// Units: 127 the template, 129 the stylesheet.
#pragma once

#include <string>

namespace pellam {

void CPXSL();

// The stylesheet's name for the listing LISTING: its folder and "orvex.xsl".
std::string stylesheet_name(const std::string& LISTING);

}  // namespace pellam
