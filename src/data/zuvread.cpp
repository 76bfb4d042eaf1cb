// zuvread.cpp: the reading steps of the ZUV data and parameter-file readers.
//
// Every byte is read at its offset through rt::read_bytes after checking
// that the file holds it, so a truncated or damaged file ends the call with a
// listing error and never reads outside the file or the caller's arrays.
#include "data/zuvread.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "core/runwords.h"
#include "core/units.h"
#include "data/chekmiss.h"
#include "data/zuvfile.h"
#include "input/readin.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The file on unit 81, read at byte offsets within its size.
struct ZuvBytes {
  uint64_t size = 0;
  bool get(uint64_t pos, std::span<std::byte> out) const {
    if (pos > size || out.size() > size - pos) return false;
    return rt::read_bytes(UNIT_ZUVREAD, pos, out) == out.size();
  }
};

int32_t clamp_i32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

void damaged_file() {
  rt::write(UNIT_LISTING,
            "(/' *** ERROR *** THE ZUV DATA FILE ENDS BEFORE ALL ITS VALUES OR ITS'/"
            "15X,'HEADER COUNTS ARE DAMAGED.  THE FILE CANNOT BE READ.')");
  RUNOPT.ERRCODE += 1;
}

void no_label_room(int32_t n) {
  rt::write(UNIT_LISTING,
            "(/' *** ERROR *** THE LABEL AREA HAS NO ROOM FOR THE NAMES OF',I6/"
            "15X,'VARIABLES.')",
            {n});
  RUNOPT.ERRCODE += 1;
}

// Little-endian reals of a column and of a case record, in line: the loops
// run once per value.
inline double load_f64(const std::byte* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t u;
    std::memcpy(&u, p, 8);
    return std::bit_cast<double>(u);
  } else {
    return zuv_get_f64(std::span<const std::byte>(p, 8), 0);
  }
}
inline void store_f64(std::byte* p, double v) {
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(p, &v, 8);
  else
    zuv_put_f64(std::span<std::byte>(p, 8), 0, v);
}

char upper(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c + CTLCOM.case_offset);
  return c;
}

// The default name of variable V: "V" and V's digits.
std::string default_name(int32_t v) {
  std::string s(1, 'V');
  s.append(std::to_string(v));
  return s;
}

// Blank-padded comparison of two texts.
bool same_text(std::string_view a, std::string_view b) { return trim_right(a) == trim_right(b); }

// One 33-byte name record into the label store at POSITION + 1 .. + 32.
void store_name(std::span<const std::byte> field, int32_t v, bool default_test,
                int32_t position, std::span<char> labels) {
  std::array<char, 32> ch{};
  int32_t p = 0;  // 1-based position of the first NUL, 0 when none
  for (int32_t k = 1; k <= 33; ++k) {
    if (field[k - 1] == std::byte{0}) {
      p = k;
      break;
    }
  }
  for (int32_t k = 1; k <= 32; ++k) ch[k - 1] = static_cast<char>(field[k - 1]);
  int32_t first = 1;
  if (p >= 1 && p <= 32) {
    for (int32_t k = p; k <= 32; ++k) ch[k - 1] = ' ';
    first = p;
  }
  for (int32_t k = 1; k <= 32; ++k) {
    if (ch[k - 1] != ' ') {
      ch[k - 1] = upper(ch[k - 1]);
      first = std::min(first, k);
    }
    labels[position + k - 1] = ch[k - 1];
  }
  if (default_test && !LABFLG && v <= DATDES.IVB) {
    std::string_view name;
    if (p > first) name = std::string_view(ch.data() + first - 1, p - first);
    if (!same_text(default_name(v), name)) LABFLG = true;
  }
}

// Text fallback: the file becomes formatted text data on the data unit.
void text_fallback(const ZuvReadCall& call, int32_t& TYPE, bool LBONLY) {
  if (TYPE != -2 || LBONLY) return;
  rt::close(DATDES.DATUNIT);
  const bool opened =
      rt::open(DATDES.DATUNIT, call.open_name, rt::Status::Old, rt::Form::Formatted) == 0;
  // Text data in an encoding the reader cannot read (UTF-16, UTF-32) is
  // refused as the model file is, naming what was found; the run stops
  // after the pass, as for a data file that cannot be opened. A parameter
  // file goes on to the parameter-file reader, which refuses it so.
  if (opened && call.reader == ZuvReader::data) {
    if (const std::string found = foreign_encoding_of_unit(DATDES.DATUNIT); !found.empty()) {
      rt::close(DATDES.DATUNIT);
      const std::string line = " *** ERROR *** THE DATA FILE " +
                               std::string(trim_right(call.listed_name)) +
                               " IS NOT UTF-8 OR ASCII: " + found;
      rt::write(UNIT_LISTING, "(/A/15X,'SAVE IT AS UTF-8 OR ASCII TEXT.')",
                {std::string_view(line)});
      rt::console(line);
      RUNOPT.ERRCODE += 1;
      return;
    }
  }
  if (opened) {
    TYPE = 2;
    if (call.reader == ZuvReader::data)
      rt::write(UNIT_LISTING, "(4X,'OPEN TEXT DATA FILE ',A)",
                {std::string_view(call.open_name)});
  } else {
    if (call.reader == ZuvReader::data)
      rt::write(UNIT_LISTING, "(4X,'RAW DATA FILE OPEN ERROR ',A)",
                {std::string_view(call.listed_name)});
    else
      rt::write(UNIT_LISTING, "('RAW DATA FILE OPEN ERROR ',A)",
                {std::string_view(call.listed_name)});
    // The run stops after the pass; the window names the file too.
    rt::console("    RAW DATA FILE OPEN ERROR " + std::string(trim_right(call.listed_name)));
    RUNOPT.ERRCODE += 1;
  }
}

// The labels call of a data file that is no ZUV file (no FORMAT was given,
// so it is taken for one): the file names no variables, and a list that
// names one would be refused as if the name were wrong. What was found is
// said here, before the second pass. A file that cannot be read in any way
// is an error, and the run ends after the first pass: a file that is not
// there, a ZUV file behind a byte-order mark (its format tag 2 or 3 bytes
// late), one cut short before its format tag (NUL bytes where a ZUV header
// begins, and fewer bytes than the tag's end), text that is not UTF-8 or
// ASCII. Readable text draws a note:
// without FORMAT it is read in free format, and names no variables.
void not_a_zuv_file(const ZuvReadCall& call, const ZuvBytes& file, bool opened) {
  const std::string name(trim_right(call.listed_name));
  auto refuse = [&](const std::string& line, std::string_view why) {
    rt::write(UNIT_LISTING, "(/A/15X,A)", {std::string_view(line), why});
    rt::console(line);
    RUNOPT.ERRCODE += 1;
  };
  if (!opened) {
    if (rt::found_file(call.open_name).empty())
      refuse(" *** ERROR *** THE DATA FILE " + name + " CANNOT BE FOUND.",
             "CHECK DATA= AND THE FOLDER OF THE MODEL FILE.");
    return;
  }
  // The first bytes, and the format tag looked for behind a byte-order mark.
  std::array<std::byte, ZUV_FORMAT_TAG_OFFSET + 12> head{};
  const std::size_t got = static_cast<std::size_t>(std::min<uint64_t>(head.size(), file.size));
  file.get(0, std::span(head).first(got));
  const auto text_at = [&](std::size_t at, std::size_t n) {
    std::string t;
    for (std::size_t k = at; k < std::min(got, at + n); ++k) t.push_back(char(head[k]));
    return t;
  };
  for (const std::string_view mark : {std::string_view("\xEF\xBB\xBF"), std::string_view("\xFF\xFE"),
                                      std::string_view("\xFE\xFF")}) {
    if (text_at(0, mark.size()) == mark &&
        text_at(ZUV_FORMAT_TAG_OFFSET + mark.size(), ZUV_FORMAT_TAG.size()) == ZUV_FORMAT_TAG) {
      refuse(" *** ERROR *** THE DATA FILE " + name +
                 " STARTS WITH A BYTE-ORDER MARK BEFORE ITS ZUV HEADER:",
             "NO ZUV FILE HAS ONE, AND THE FILE CANNOT BE READ. WRITE IT WITHOUT THE MARK.");
      return;
    }
  }
  // A ZUV file's first 78 bytes hold no text (its writers leave them 0).
  const std::size_t lead = std::min<std::size_t>(got, ZUV_FORMAT_TAG_OFFSET);
  const bool zeros = got > 0 && std::all_of(head.begin(), head.begin() + std::ptrdiff_t(lead),
                                            [](std::byte b) { return b == std::byte{0}; });
  if (zeros && file.size < ZUV_FORMAT_TAG_OFFSET + ZUV_FORMAT_TAG.size()) {
    refuse(rt::format("(' *** ERROR *** THE DATA FILE ',A,' ENDS AFTER',I3,' BYTES, BEFORE THE',"
                      "' FORMAT TAG')",
                      {std::string_view(name), int32_t(file.size)}),
           "OF A ZUV FILE (BYTES 79 TO 87): A ZUV FILE CUT SHORT CANNOT BE READ.");
    return;
  }
  if (rt::open(UNIT_ZUVREAD, call.open_name, rt::Status::Old, rt::Form::Formatted) != 0) return;
  const std::string found = foreign_encoding_of_unit(UNIT_ZUVREAD);
  rt::close(UNIT_ZUVREAD);
  if (!found.empty()) {
    refuse(" *** ERROR *** THE DATA FILE " + name + " IS NOT UTF-8 OR ASCII: " + found,
           "SAVE IT AS UTF-8 OR ASCII TEXT, WITH ITS FORMAT (FORMAT=).");
    return;
  }
  rt::write(UNIT_LISTING,
            "(/' *** NOTE *** THE DATA FILE ',A,' IS NO ZUV DATA FILE, AND NO FORMAT IS GIVEN:'/"
            "15X,'IT NAMES NO VARIABLES, AND ITS TEXT IS READ IN FREE FORMAT.')",
            {std::string_view(name)});
}

}  // namespace

int64_t zuv_find_marker(int32_t unit, uint64_t from, uint64_t n) {
  const std::size_t m = ZUV_MARKER.size();
  constexpr std::size_t chunk = 1 << 16;
  std::vector<char> buf;
  std::vector<std::byte> raw(chunk + m);
  uint64_t pos = from;
  while (pos < n && n - pos >= m) {
    const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(chunk + m - 1, n - pos));
    const std::size_t got = rt::read_bytes(unit, pos, std::span(raw).first(take));
    if (got < m) return -1;
    buf.resize(got);
    for (std::size_t k = 0; k < got; ++k) buf[k] = static_cast<char>(raw[k]);
    auto it = std::search(buf.begin(), buf.end(), ZUV_MARKER.begin(), ZUV_MARKER.end());
    if (it != buf.end()) return static_cast<int64_t>(pos + (it - buf.begin()));
    pos += got - (m - 1);  // the next window overlaps by m - 1 bytes
  }
  return -1;
}

void zuv_read(const ZuvReadCall& call, int32_t& TYPE, std::span<double> values,
              int32_t& available, bool LBONLY, int32_t& position, std::span<char> labels) {
  const bool data_reader = call.reader == ZuvReader::data;
  const int32_t level = CTLCOM.print_level;

  // 1. Diagnosis.
  if (data_reader && level == 1) {
    rt::write(UNIT_LISTING, "(' <OPENDA> LBONLY=',L2,'  TYPE=',I4,'  GROUP=',I4)",
              {LBONLY, TYPE, READIN_SAVED.GRPNO});
    rt::write(UNIT_LISTING, "(' <OPENDA> DATA FILE: ',A)", {std::string_view(call.open_name)});
    rt::write(UNIT_LISTING, "(' <OPENDA> MODEL FILE: ',A)", {MODELFN.trimmed()});
    rt::write(UNIT_LISTING, "(' <OPENDA> MODEL FOLDER: ',A)", {MODELDIR.trimmed()});
  }
  // 2. Data already read.
  if (TYPE > 0) return;

  // 3. Open the file as a byte stream.
  if (TYPE == -2) {
    if (rt::open(UNIT_ZUVREAD, call.open_name, rt::Status::Old, rt::Form::Stream) != 0) {
      // A file that is not there is the text reader's to report: it names
      // the file.
      if (data_reader) {
        if (!rt::found_file(call.open_name).empty())
          rt::write(UNIT_LISTING, "(4X,'ZUV DATA FILE OPEN ERROR.  MAYBE TEXT DATA')");
      } else
        rt::write(UNIT_LISTING, "(' DATA OPEN ERROR')");
      rt::close(UNIT_ZUVREAD);
      if (data_reader && LBONLY) not_a_zuv_file(call, ZuvBytes{}, false);
      text_fallback(call, TYPE, LBONLY);
      return;
    }
  }
  ZuvBytes file{rt::size_of(UNIT_ZUVREAD)};
  auto give_up = [&] { rt::close(UNIT_ZUVREAD); };

  // 4. Bytes 0 to 77: a shorter file is not a ZUV file.
  if (file.size < ZUV_FORMAT_TAG_OFFSET) {
    if (data_reader && LBONLY && TYPE == -2) not_a_zuv_file(call, file, true);
    give_up();
    text_fallback(call, TYPE, LBONLY);
    return;
  }
  // 5, 6. The format tag at 78, or the version-5 tag one byte earlier.
  std::array<std::byte, 9> tag_bytes{};
  const std::size_t tag_len =
      static_cast<std::size_t>(std::min<uint64_t>(9, file.size - ZUV_FORMAT_TAG_OFFSET));
  file.get(ZUV_FORMAT_TAG_OFFSET, std::span(tag_bytes).first(tag_len));
  std::string tag(tag_len, ' ');
  for (std::size_t k = 0; k < tag_len; ++k) tag[k] = static_cast<char>(tag_bytes[k]);
  if (data_reader && level == 1)
    rt::write(UNIT_LISTING, "(' <OPENDA> CID=',A,' PASWD',A)",
              {std::string_view(tag), ZUV_FORMAT_TAG});
  if (tag != ZUV_FORMAT_TAG) {
    const bool version5 = tag.substr(0, 8) == ZUV_FORMAT_TAG.substr(1);
    if (!version5 && data_reader && LBONLY && TYPE == -2) not_a_zuv_file(call, file, true);
    give_up();
    if (version5) {
      rt::write(UNIT_LISTING,
                "(/' *** ERROR *** THE DATA FILE IS A VERSION 5 FILE.  IT MUST'/"
                "15X,'BE CONVERTED TO VERSION 6.')");
      RUNOPT.ERRCODE += 1;
      return;
    }
    text_fallback(call, TYPE, LBONLY);
    return;
  }

  // 7. The header.
  if (data_reader && level == 1) rt::write(UNIT_LISTING, "(' <OPENDA> ZUV FORMAT TAG FOUND')");
  std::array<std::byte, ZUV_HEADER_SIZE> head{};
  if (!file.get(0, head)) {
    give_up();
    damaged_file();
    return;
  }
  const DataFileHeader h = zuv_decode_header(head);
  const int32_t kind = h.file_kind;
  const int32_t n = h.variable_count;
  // The version-6 layout keeps shorter name fields.
  const std::size_t name_width = zuv_name_width(h.layout_tag);
  // Rows without a single column are not held by the file either: the case
  // file would get that many empty records.
  if (n < 0 || h.row_count < 0 || h.case_count < 0 || (n == 0 && h.row_count > 0)) {
    give_up();
    damaged_file();
    return;
  }
  // Nothing is sized from the header's counts before the file is known to
  // hold them: a name field per variable and, per variable, a column of
  // row-count values of at least one byte each.
  const uint64_t least =
      ZUV_HEADER_SIZE + uint64_t(n) * name_width + uint64_t(n) * uint64_t(h.row_count);
  if (least > file.size) {
    give_up();
    damaged_file();
    return;
  }
  // 8, 9. Matrix with two extra rows; rows and cases by file kind.
  if ((kind == ZUV_KIND_MATRIX || kind == ZUV_KIND_MATRIX_MOMENTS) &&
      int64_t(h.row_count) == int64_t(n) + 2)
    DATDES.MSDFLAG = 3;
  // A matrix of n variables keeps n + 2 rows, which must still be a count.
  if (kind != ZUV_KIND_RAW && kind != ZUV_KIND_PLOT && DATDES.MSDFLAG == 3 &&
      n > std::numeric_limits<int32_t>::max() - 2) {
    give_up();
    damaged_file();
    return;
  }
  int32_t rows = 0, cases = 0;
  if (kind == ZUV_KIND_RAW) {
    DATDES.DMATRIX = 3;
    cases = rows = h.row_count;
  } else if (kind == ZUV_KIND_PLOT) {
    cases = rows = h.row_count;
    DATDES.DMATRIX = 5;
  } else {
    DATDES.DMATRIX = 4;
    cases = h.case_count;
    rows = DATDES.MSDFLAG == 3 ? n + 2 : n;
  }
  // A column in the file holds row-count values; a matrix reader keeps ROWS
  // of them, so the next descriptor is found past the whole column.
  const int64_t file_rows = h.row_count;
  // 10.
  CTLCOM.NVAR = n;
  if (!data_reader) DATDES.NNN = rows;

  // 11. The values must fit the work space: rows x variables reals are stored.
  if (!LBONLY) {
    const int64_t needed = int64_t(rows) * n * 2;
    const int64_t room = std::min<int64_t>(available, int64_t(values.size()) * 2);
    if (room < needed) {
      rt::write(UNIT_LISTING,
                "(//'  READING DATA REQUIRES ',A,' WORDS OF MEMORY.'/"
                "'  PROGRAM ALLOCATED ',A,' WORDS.  PROGRAM STOPPED.')",
                {rt::int_field(needed + position - available, 9), rt::int_field(position, 9)});
      give_up();
      RUNOPT.ERRCODE = 1;
      return;
    }
  }
  // 13. More model items than file variables.
  if (LBONLY && DATDES.IVB > n)
    rt::write(UNIT_LISTING,
              "(/' *** WARNING *** THE NUMBER OF VARIABLES TO READ HAS BEEN'/"
              "17X,'RESET TO THE NUMBER OF VARIABLES ON THE FILE,',I6,'.')",
              {n});
  // 14. Room for the names.
  if (int64_t(32) * n > available) {
    available = -1;
    give_up();
    return;
  }
  if (LBONLY && (position < 0 || int64_t(position) + int64_t(32) * n > int64_t(labels.size()))) {
    available = -1;
    give_up();
    no_label_room(n);
    return;
  }
  const uint64_t names_end = ZUV_HEADER_SIZE + uint64_t(n) * name_width;
  if (names_end > file.size) {
    give_up();
    damaged_file();
    return;
  }
  // 15, 16. Names: the labels call stores them and ends.
  if (LBONLY) {
    // A shorter field is read into the front of a zeroed full-width one.
    std::array<std::byte, ZUV_NAME_WIDTH> field{};
    for (int32_t v = 1; v <= n; ++v) {
      if (!file.get(ZUV_HEADER_SIZE + uint64_t(v - 1) * name_width,
                    std::span(field).first(name_width))) {
        give_up();
        damaged_file();
        return;
      }
      store_name(field, v, data_reader, position, labels);
      position += 32;
    }
    give_up();
    return;
  }

  // 17. The section marker: where the names end when there are no label
  // records, else the first one after the header.
  int64_t marker = -1;
  {
    std::array<std::byte, 8> m{};
    bool at_end_of_names = file.get(names_end, m);
    for (std::size_t k = 0; at_end_of_names && k < m.size(); ++k)
      at_end_of_names = static_cast<char>(m[k]) == ZUV_MARKER[k];
    marker = at_end_of_names ? int64_t(names_end)
                             : zuv_find_marker(UNIT_ZUVREAD, ZUV_HEADER_SIZE, file.size);
  }
  if (marker < 0) {
    give_up();
    rt::write(UNIT_LISTING,
              "(/' *** ERROR *** THE SECTION MARKER $$&&$$&& IS MISSING FROM THE'/"
              "15X,'DATA FILE.  THIS IS PROBABLY NOT A ZUV FILE.')");
    RUNOPT.ERRCODE += 1;
    return;
  }
  // 18.
  if (data_reader && level >= 1)
    rt::write(UNIT_LISTING, "(' <OPENDA> SECTION MARKER AT BYTE',I11)", {clamp_i32(marker)});
  bool alphanumeric_seen = false;
  int64_t counter = 0;
  const bool list_defined = TECOPT.TRANSFLAG >= 1;
  const int32_t list_count = std::clamp(TECOPT.TRANSLEN, 0, 256);
  const Text<256>& list = FILENM[189];

  // 19. Descriptors and columns.
  uint64_t pos = uint64_t(marker) + ZUV_MARKER.size();
  std::vector<std::byte> column;
  for (int32_t v = 1; v <= n; ++v) {
    std::array<std::byte, ZUV_DESCRIPTOR_SIZE> db{};
    if (!file.get(pos, db)) {
      give_up();
      damaged_file();
      return;
    }
    pos += ZUV_DESCRIPTOR_SIZE;
    const VariableDescriptor d = zuv_decode_descriptor(db);
    int32_t w = d.value_width == 0 ? 8 : d.value_width;
    if (w != 8) alphanumeric_seen = true;
    if (w < 0 || w > ZUV_MAX_VALUE_WIDTH) {
      if (data_reader)
        rt::write(UNIT_LISTING,
                  "(/' *** ERROR *** THE LENGTH OF A VARIABLE EXCEEDS 256 BYTES.'/"
                  "15X,'THIS IS PROBABLY NOT A ZUV FILE.')");
      else
        rt::write(UNIT_LISTING,
                  "(/' *** ERROR *** THE LENGTH OF A VARIABLE EXCEEDS 256 BYTES.'/"
                  "15X,'THIS IS PROBABLY NOT AN ZUV FILE.')");
      RUNOPT.ERRCODE += 1;
      give_up();
      return;
    }
    const int32_t mkind = zuv_missing_kind(d.missing_kind);
    const bool text = data_reader ? w != 8 : d.alphanumeric == 1;
    if (d.extra_bytes < 0 || uint64_t(d.extra_bytes) > file.size - pos) {
      give_up();
      damaged_file();
      return;
    }
    pos += uint64_t(d.extra_bytes);
    const uint64_t column_bytes = uint64_t(file_rows) * uint64_t(w);
    if (column_bytes > file.size - pos) {
      give_up();
      damaged_file();
      return;
    }
    const int64_t kept = std::min<int64_t>(rows, file_rows);
    column.resize(static_cast<std::size_t>(kept * w));
    if (!column.empty() && !file.get(pos, column)) {
      give_up();
      damaged_file();
      return;
    }
    pos += column_bytes;
    if (!data_reader && text &&
        (position < 0 || int64_t(position) + 32 * kept > int64_t(labels.size()))) {
      give_up();
      no_label_room(clamp_i32(kept));
      return;
    }
    for (int64_t j = 0; j < rows; ++j) {
      double& out = values[static_cast<std::size_t>(counter)];
      ++counter;
      if (j >= kept) {
        out = 10.0 * TECOPT.MISSVAL;  // the column ends before the matrix does
        continue;
      }
      const std::span<const std::byte> cell(column.data() + j * w, static_cast<std::size_t>(w));
      if (!text) {
        // A numeric value is one 8-byte real; a numeric column of another
        // width has no readable values.
        out = w == 8 ? CHEKMISS(load_f64(cell.data()), mkind, TECOPT.MISSVAL, d.missing_code1,
                                d.missing_code2, d.missing_code3)
                     : TECOPT.MISSVAL;
      } else if (data_reader) {
        out = TECOPT.MISSVAL;
        if (list_defined) {
          const char c = static_cast<char>(cell[0]);
          for (int32_t i = 1; i <= list_count; ++i) {
            if (list(i) == c) {
              out = i;
              break;
            }
          }
        }
      } else {
        std::array<char, 32> label;
        label.fill(' ');
        for (int32_t k = 0; k < std::min(w, 32); ++k) {
          const char c = static_cast<char>(cell[k]);
          if (c == '\0') break;
          label[k] = upper(c);
        }
        std::copy(label.begin(), label.end(), labels.begin() + position);
        position += 32;
        out = TECOPT.MISSVAL;
      }
    }
  }

  // 20. The case scratch file: a file of its own in the system's temporary
  // folder, without a name, so that it is gone when the run ends in
  // whatever way and never takes the place of a file of the user's folders
  // (nor do two runs share it).
  if (data_reader && level >= 1)
    rt::write(UNIT_LISTING, "(' <OPENDA> VALUES READ:',I11)", {clamp_i32(counter)});
  give_up();
  std::string folder;
  int32_t length = 0;
  FILDIR(CTLCOM.listing_unit, folder, length);
  if (data_reader) FILENM[199] = std::string_view(folder);
  constexpr std::string_view scratch = "IN THE TEMPORARY FOLDER";

  // 21. One record of n reals per row.
  if (rt::open(DATDES.DATUNIT, "", rt::Status::Scratch, rt::Form::Unformatted) != 0) {
    rt::write(UNIT_LISTING, "(/' *** ERROR *** THE CASE FILE ',A/15X,'CANNOT BE WRITTEN.')",
              {scratch});
    RUNOPT.ERRCODE += 1;
    return;
  }
  if (data_reader && level >= 1)
    rt::write(UNIT_LISTING, "(' <OPENDA> CASE FILE ROWS=',I9,'  VARIABLES=',I6)", {rows, n});
  std::vector<std::byte> record(std::size_t(n) * 8);
  for (int64_t j = 0; j < rows; ++j) {
    for (int32_t v = 0; v < n; ++v)
      store_f64(record.data() + std::size_t(v) * 8,
                values[static_cast<std::size_t>(v * int64_t(rows) + j)]);
    rt::write_record(DATDES.DATUNIT, record);
  }
  if (!rt::flush(DATDES.DATUNIT)) {
    rt::close(DATDES.DATUNIT, false);
    rt::write(UNIT_LISTING, "(/' *** ERROR *** THE CASE FILE ',A/15X,'CANNOT BE WRITTEN.')",
              {scratch});
    RUNOPT.ERRCODE += 1;
    return;
  }
  rt::rewind(DATDES.DATUNIT);
  DATDES.DATKIND = 3;
  // The case readers read NNN records: never more than the file has.
  if (DATDES.NNN < 1 || DATDES.NNN > cases) DATDES.NNN = cases;

  // 22. Listing.
  rt::write(UNIT_LISTING, "(/4X,'DATA IS READ FROM ',A)", {std::string_view(call.listed_name)});
  rt::write(UNIT_LISTING, "(4X,'THERE ARE ',A,' VARIABLES AND ',A,' CASES')",
            {rt::int_field(n, 3), rt::int_field(cases, 5)});
  if (kind == ZUV_KIND_RAW) {
    TYPE = 1;
    rt::write(UNIT_LISTING, "(4X,'IT IS A RAW DATA ZUV FILE')");
  } else if (kind == ZUV_KIND_MATRIX || kind == ZUV_KIND_MATRIX_MOMENTS) {
    TYPE = 3;
    rt::write(UNIT_LISTING, "(4X,'IT IS A COV/COR MATRIX ZUV FILE')");
  } else {
    TYPE = 0;
    rt::write(UNIT_LISTING, "(4X,'IT IS AN IRT PLOT DATA ZUV FILE')");
  }
  if (alphanumeric_seen && !list_defined && TECOPT.NOALFN == 0)
    rt::write(UNIT_LISTING,
              "(/' *** NOTE  *** THIS FILE CONTAINS ALPHANUMERIC VARIABLES,'/"
              "15X,'WHICH MUST NOT BE USED IN THE MODEL.')");
}

}  // namespace pellam
