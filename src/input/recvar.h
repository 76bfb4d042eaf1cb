// recvar.h: RECVAR, the restore of one group's settings when the first pass
// is entered again to read a group after the first.
//
// While a group is read its settings are kept in per-group save areas
// (GROUP_SAVE). RECVAR(GROUP, IW, FLAG) brings those of group GROUP back:
//   - words 1..24 of the group's 30-word save area into GROUP_SETTINGS
//     (words 25..30 are kept for the group itself and not restored);
//   - the four data-description words DATDES.DMATRIX, DMETHOD, ANACODE,
//     DMETHR and the item count DATDES.IVB;
//   - SIMOPT.VARPRES: 1 when the group has a COVARIANCES section
//     (GOTSEC(COVARIANCES, GROUP)), else 0;
//   - when a SIMULATION section occurred in any group, the group's three
//     simulation words into SIMOPT.SIMTYPE, REPLICATION and NBOOT;
//   - when FLAG is non-zero, the group's list of dependent (categorical)
//     variables into IW(1..n). When n disagrees with the restored item count,
//     or IW has fewer than n words, the listing gets " *** PROGRAM ERROR IN
//     COUNTING CATEGORICAL VARIABLES." and ERRCODE + 1; only the words that
//     fit are copied.
// A GROUP outside 1..100 restores nothing. Nothing is written outside IW.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pellam {

inline constexpr int32_t SAVE_AREA_WORDS = 30;      // words of a group's save area
inline constexpr int32_t RESTORED_WORDS = 24;       // of them restored by RECVAR
inline constexpr int32_t SAVE_GROUPS = 100;         // groups with a save area
inline constexpr int32_t SAVE_DEPENDENT_ROOM = 500;  // dependent variables per group

// The per-group save areas; group g (1..100) at index g-1.
struct GroupSaveAreas {
  std::array<std::array<int32_t, SAVE_AREA_WORDS>, SAVE_GROUPS> settings{};
  std::array<std::array<int32_t, 4>, SAVE_GROUPS> data_description{};  // DMATRIX DMETHOD ANACODE DMETHR
  std::array<int32_t, SAVE_GROUPS> item_count{};                        // IVB
  std::array<std::array<int32_t, 3>, SAVE_GROUPS> simulation{};  // SIMTYPE REPLICATION NBOOT
  std::array<int32_t, SAVE_GROUPS> dependent_count{};  // dependent variables of the group
  std::array<std::array<int32_t, SAVE_DEPENDENT_ROOM>, SAVE_GROUPS> dependent{};  // their numbers
};
inline GroupSaveAreas GROUP_SAVE;

// The settings of the group being read (the restored 24 words).
struct GroupSettings {
  std::array<int32_t, RESTORED_WORDS> words{};
};
inline GroupSettings GROUP_SETTINGS;

void reset_group_save_areas();

void RECVAR(int32_t GROUP, std::span<int32_t> IW, int32_t FLAG);

}  // namespace pellam
