// The value record that travels between the calculator, the variable stores
// and the command handlers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vnrun {

// What a TReturnValue holds.
enum class TValueKind : uint8_t {
  Integer = 0,
  String = 1,
  Object = 2,  // Str is the object's name
  Raw = 3,     // Str is an operand text not yet evaluated
  Error = 4,
};

// The integer reading of a text: an optional sign and decimal digits filling
// the whole text, within the 32-bit range; 0 for anything else.
int32_t TextToIntReading(std::string_view text);

struct TReturnValue {
  TValueKind Kind = TValueKind::Integer;
  int32_t Int = 0;
  // The text part. Values handed out by the calculator and the stores always
  // carry both parts; inside the calculator an integer's Str may be left
  // empty, which is why readers should prefer Text().
  std::string Str;

  // The text part; for an integer, the decimal reading of Int.
  std::string Text() const { return Kind == TValueKind::Integer ? std::to_string(Int) : Str; }
  bool IsError() const { return Kind == TValueKind::Error; }

  static TReturnValue Integer(int32_t v) { return TReturnValue{TValueKind::Integer, v, std::to_string(v)}; }
  static TReturnValue String(std::string s) {
    int32_t i = TextToIntReading(s);
    return TReturnValue{TValueKind::String, i, std::move(s)};
  }
  static TReturnValue Object(std::string name) {
    int32_t i = TextToIntReading(name);
    return TReturnValue{TValueKind::Object, i, std::move(name)};
  }
  static TReturnValue Error() { return TReturnValue{TValueKind::Error, 0, {}}; }

  // Gives an integer its decimal text, so both parts agree.
  void FillText() {
    if (Kind == TValueKind::Integer) Str = std::to_string(Int);
  }
};

}  // namespace vnrun
