// simtyp.cpp: the simulation type from the stored SIMULATION statements.
#include "input/simtyp.h"

#include "core/option_blocks.h"
#include "input/stogen.h"

namespace pellam {

// Fetches slot 9 of the position table and walks its statements to the end, looking at the first
// "=" of each one that begins with TY: TYPE=B; sets SIMOPT.SIMTYPE to 2. A table without slot 9
// changes nothing.
void SIMTYP(std::span<const int32_t> SECPOS, std::span<const int32_t> STMLIST,
            std::span<const char> CWG) {
  if (SECPOS.size() <= 9) return;
  const StoredSection sec = fetch_section(SECPOS[9], STMLIST, CWG);
  for (const Statement& st : SectionStatements(sec.count, sec.lens, sec.text)) {
    const std::span<const char> s = st.text;
    if (s.size() < 3 || s[0] != 'T' || s[1] != 'Y') continue;
    for (std::size_t k = 2; k + 1 < s.size(); ++k) {
      if (s[k] != '=') continue;
      const char c = s[k + 1];
      if (c == 'G') SIMOPT.SIMTYPE = 1;
      if (c == 'B') SIMOPT.SIMTYPE = 2;
      if (c == 'J') SIMOPT.SIMTYPE = 3;
      break;
    }
  }
}

}  // namespace pellam
