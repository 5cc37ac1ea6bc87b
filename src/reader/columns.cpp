// Column definitions: a count byte and a fixed number of column pairs, reported as a set.
#include "arithmetic.h"
#include "read_driver.h"

namespace wp4 {
namespace {

constexpr uint8_t kColumnsShort = 0xDD;

struct ColumnCode {
  int skipped, pairs;
};
constexpr ColumnCode kShortDefinition = {11, 5};  // 0xDD
constexpr ColumnCode kLongDefinition = {49, 24};  // 0xF3

}  // namespace

// Every pair is reported, whatever the count says.
Flow ReadColumnDefinition(FilterInstance* inst, InputStream* in, uint16_t code) {
  const ColumnCode& layout = code == kColumnsShort ? kShortDefinition : kLongDefinition;
  SkipBytes(in, layout.skipped);
  const int32_t count = ByteValue(NextByte(in));
  ColumnSetInfo set = {};
  set.columnKind = (count & 0x80) != 0 ? WP4_COLUMNS_PARALLEL : WP4_COLUMNS_NEWSPAPER;
  set.columnCount = static_cast<uint32_t>(count & 0x7F);
  OutColumnSetBegin(inst, &set);
  for (int i = 0; i < layout.pairs; ++i) {
    const int32_t left = ByteValue(NextByte(in));
    const int32_t right = ByteValue(NextByte(in));
    ColumnInfo column = {};
    column.width = Sub32(Mul32(right, kTwipsPerColumn), Mul32(left, kTwipsPerColumn));
    OutColumn(inst, &column);
  }
  OutColumnSetEnd(inst);
  return CloseCode(inst, in, code);
}

}  // namespace wp4
