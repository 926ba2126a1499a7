// The form engine: field descriptors decoded into fields, and a form of such
// fields drawn and edited one field at a time, moving between fields with
// Enter, Up, Down, Home and End.
#include "console/runtime.h"
#include "screenkit/screenkit.h"

namespace {

constexpr int kMaxFieldLength = 80;
constexpr int kRangeCheckError = 201;
constexpr size_t kValueMax = 80;

// The two-digit number at characters `at` and `at + 1` (0-based) of the
// descriptor; 0 when either is missing or not a digit.
int TwoDigits(std::string_view descriptor, size_t at) {
  if (descriptor.size() < at + 2) return 0;
  char tens = descriptor[at], ones = descriptor[at + 1];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return 0;
  return (tens - '0') * 10 + (ones - '0');
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The text a field shows for its value when the form is drawn.
std::string FieldText(const FieldDef& field, const std::string& value) {
  if (field.Kind != 'N') return value;
  bool ok = false;
  double number = ParseReal(value, ok);
  if (!ok) number = 0;
  return Cut(FormatReal(number, field.Length, field.Decimals), kValueMax);
}

}  // namespace

// A descriptor that does not hold a well-formed field is decoded so that it
// can still be drawn and edited: a kind other than N is a string field, a
// missing or malformed row or column is 1, a length is kept to 1..80, and a
// missing or non-digit decimals character gives 0 decimals.
FieldDef ParseFieldSpec(std::string_view descriptor) {
  FieldDef field;
  char kind = descriptor.empty() ? 'S' : Upper(descriptor[0]);
  field.Kind = kind == 'N' ? 'N' : 'S';
  field.Row = static_cast<uint8_t>(std::max(1, TwoDigits(descriptor, 1)));
  field.Column = static_cast<uint8_t>(std::max(1, TwoDigits(descriptor, 3)));
  field.Length = static_cast<int16_t>(std::clamp(TwoDigits(descriptor, 5), 1, kMaxFieldLength));
  char option = descriptor.size() >= 8 ? descriptor[7] : ' ';
  if (field.Kind == 'N') {
    field.Decimals = static_cast<int16_t>((option >= '0' && option <= '9') ? option - '0' : 0);
  } else {
    UppercaseInput = Upper(option) == 'C';
  }
  return field;
}

void RunForm(const std::vector<std::string>& descriptors, std::vector<std::string>& values,
             int count, ExitKeyCode& exitKey, int16_t& fieldIndex, bool edit, int editAttr,
             int doneAttr) {
  // A count past the arrays the caller gave is the caller's fault, and a
  // form cut short would hide it: a range check error, as for any index
  // out of its array.
  const int available = static_cast<int>(std::min(descriptors.size(), values.size())) - 1;
  if (count > available) RunError(kRangeCheckError, "RunForm");

  CurrentAttr = static_cast<uint8_t>(doneAttr);
  for (int i = 1; i <= count; ++i) {
    FieldDef field = ParseFieldSpec(descriptors[i]);
    MoveCursor(field.Column, field.Row);
    WriteFieldText(FieldText(field, values[i]));
  }
  if (!edit || count < 1) return;

  int i = std::max<int>(fieldIndex, 1);
  while (i <= count) {
    FieldDef field = ParseFieldSpec(descriptors[i]);
    std::string text = values[i];
    EditField(field.Row, field.Column, text, field.Kind, field.Length, field.Decimals, exitKey,
              editAttr, doneAttr);
    fieldIndex = static_cast<int16_t>(i);
    values[i] = Cut(text, kValueMax);
    switch (exitKey) {
      case 1:   // Enter
      case kScanDown:
        i = i < count ? i + 1 : 1;
        break;
      case kScanHome:
        i = 1;
        break;
      case kScanUp:
        i = i > 1 ? i - 1 : count;
        break;
      case kScanEnd:
        i = count;
        break;
      default:
        return;
    }
  }
}
