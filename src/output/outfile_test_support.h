// outfile_test_support.h: what the tests of the output files share: a
// reader of the ZUV files they write, file and line helpers, and the run of
// an R script from another folder.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/zuvfile.h"
#include "output/rscript.h"

namespace pellam::test {

inline std::string file_text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::string> file_lines(const std::string& name) {
  std::vector<std::string> lines;
  std::ifstream in(name);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// A ZUV file as written by the program's writers (no label records, value
// width 8): header, names, and the columns as doubles or 8-byte texts.
struct ZuvFile {
  DataFileHeader header;
  std::vector<std::string> names;
  std::vector<std::vector<double>> values;  // per variable
  std::vector<std::vector<std::string>> texts;  // per variable (text columns)
  std::vector<int16_t> alphanumeric;
  bool ok = false;
};

inline ZuvFile read_zuv(const std::string& name) {
  ZuvFile z;
  const std::string s = file_text(name);
  const auto* b = reinterpret_cast<const std::byte*>(s.data());
  const std::span<const std::byte> all(b, s.size());
  if (s.size() < ZUV_HEADER_SIZE) return z;
  z.header = zuv_decode_header(all.first<ZUV_HEADER_SIZE>());
  std::size_t at = ZUV_HEADER_SIZE;
  const auto nvar = std::size_t(z.header.variable_count);
  const auto rows = std::size_t(z.header.row_count);
  for (std::size_t v = 0; v < nvar; ++v, at += ZUV_NAME_WIDTH) {
    if (at + ZUV_NAME_WIDTH > s.size()) return z;
    z.names.push_back(zuv_decode_name(all.subspan(at, ZUV_NAME_WIDTH)));
  }
  if (s.compare(at, 8, ZUV_MARKER) != 0) return z;
  at += 8;
  for (std::size_t v = 0; v < nvar; ++v) {
    if (at + ZUV_DESCRIPTOR_SIZE + rows * 8 > s.size()) return z;
    const VariableDescriptor d =
        zuv_decode_descriptor(all.subspan(at).first<ZUV_DESCRIPTOR_SIZE>());
    at += ZUV_DESCRIPTOR_SIZE;
    z.alphanumeric.push_back(d.alphanumeric);
    std::vector<double> col;
    std::vector<std::string> txt;
    for (std::size_t i = 0; i < rows; ++i, at += 8) {
      col.push_back(zuv_get_f64(all, at));
      txt.push_back(zuv_get_text(all, at, 8));
    }
    z.values.push_back(col);
    z.texts.push_back(txt);
  }
  z.ok = at == s.size();
  return z;
}

inline bool have_program(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs SCRIPT with Rscript --vanilla from a folder of its own ("elsewhere"),
// after sourcing the files BEFORE and before sourcing AFTER; returns
// Rscript's exit status.
inline int run_r_script(const std::string& script, const std::vector<std::string>& before = {},
                        const std::vector<std::string>& after = {}) {
  std::filesystem::create_directories("elsewhere");
  std::ofstream driver("elsewhere/driver.R");
  for (const std::string& f : before) driver << "source(" << r_string_literal(f) << ")\n";
  driver << "source("
         << r_string_literal(std::filesystem::absolute(script).lexically_normal().string())
         << ")\n";
  for (const std::string& f : after) driver << "source(" << r_string_literal(f) << ")\n";
  driver.close();
  const int rc = std::system("cd elsewhere && Rscript --vanilla driver.R > r.log 2>&1");
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The page count of a PDF file by pdfinfo; -1 when it cannot be had.
inline int pdf_pages(const std::string& pdf) {
  const std::string cmd = "pdfinfo '" + pdf + "' 2>/dev/null | awk '/^Pages:/ {print $2}' > pages.txt";
  if (std::system(cmd.c_str()) != 0) return -1;
  std::ifstream in("pages.txt");
  int n = -1;
  in >> n;
  return n;
}

}  // namespace pellam::test
