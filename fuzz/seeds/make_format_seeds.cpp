// Writes the seed corpora of the file-format targets with the project's own
// writers: packs, hash blocks, saved interpreter state, settings, WAV files,
// the saved path lists, Shift-JIS text and bit-field bitmaps. Each target gets a few small valid
// inputs and one or two near-valid ones (a damaged count, a truncated body),
// laid out as the target reads its first bytes.
//
//   make_format_seeds CORPUS_FOLDER    (normally fuzz/corpus)
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/bpe.h"
#include "foundation/hash_table.h"
#include "foundation/pack_format.h"
#include "foundation/pack_writer.h"
#include "foundation/ruk_path.h"
#include "foundation/ruk_string_list.h"
#include "foundation/scramble.h"
#include "foundation/settings_files.h"
#include "foundation/sjis_utf8.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "foundation/system_data.h"
#include "graphics/image_files.h"
#include "script/label_log.h"
#include "script/script_state.h"
#include "sound/sound_fixtures.h"

#include "write_seed.h"

namespace fs = std::filesystem;
using namespace vnrun;

namespace {

void Write(const fs::path& path, const std::string& bytes) { WriteSeed(path, bytes); }

std::string Bytes(const TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// The entries' names are those the target's own hash block uses ("a", "b",
// ...), so a body read in the tail and trailer modes finds them.
std::string MakePack(const fs::path& scratch, int version, bool compress) {
  const fs::path file = scratch / "seed.pack";
  {
    TFilePackWriter writer(file.string(), version);
    if (version == 30) {
      uint8_t keys[256];
      for (int i = 0; i < 256; ++i) keys[i] = static_cast<uint8_t>((i * 37 + 11) % 255);
      writer.SetKeyTable(keys);
    }
    TPackEntryOptions options;
    options.compress = compress;
    writer.Add("a", std::string(200, 'x') + "abcabcabcabc tail");
    writer.Add("b", "short entry", options);
    TPackEntryOptions plain;
    plain.compress = false;
    plain.scramble = false;
    writer.Add("c", "plain, not scrambled", plain);
    writer.Finish();
  }
  return ReadAll(file);
}

void PackSeeds(const fs::path& corpus, const fs::path& scratch) {
  const fs::path dir = corpus / "fuzz_pack_archive";
  // Raw mode: whole packs of each version (the CRC check on for one).
  const std::string header0(8, '\0');
  Write(dir / "raw_v10.pack", header0 + MakePack(scratch, 10, true));
  Write(dir / "raw_v20.pack", header0 + MakePack(scratch, 20, true));
  std::string crc = header0;
  crc[0] = static_cast<char>(0x80);
  Write(dir / "raw_v30_crc.pack", crc + MakePack(scratch, 30, true));
  const std::string v10 = MakePack(scratch, 10, false);
  // A pack whose tail claims more entries than its index holds.
  std::string damaged = header0 + v10;
  damaged[8 + v10.size() - kPackTailSize + 16] = 9;
  Write(dir / "raw_v10_count_too_large.pack", damaged);

  // Tail and trailer modes: the body (entries and index, no tail) with the
  // count and index offset the target puts in the tail it adds; bytes 4..7
  // give its hash block three names mapped to entries 0, 1, 2.
  const std::string body = v10.substr(0, v10.size() - kPackTailSize);
  const uint32_t indexOffset =
      LoadU32LE(reinterpret_cast<const uint8_t*>(v10.data()) + v10.size() - kPackTailSize + 20);
  for (int mode = 1; mode <= 3; ++mode) {
    std::string seed;
    seed += static_cast<char>(mode | (mode == 3 ? 0x40 : 0));
    seed += static_cast<char>(3);
    seed += Le16(static_cast<uint16_t>(indexOffset));
    seed += std::string{3, 0, 1, 2};
    Write(dir / ("body_v" + std::to_string(mode) + "0"), seed + body);
  }
}

std::string HashBlock(int buckets, int entries) {
  THashTable table(buckets);
  for (int i = 0; i < entries; ++i) {
    uint8_t rec[2];
    StoreU16LE(rec, static_cast<uint16_t>(i));
    const std::string name = i == 0 ? "a" : i == 1 ? "x\\y.png" : "cg\\ev" + std::to_string(i) + ".png";
    table.Add(name, rec, sizeof rec);
  }
  TMemoryStream out;
  table.SaveToStream(&out);
  return Bytes(out);
}

void HashSeeds(const fs::path& corpus) {
  const fs::path dir = corpus / "fuzz_hash_index";
  // Raw blocks: mode 0 reads with 16 buckets, mode 2 with the index's 512.
  Write(dir / "raw_16_buckets", std::string(1, '\0') + HashBlock(16, 5));
  Write(dir / "raw_512_buckets", std::string(1, '\2') + HashBlock(THashTable::kIndexBuckets, 3));
  GHashVersion = 12;
  Write(dir / "raw_16_buckets_v12", std::string(1, '\0') + HashBlock(16, 4));
  GHashVersion = 13;
  std::string truncated = std::string(1, '\0') + HashBlock(16, 5);
  truncated.resize(truncated.size() - 7);
  Write(dir / "raw_16_buckets_truncated", truncated);

  // Packed mode: the expanded contents of a 16-bucket block, with the entry
  // count and data size the target writes into the header it makes.
  for (int version : {13, 12}) {
    GHashVersion = version;
    const std::string block = HashBlock(16, 4 - (version == 12));
    const auto* h = reinterpret_cast<const uint8_t*>(block.data());
    const uint32_t entries = LoadU32LE(h + 20), dataSize = LoadU32LE(h + 24);
    auto packed = std::make_unique<TMemoryStream>(h + kHashHeaderSize, block.size() - kHashHeaderSize);
    ScrambleBuffer(packed->Memory(), static_cast<size_t>(packed->Size()), 1, kHashIndexSeed);
    auto plain = BPEExpand(std::move(packed));
    if (!plain) continue;
    std::string seed(1, static_cast<char>(version == 12 ? 5 : 1));
    seed += Le16(static_cast<uint16_t>(entries)) + Le16(static_cast<uint16_t>(dataSize));
    Write(dir / ("expanded_v" + std::to_string(version)), seed + Bytes(*plain));
  }
  GHashVersion = 13;
}

void ScriptStateSeeds(const fs::path& corpus) {
  const fs::path dir = corpus / "fuzz_script_state";
  TScriptThread thread;
  thread.Name = "main";
  for (const char* label : {"@@top", "@@sub"}) {
    TScriptRoutine& routine = thread.Push();
    routine.Scope[0] = "msg";
    routine.Scope[1] = "cg";
    routine.WaitState = TWaitState::Timed;
    routine.WaitTime = 1500;
    routine.JumpLabel = "@@next";
    routine.Channel = 2;
    TScriptBlock& base = routine.Push();
    base.Type = TBlockType::RoutineBase;
    base.File = "start.s";
    base.Label = label;
    base.LineOffset = 3;
    base.Column = 7;
    TScriptBlock& loop = routine.Push();
    loop.Type = TBlockType::ForRunning;
    loop.File = "start.s";
    loop.Label = label;
    loop.Data[0] = "i";
    loop.Data[1] = "10";
  }
  TMemoryStream t;
  thread.SaveToStream(t);
  const std::string threadBytes = Bytes(t);
  Write(dir / "thread", std::string(1, '\0') + threadBytes);
  Write(dir / "thread_truncated", std::string(1, '\0') + threadBytes.substr(0, threadBytes.size() * 2 / 3));

  TMemoryStream r;
  thread.Items(1)->SaveToStream(r);
  Write(dir / "routine", std::string(1, '\1') + Bytes(r));

  TLabelLog log;
  log.Add("start.s@@top", 3, false);
  log.Add("start.s@@sub", 1, false);
  log.Add("cg\\a.png", 2, true);
  TMemoryStream l;
  log.SaveToStream(l);
  Write(dir / "label_log", std::string(1, '\2') + Bytes(l));
}

void SettingsSeeds(const fs::path& corpus) {
  const fs::path dir = corpus / "fuzz_settings_files";
  Write(dir / "game_dat", "ScreenWidth=800\r\nScreenHeight=600\r\nGameTitle=" + UTF8ToSJIS("体験版") +
                              "\r\nFormCaption=Demo\r\nCodeKey=$12AB34\r\nFormCloseEventLabel=@@close\r\n"
                              "MinimizeSystemStop=TRUE\r\nThumWidth=160\r\nThumHeight=120\r\nQuickSaveCount=5\r\n"
                              "ConfigSoundTab=false\r\nMulSEVolume=80\r\nMulBGMVolume=0x40\r\nDefaultFont=" +
                              UTF8ToSJIS("ＭＳ ゴシック") + "\r\nDirectSoundLockTime=-20\r\n");
  Write(dir / "game_dat_bad_values",
        "ScreenWidth=99999999999\r\nScreenHeight= -$7FFFFFFF\r\nCodeKey=$FFFFFFFF\r\nDefaultFont=\r\n"
        "QuickSaveCount=+\r\nMinimizeSystemStop=yes\r\n=no name\r\nnovalue\r\n");
  TSystemData user;
  ConfigDefaults(user);
  TMemoryStream text;
  SaveUserConfig(user, &text);
  Write(dir / "config_txt", Bytes(text));
  // Another file's lines merged with the user keys, LF endings.
  TMemoryStream merged;
  const std::string other = "; comment\nOther=1\nWindowMode=TRUE\n";
  merged.WriteBuffer(other.data(), other.size());
  user.DefaultFont.clear();
  SaveUserConfig(user, &merged);
  std::string lf = Bytes(merged);
  std::string stripped;
  for (char c : lf)
    if (c != '\r') stripped += c;
  Write(dir / "config_txt_lf_merged", stripped);
}

void WavSeeds(const fs::path& corpus) {
  const fs::path dir = corpus / "fuzz_wav_loader";
  Write(dir / "stereo_44100.wav", test::MakeWav(test::Sine(200, 440, 8000), 44100, 2));
  Write(dir / "mono_22050.wav", test::MakeWav(test::Sine(150, 220, 8000, 1, 22050), 22050, 1));
  // A "fact" chunk (skipped) between the format and the data, names in
  // lower case.
  std::string facted = test::MakeWav(test::Sine(100, 330, 6000, 1, 44100), 44100, 1);
  facted.insert(36, std::string("fact") + '\x04' + std::string(3, '\0') + "d" + std::string(3, '\0'));
  StoreU32LE(reinterpret_cast<uint8_t*>(facted.data()) + 4, static_cast<uint32_t>(facted.size() - 8));
  facted.replace(12, 4, "FMT ");
  Write(dir / "fact_chunk.wav", facted);
  // A data chunk claiming more samples than the file holds.
  std::string cut = test::MakeWav(test::Sine(100, 330, 6000), 44100, 2);
  cut.resize(cut.size() - 100);
  Write(dir / "truncated_data.wav", cut);
}

void PathListSeeds(const fs::path& corpus) {
  const fs::path dir = corpus / "fuzz_path_lists";
  TRukStringList list;
  for (const char* s : {"alpha", "beta", "cg\\ev01.png", "alpha"}) list.Add(s);
  list.Add(UTF8ToSJIS("表示"));
  TMemoryStream a;
  list.SaveToStream(a);
  Write(dir / "string_list", std::string(1, '\0') + Bytes(a));

  TRukPath path;
  for (const char* s : {"cg", "bgm\\", "system\\image", "..\\outside"}) path.AddDirectory(s);
  path.SetFlag(1);
  TMemoryStream p;
  path.SaveToStream(p);
  const std::string pathBytes = Bytes(p);
  Write(dir / "search_path", std::string(1, '\1') + pathBytes);
  Write(dir / "search_path_truncated", std::string(1, '\1') + pathBytes.substr(0, pathBytes.size() - 3));

  TMemoryStream f;
  WriteShortString(f, "data\\list.txt");
  Write(dir / "text_file", std::string(1, '\2') + Bytes(f));

  Write(dir / "script_path", std::string(1, '\3') + "cg\\..\\bgm/./title.ogg");
  Write(dir / "script_path_leaving", std::string(1, '\7') + "\\..\\..\\" + UTF8ToSJIS("画像") + "\\a.png");
}

void SjisSeeds(const fs::path& corpus) {
  const fs::path dir = corpus / "fuzz_sjis_text";
  const std::string comma = UTF8ToSJIS("、");
  // Mode byte, two delimiter bytes (the second used when bit 0 is set), text.
  Write(dir / "comma_fields", std::string(1, '\x22') + ", " + "one,two,,three," + UTF8ToSJIS("漢字") + ",four");
  Write(dir / "wide_delimiter",
        std::string(1, '\x15') + comma + UTF8ToSJIS("あいう、ｶﾀｶﾅ、ＡＢＣ、表示") + "abc" + comma + "end");
  // A lead byte at the very end, a lone trail byte, and a control byte.
  Write(dir / "broken_pairs", std::string(1, '\x06') + "\t " + "a\tb" + UTF8ToSJIS("表") + "\x81\tc\x40\x01\x82");
}

// Bit-field bitmaps with their masks in each place a header can put them,
// and one whose header is too short for the alpha mask its compression
// names (the file ends with that header).
void BitmapSeeds(const fs::path& corpus) {
  const fs::path dir = corpus / "fuzz_bitmap_reader";
  const test::TPixels pixels = test::BlockPicture(5, 3, true);
  auto bmp = [&](const test::TBmpOptions& o) { return test::MakeBmp(5, 3, pixels, o); };
  Write(dir / "bits16_alpha_fields.bmp",
        bmp({.bits = 16, .masks = {0x7C00, 0x3E0, 0x1F, 0x8000}, .alphaBitfields = true}));
  Write(dir / "bits32_red_top_byte.bmp", bmp({.bits = 32, .masks = {0xFF000000u, 0xFF0000, 0xFF00, 0}}));
  Write(dir / "bits32_10bit_header52.bmp",
        bmp({.bits = 32, .masks = {0x3FF00000, 0xFFC00, 0x3FF, 0}, .headerSize = 52}));
  Write(dir / "bits32_alpha_header124.bmp",
        bmp({.bits = 32, .masks = {0xFF00, 0xFF0000, 0xFF000000u, 0xFF}, .headerSize = 124}));
  Write(dir / "bits32_alpha_fields_header52_cut.bmp",
        bmp({.bits = 32, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, .alphaBitfields = true, .headerSize = 52})
            .substr(0, 14 + 52));
}

}  // namespace

// Layouts of the built-in screens: byte 0 the screen, twelve frames of
// input (clicks on the grid points the buttons stand on, keys, the wheel),
// then the layout text.
void ScreenLayoutSeeds(const fs::path& corpus) {
  const fs::path dir = corpus / "fuzz_screen_layouts";
  // A click at grid column c, row r; 3 Esc, 4 and 5 the wheel, 6 Down.
  auto click = [](int c, int r) { return static_cast<char>(r << 6 | c << 3 | 1); };
  auto item = [](const char* prefix, int i, const std::string& action, int x, int y) {
    const std::string k = std::string(prefix) + "[" + std::to_string(i) + "].";
    return k + "Action=" + action + "\r\n" + k + "Filename=b.b\r\n" + k + "Position=" + std::to_string(x) + "," +
           std::to_string(y) + ",0\r\n" + k + "TextSize=0,0,60,20\r\n";
  };
  const std::string menuInput = {click(0, 0), click(1, 0), click(0, 1), 0, 3, 0, 0, 0, 0, 0, 0, 0};
  Write(dir / "menu", std::string(1, '\0') + menuInput +
                          "BlendColor=$80000000\r\nClickMuteTime=20\r\nButtonCount=3\r\n" +
                          item("btn", 0, "value:flag", 0, 0) + item("btn", 1, "script:\\cal,x=1", 40, 0) +
                          item("btn", 2, "save", 0, 60) + "ImageCount=1\r\n" + item("img", 0, "", 200, 100));
  const std::string logInput = {4, 5, 6, 7, click(1, 0), click(2, 1), 5, 5, 5, 3, 0, 0};
  Write(dir / "backlog",
        std::string(1, '\1') + logInput +
            "DivideNameText=/\r\nDivideNameFormat=[c,%%%actcolor]%%%name[c][n]\r\nDefaultViewCount=3\r\n"
            "BGColor=$C0000000\r\nWheelDownReturnGame=1\r\nCharctorImagePosition=-30,0\r\n"
            "VoiceIconImage=b.b\r\nBorderLineColor=$FFFFFFFF\r\nLockColor=true\r\nmsg.position=40,10\r\n"
            "msg.TextSize=0,0,260,200\r\nmsg.HitSize=40,10,300,210\r\nmsg.Space=4\r\nFont.Size=16,16\r\n"
            "no[0]=$FF00FF00,$FFFFFF00,-1,face,Yui\r\nscrollbar.button.filename=b.b\r\n"
            "scrollbar.bar.filename=b.b\r\nscrollbar.type=1\r\nScrollBar.Position=300,0,5\r\n");
  std::string slots =
      "mode=0\r\nPageDataCount=2\r\nFileExistsText=%%%no %%%4y %%%name0 %%%text\r\n"
      "FileEmptyExistsText=%%%no -\r\nNoData=nodata\r\nnewimg.filename=b.b\r\nButtonCount=6\r\n" +
      item("btn", 0, "data0", 0, 0) + item("btn", 1, "data1", 40, 0) + item("btn", 2, "page1", 0, 60) +
      item("btn", 3, "delete", 40, 60) + item("btn", 4, "open", 80, 60) + item("btn", 5, "select", 120, 60) +
      "ImageCount=1\r\n" + item("img", 0, "data0", 200, 0);
  const std::string saveInput = {click(0, 0), click(1, 0), click(0, 0), click(3, 1), click(0, 0), click(0, 0),
                                 click(2, 1), click(1, 1), click(0, 0), 3,           3,           0};
  Write(dir / "save", std::string(1, '\2') + saveInput + slots);
  Write(dir / "load", std::string(1, '\3') + saveInput + slots);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_format_seeds CORPUS_FOLDER\n");
    return 2;
  }
  const fs::path corpus = argv[1];
  const fs::path scratch = fs::temp_directory_path() / ("vnrun-format-seeds." + std::to_string(::getpid()));
  fs::create_directories(scratch);
  PackSeeds(corpus, scratch);
  HashSeeds(corpus);
  ScriptStateSeeds(corpus);
  SettingsSeeds(corpus);
  WavSeeds(corpus);
  PathListSeeds(corpus);
  SjisSeeds(corpus);
  BitmapSeeds(corpus);
  ScreenLayoutSeeds(corpus);
  fs::remove_all(scratch);
  return 0;
}
