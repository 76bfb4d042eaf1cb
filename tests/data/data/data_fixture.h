// data_fixture.h: test-only set-up of the data readers and writers: fresh
// records, the listing captured in memory, files written to the test's
// working folder.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/runwords.h"
#include "core/units.h"
#include "input/readin.h"
#include "runtime/rt.h"

namespace zuvtest {

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::close_all();
    pellam::reset_option_blocks();
    pellam::reset_run_words();
    pellam::reset_readin_saved();
    rt::open_memory(pellam::UNIT_LISTING);
    pellam::DATDES.DATUNIT = 9;
    pellam::READIN_SAVED.GRPNO = 1;
  }
  void TearDown() override { rt::close_all(); }

  std::string listing() { return rt::contents(pellam::UNIT_LISTING); }
  bool listed(const std::string& line) { return listing().find(line) != std::string::npos; }

  // A file name unique to the running test.
  static std::string file_name(const std::string& stem) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "_" + info->name() + "_" + stem;
  }

  // The records of the case scratch file on the data unit, as reals.
  static std::vector<std::vector<double>> case_records() {
    std::vector<std::vector<double>> out;
    std::vector<std::byte> rec;
    rt::rewind(pellam::DATDES.DATUNIT);
    while (rt::read_record(pellam::DATDES.DATUNIT, rec) == 0) {
      std::vector<double> row;
      for (std::size_t k = 0; k + 8 <= rec.size(); k += 8) {
        uint64_t v = 0;
        for (int b = 7; b >= 0; --b) v = (v << 8) | std::to_integer<uint64_t>(rec[k + b]);
        row.push_back(std::bit_cast<double>(v));
      }
      out.push_back(row);
    }
    return out;
  }
};

}  // namespace zuvtest
