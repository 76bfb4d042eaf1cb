#include "matrix_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "output.h"
#include "owned_files.h"

namespace tabulon {

namespace {

constexpr std::size_t kHeaderBytes = 176;
constexpr std::size_t kDescriptorBytes = 48;
// Name fields: 8 characters and a terminator in the version-6 layout, 32 and
// a terminator in the version-7 one.
constexpr std::size_t kShortNameBytes = 9;
constexpr std::size_t kLongNameBytes = 33;
constexpr std::size_t kPathBytes = 29;  // of the 30-byte field at 12
constexpr double kMissingCode = 1e35;

void putLe(unsigned char* at, uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) at[k] = static_cast<unsigned char>(value >> (8 * k));
}

void putDouble(unsigned char* at, double value) { putLe(at, std::bit_cast<uint64_t>(value), 8); }

std::array<unsigned char, kHeaderBytes> matrixHeader(const std::string& path, int32_t n,
                                                     int32_t N, const char* layoutTag) {
  std::array<unsigned char, kHeaderBytes> h{};
  std::memcpy(h.data() + 12, path.data(), std::min(path.size(), kPathBytes));
  std::memcpy(h.data() + 42, "kdf", 3);
  std::memcpy(h.data() + 78, "KOVZHDWIN", 9);
  std::memcpy(h.data() + 90, layoutTag, 7);
  putLe(h.data() + 114, 42, 2);
  putLe(h.data() + 116, 10, 4);
  putLe(h.data() + 120, uint32_t(n), 4);
  putLe(h.data() + 124, uint32_t(n + 2), 4);
  putLe(h.data() + 128, uint32_t(N), 4);
  return h;
}

std::array<unsigned char, kDescriptorBytes> numericDescriptor() {
  std::array<unsigned char, kDescriptorBytes> d{};
  putLe(d.data() + 0, 4, 2);
  putLe(d.data() + 8, 8, 4);
  putDouble(d.data() + 16, kMissingCode);
  putDouble(d.data() + 24, kMissingCode);
  putDouble(d.data() + 32, kMissingCode);
  putDouble(d.data() + 40, 0.0);
  return d;
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::exists(a, ec) && std::filesystem::equivalent(a, b, ec);
}

}  // namespace

std::string matrixFilePath(const std::string& dataFileName) {
  const std::size_t slash = dataFileName.find_last_of("/\\");
  const std::string folder =
      slash == std::string::npos ? std::string() : dataFileName.substr(0, slash + 1);
  return folder + "Matrix.kdf";
}

void writeMatrixFile(int32_t n, int32_t N, std::span<const int32_t> vars,
                     std::span<const double> matrix, std::span<const double> firstVector,
                     std::span<const double> secondVector, const AnalysisSession& session) {
  const std::size_t order = n > 0 ? std::size_t(n) : 0;
  if (order == 0 || vars.size() < order || matrix.size() < order * (order + 1) / 2 ||
      firstVector.size() < order || secondVector.size() < order) {
    writeMessage(0, "%s\n", " The matrix file was not written: its matrix is incomplete.");
    return;
  }
  const std::string path = matrixFilePath(session.dataFileName);
  if (sameFile(path, session.dataFileName)) {
    writeMessage(0, " %s is the data file of this analysis; the matrix file is not written.\n",
                 path.c_str());
    return;
  }

  // Names of a version-7 data file may be longer than 8 characters: the file
  // then takes the version-7 layout (tagged as the main program tags it) so
  // that they are kept whole; otherwise the library's own version-6 form.
  // Either reads back with the width of its names, having no label records.
  const bool wide = nameWidth > int32_t(kShortNameBytes);
  const std::size_t nameBytes = wide ? kLongNameBytes : kShortNameBytes;
  std::vector<unsigned char> names;
  std::vector<unsigned char> column;
  try {
    names.assign(order * nameBytes, 0);
    column.resize((order + 2) * 8);
  } catch (const std::bad_alloc&) {
    printConsole("%s", " Not enough memory!\n");
    return;
  }
  for (std::size_t i = 0; i < order; ++i) {
    const std::string_view name = variableName(session, vars[i]);
    std::memcpy(names.data() + i * nameBytes, name.data(), std::min(name.size(), nameBytes - 1));
  }
  const auto header = matrixHeader(path, n, N, wide ? "KOVW701" : "DUVI603");
  const auto descriptor = numericDescriptor();

  // A link, or a file of that name that the library did not write, stays
  // as it is; the file is written whole under a hidden name beside it and
  // then takes its name.
  if (const std::string reason = outputRefusal(path, OutputKind::MatrixFile); !reason.empty()) {
    writeMessage(0, "%s\n", notWrittenLine(path, reason).c_str());
    return;
  }
  std::string temporary = temporaryNameBeside(path);
  const int handle = ::mkstemp(temporary.data());
  std::FILE* f = handle >= 0 ? ::fdopen(handle, "wb") : nullptr;
  if (!f) {
    if (handle >= 0) {
      ::close(handle);
      std::remove(temporary.c_str());
    }
    printConsole("%s", "open file failed\n");
    return;
  }
  bool written = std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
                 std::fwrite(names.data(), 1, names.size(), f) == names.size() &&
                 std::fwrite("$$&&$$&&", 1, 8, f) == 8;
  for (std::size_t i = 0; written && i < order; ++i) {
    for (std::size_t j = 0; j < order; ++j) {
      const std::size_t row = std::max(i, j), col = std::min(i, j);
      putDouble(column.data() + 8 * j, matrix[row * (row + 1) / 2 + col]);
    }
    putDouble(column.data() + 8 * order, firstVector[i]);
    putDouble(column.data() + 8 * (order + 1), secondVector[i]);
    written = std::fwrite(descriptor.data(), 1, descriptor.size(), f) == descriptor.size() &&
              std::fwrite(column.data(), 1, column.size(), f) == column.size();
  }
  if (std::fclose(f) != 0) written = false;
  if (!written || !replaceWithTemporary(temporary, path)) {
    std::remove(temporary.c_str());
    writeMessage(0, " %s could not be written completely; it was not written.\n", path.c_str());
    return;
  }
  printConsole("%s", "File succefully written at\n");
  printConsole("%s\n", path.c_str());
}

}  // namespace tabulon
