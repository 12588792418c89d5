/*
 * Serialises TMessageTextState to and from its fixed little-endian record. One template, Fields,
 * names every field once in record order and is run with either an encoder or a decoder functor,
 * so both directions walk the same sequence. Overload resolution on each field's type picks a
 * 4-byte, 1-byte or name write. Encode zeroes all kSize bytes first, so the bytes after the last
 * field stay zero.
 */
#include "screen/message_state.h"

#include <algorithm>
#include <cstring>

namespace vnrun {
namespace {

class TWriter {
 public:
  explicit TWriter(uint8_t* p) : p_(p) {}
  void U8(uint8_t v) { *p_++ = v; }
  void B(bool v) { U8(v ? 1 : 0); }
  // The bit pattern is kept, so -1 is written as FF FF FF FF.
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U32(uint32_t v) {
    // The low byte comes first: 0x11223344 is written as 44 33 22 11.
    for (int i = 0; i < 4; ++i) *p_++ = static_cast<uint8_t>(v >> (8 * i));
  }
  // The result always takes 128 bytes: a length byte, then a 127-byte field padded with zeros. A
  // longer string is cut here by bytes, not by characters.
  void Name(const std::string& s) {
    const size_t n = std::min(s.size(), kMessageNameField);
    U8(static_cast<uint8_t>(n));
    std::memcpy(p_, s.data(), n);
    std::memset(p_ + n, 0, kMessageNameField - n);
    p_ += kMessageNameField;
  }

 private:
  uint8_t* p_;
};

class TReader {
 public:
  explicit TReader(const uint8_t* p) : p_(p) {}
  uint8_t U8() { return *p_++; }
  bool B() { return U8() != 0; }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(*p_++) << (8 * i);
    return v;
  }
  std::string Name() {
    // A length byte above 127 reads as 127, and the pointer always moves past the whole field, so
    // the following fields stay aligned.
    const size_t n = std::min<size_t>(U8(), kMessageNameField);
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += kMessageNameField;
    return s;
  }

 private:
  const uint8_t* p_;
};

// One list of every field in record order, for both directions.
template <class IO, class S>
void Fields(IO& io, S& s) {
  // This order is the record layout; inserting, removing or moving a field changes where every
  // later field is read in existing saves.
  io(s.Delay);
  io(s.UseSettingsSpeed);
  io(s.SpeedOverride);
  io(s.Paging);
  io(s.FlushMode);
  io(s.OpenOnAdd);
  io(s.ChangedX1), io(s.ChangedY1), io(s.ChangedX2), io(s.ChangedY2);
  io(s.Accumulator);
  io(s.CharsTotal), io(s.CharsOnLine), io(s.Hanging);
  io(s.Limit), io(s.LimitUsed), io(s.Tallest);
  io(s.TextState), io(s.PrevTextState);
  io(s.Vertical);
  io(s.Font), io(s.PrevFont);
  io(s.AreaX1), io(s.AreaY1), io(s.AreaX2), io(s.AreaY2);
  io(s.PenX), io(s.PenY);
  io(s.Pitch), io(s.Spacing), io(s.PrevPitch), io(s.PrevSpacing);
  io(s.CharW), io(s.CharH), io(s.PrevCharW), io(s.PrevCharH);
  io(s.Colour), io(s.PrevColour);
  io(s.ReadPos), io(s.InsertPos);
  io(s.RubyW), io(s.RubyH), io(s.RubyColour), io(s.PrevRubyColour), io(s.RubyFont);
  io(s.RubyPitchX), io(s.RubyPitchY), io(s.RubyOffsetX), io(s.RubyOffsetY);
  io(s.WaitRemaining);
  io(s.ActorName), io(s.VoiceName);
  io(s.VoiceVolume), io(s.VoiceSkipSilence), io(s.VoiceSeek), io(s.VoiceAGC);
  io(s.Fade), io(s.FadeStep), io(s.FadeRate);
  io(s.BracketIndent), io(s.Brackets);
  io(s.LineBreakOff), io(s.AutoScroll), io(s.AutoPlay), io(s.KeepVoice);
  io(s.IgnoreMask);
}

// Each field type needs its own overload. bool and uint8_t are kept apart, and uint32_t fields
// such as Colour and IgnoreMask go through U32.
struct TEncode {
  TWriter w;
  void operator()(int32_t v) { w.I32(v); }
  void operator()(uint32_t v) { w.U32(v); }
  void operator()(uint8_t v) { w.U8(v); }
  void operator()(bool v) { w.B(v); }
  void operator()(const std::string& v) { w.Name(v); }
};

// The overloads take references, so each call writes the decoded value straight into the struct's
// field.
struct TDecode {
  TReader r;
  void operator()(int32_t& v) { v = r.I32(); }
  void operator()(uint32_t& v) { v = r.U32(); }
  void operator()(uint8_t& v) { v = r.U8(); }
  void operator()(bool& v) { v = r.B(); }
  void operator()(std::string& v) { v = r.Name(); }
};

}  // namespace

void TMessageTextState::Encode(uint8_t* bytes) const {
  // The whole record is zeroed first, so the bytes the field list leaves unwritten are
  // deterministic.
  std::memset(bytes, 0, kSize);
  TEncode e{TWriter(bytes)};
  Fields(e, *this);
}

void TMessageTextState::Decode(const uint8_t* bytes) {
  TDecode d{TReader(bytes)};
  Fields(d, *this);
}

}  // namespace vnrun
