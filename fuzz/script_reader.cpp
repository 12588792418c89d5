// Fuzzes the script reader: loading scripts with includes, walking their
// statements, rewriting lines, and reading its saved record.
// Input: the first byte picks the mode; the rest is up to four script files
// separated by NUL bytes (named "a.s", "b.s", "dir\c.s", "dir\d.s"), or, in
// record mode, a saved reader record followed by the scripts.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "foundation/error_log.h"
#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "foundation/written_files.h"
#include "script/reader.h"

namespace {

const char* const kNames[] = {"a.s", "b.s", "dir\\c.s", "dir\\d.s"};

vnrun::TScriptSource MemorySource(std::map<std::string, std::string>& files) {
  vnrun::TScriptSource s;
  s.Resolve = [&files](std::string_view name) {
    auto it = files.find(vnrun::NormalizeName(name));
    return it == files.end() ? std::string() : it->first;
  };
  s.Open = [&files](std::string_view name) -> std::unique_ptr<vnrun::TMemoryStream> {
    auto it = files.find(vnrun::NormalizeName(name));
    if (it == files.end()) return nullptr;
    return std::make_unique<vnrun::TMemoryStream>(it->second.data(), it->second.size());
  };
  return s;
}

void Walk(vnrun::TRukReader& r) {
  for (int i = 0; i < 2000 && !r.AtEnd(); ++i) {
    std::string s = r.NextStatement();
    if (s.size() > r.GetLineText().size()) std::abort();
    r.GetPositionText();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Error lines also go to a log file: keep it out of the current folder.
  char folder[] = "/tmp/vnrun-fuzz-reader-XXXXXX";
  if (mkdtemp(folder)) vnrun::SetWriteLocationForTests(false, folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vnrun;
  if (size == 0) return 0;
  ResetErrorLogState();
  const uint8_t mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string record;
  if (mode & 0x80) {
    // The record first: its length in the next two bytes.
    if (rest.size() < 2) return 0;
    size_t len = static_cast<uint8_t>(rest[0]) | (static_cast<size_t>(static_cast<uint8_t>(rest[1])) << 8);
    rest.remove_prefix(2);
    len = std::min(len, rest.size());
    record = std::string(rest.substr(0, len));
    rest.remove_prefix(len);
  }
  std::map<std::string, std::string> files;
  for (const char* name : kNames) {
    size_t end = rest.find('\0');
    files[NormalizeName(name)] = std::string(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }

  TRukReader r(MemorySource(files));
  int visits = 0;
  r.SetLineVisit([&visits](const std::string&, int32_t) { ++visits; });
  if (mode & 1) r.AddReplace("a", "\\b", 0);
  if (mode & 2) r.SetTextLinePrefix("\\m,");
  if (mode & 4) r.SetEmptyLineText("\\e");

  if (mode & 0x80) {
    TMemoryStream in(record.data(), record.size());
    if (r.LoadFromStream(in)) Walk(r);
    return 0;
  }
  if (!r.Load("a.s", false)) return 0;
  Walk(r);
  // Every label, then a save and a restore of the position.
  for (size_t i = 0; i < r.LabelCount() && i < 64; ++i) {
    const std::string name = r.Label(i).Name;
    if (!r.Jump(name, static_cast<int32_t>(i % 3), 0)) std::abort();
    for (int k = 0; k < 8 && !r.AtEnd(); ++k) r.NextStatement();
    TMemoryStream saved;
    r.SaveToStream(saved);
    saved.SetPosition(0);
    TRukReader back(MemorySource(files));
    if (back.LoadFromStream(saved)) Walk(back);
  }
  r.JumpFile("dir\\c.s", "@@x");
  Walk(r);
  return 0;
}
