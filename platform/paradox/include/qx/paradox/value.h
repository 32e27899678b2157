#pragma once
// A field value read from a record: NULL or a value of the field's type.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "qx/paradox/types.h"

namespace qx::paradox {

// Day number as the files keep it: 0001-01-01 (proleptic Gregorian) is day 1.
struct Date {
  int32_t days = 0;
  friend bool operator==(const Date&, const Date&) = default;
};
// Milliseconds since midnight.
struct Time {
  int32_t ms = 0;
  friend bool operator==(const Time&, const Time&) = default;
};
// A day number as for Date plus milliseconds into that day.
struct Timestamp {
  int32_t days = 0;
  int32_t ms = 0;
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};
// A BCD value: its decimal text with exactly the field's decimals, and the nearest double.
struct Bcd {
  std::string text;
  double value = 0;
};
// Where a blob lives; reading it is a separate step (TableReader::readBlob).
struct BlobRef {
  uint32_t mbOffset = 0;      // offset of its .MB block; 0 when the blob sits in the record
  uint8_t mbIndex = 0;        // 0xFF: single-blob block; else the entry of a sub-allocated block
  uint32_t length = 0;        // bytes of the blob
  uint16_t modNumber = 0;
  std::vector<uint8_t> leader;  // the bytes kept in the record before the descriptor
  bool inRecord() const { return mbOffset == 0; }
};
// Where a blob's bytes lie as one run in its blob file: a single-blob block's.
struct BlobPlace {
  std::filesystem::path file;
  uint64_t offset = 0;
};

class Value {
 public:
  using Data = std::variant<std::monostate, std::string, double, int32_t, bool, Date, Time, Timestamp, Bcd,
                            BlobRef, std::vector<uint8_t>>;
  Value() = default;
  Value(FieldType type, Data data) : type_(type), data_(std::move(data)) {}

  FieldType type() const { return type_; }
  bool isNull() const { return std::holds_alternative<std::monostate>(data_); }
  const Data& data() const { return data_; }

  // Typed access; each throws std::bad_variant_access when the value holds another kind.
  const std::string& text() const { return std::get<std::string>(data_); }    // Alpha
  double number() const { return std::get<double>(data_); }                    // Number, Money
  int32_t integer() const { return std::get<int32_t>(data_); }                 // Short, Long, AutoInc
  bool logical() const { return std::get<bool>(data_); }
  Date date() const { return std::get<Date>(data_); }
  Time time() const { return std::get<Time>(data_); }
  Timestamp timestamp() const { return std::get<Timestamp>(data_); }
  const Bcd& bcd() const { return std::get<Bcd>(data_); }
  const BlobRef& blob() const { return std::get<BlobRef>(data_); }
  const std::vector<uint8_t>& bytes() const { return std::get<std::vector<uint8_t>>(data_); }  // Bytes

 private:
  FieldType type_ = FieldType::Alpha;
  Data data_;
};

struct CivilDate {
  int year = 1;
  int month = 1;
  int day = 1;
};
CivilDate civilFromDays(int32_t days);
int32_t daysFromCivil(int year, int month, int day);
// Day number of 1899-12-30, the zero of the Pascal TDateTime.
constexpr int32_t kDateTimeEpochDays = 693594;
// As a Pascal TDateTime (days since 1899-12-30, time as the fraction).
double toDateTime(Date d);
double toDateTime(Time t);
double toDateTime(Timestamp ts);

// "YYYY-MM-DD", "HH:MM:SS.mmm", "YYYY-MM-DD HH:MM:SS.mmm".
std::string formatDate(Date d);
std::string formatTime(Time t);
std::string formatTimestamp(Timestamp ts);

}  // namespace qx::paradox
