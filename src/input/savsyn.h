// savsyn.h: the SAVE section.
//
// SAVSYN is a line parser (called by the model-file reader at the SAVE
// header; reads its records through READIN; returns with the next header in
// the statement buffer). It fills SAVOPT, SAVEMISS, SAVESEL, CONVTEXT and the
// group's save file name SAVEFN(GRPNO). At the end of the section the first
// group's name, when relative, gets the model file's folder in front
// (model_output_name: once, whatever folder the listing is in), and
// SAVEFN(100) becomes the
// score file name: SAVEFN(1) up to its last "." (in the last path component)
// followed by "_SCORE.ZUV". Errors through SAVERR: 1 no "=", 2 unknown
// keyword, 3 decimals outside 3..8, 5 no file name, 6 parameters and factor
// scores together (CONTENT and FSCORE then 0). An SE list longer than
// SAVESEL is cut at its room.
#pragma once

namespace pellam {

void SAVSYN();

}  // namespace pellam
