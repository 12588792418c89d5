/*
 * Writes and reads the system record: a fixed header holding a signature and the scrambled key
 * text, then three length-prefixed sections (the packed and scrambled value store, the file log,
 * the read log), all wrapped by the checksummed container and written atomically. Reading unwraps
 * the container, checks the header, cuts the three sections with TakeSection, then unpacks the
 * store and parses both logs into temporaries before the caller's objects are touched. Every read
 * failure after the file is opened keeps its raw bytes through KeepDamagedCopy. Writer and reader
 * must be given the same codeKey, since it scrambles both the key field and the store section.
 */
#include "script/system_data_file.h"

#include <cstring>
#include <memory>
#include <string>

#include "foundation/bpe.h"
#include "foundation/checksum.h"
#include "foundation/scramble.h"
#include "foundation/stream.h"
#include "foundation/written_files.h"
#include "script/label_log.h"
#include "script/value_store.h"

namespace vnrun {

namespace {

// The key field: this text scrambled with the game's key. A file of another
// game's key unscrambles to something else and is refused.
constexpr char kSystemDataKey[] = "vnrunsystemdata0123456789abcdefg";
// The key field is exactly 32 bytes, the length both the writer and the reader copy and compare.
static_assert(sizeof(kSystemDataKey) - 1 == 32);
// Header layout: 12 signature bytes, 4 bytes written as zero that must read back as zero, the
// 32-byte key at offset 16, then zero filler up to 304 bytes, where the first section starts.
constexpr size_t kHeaderSize = 304;
constexpr size_t kKeyOffset = 16;

std::string PathName(std::string_view name) { return "SaveData\\" + std::string(name); }

// The bytes of one length-prefixed section, checked against what is left.
bool TakeSection(const uint8_t* data, size_t size, size_t& pos, const uint8_t*& section, size_t& length) {
  // pos only ever advances by amounts checked against size, so size - pos cannot wrap here.
  if (size - pos < 4) return false;
  const int32_t n = static_cast<int32_t>(LoadU32LE(data + pos));
  pos += 4;
  // A negative length, or one longer than the bytes left, fails; with 10 bytes after the prefix a
  // length of 11 is refused, while 10 takes exactly the rest.
  if (n < 0 || static_cast<size_t>(n) > size - pos) return false;
  section = data + pos;
  length = static_cast<size_t>(n);
  pos += length;
  return true;
}

void KeepDamagedCopy(std::string_view name, const TMemoryStream& bytes) {
  // The copy goes to the write location as the name with ".bad" appended; without a write path it
  // is skipped and the read still fails.
  const std::string path = WritePathFor(PathName(std::string(name) + ".bad"));
  if (!path.empty()) AtomicWriteFile(path, bytes);
}

}  // namespace

bool WriteSystemDataFile(std::string_view name, const TValue& systemStore, const TLabelLog& fileLog,
                         const TLabelLog& readLog, uint32_t codeKey) {
  try {
    TMemoryStream content;
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kSystemDataSignature, 12);
    std::memcpy(header + kKeyOffset, kSystemDataKey, 32);
    // Mode 0 here is matched by mode 1 in ReadSystemDataFile, which must turn these bytes back
    // into kSystemDataKey for the file to be accepted.
    ScrambleBuffer(header + kKeyOffset, 32, 0, codeKey);
    content.WriteBuffer(header, sizeof header);

    auto store = std::make_unique<TMemoryStream>();
    if (!systemStore.SaveToStream(*store)) return false;
    store->SetPosition(0);
    // false packs here, and true unpacks on read; a null result stops the write before anything
    // touches the disk.
    auto packed = BPEProcess(std::move(store), false);
    if (!packed) return false;
    // The store is scrambled after packing, so the reader must unscramble before unpacking.
    ScrambleBuffer(packed->Memory(), static_cast<size_t>(packed->Size()), 0, codeKey);
    content.WriteI32(static_cast<int32_t>(packed->Size()));
    content.WriteBuffer(packed->Memory(), static_cast<size_t>(packed->Size()));

    // Both logs are stored plain, each as a 32-bit length and its bytes, the file log first, which
    // is the order the reader takes them in.
    for (const TLabelLog* log : {&fileLog, &readLog}) {
      TMemoryStream table;
      if (!log->SaveToStream(table)) return false;
      content.WriteI32(static_cast<int32_t>(table.Size()));
      content.WriteBuffer(table.Memory(), static_cast<size_t>(table.Size()));
    }

    TMemoryStream file;
    content.SetPosition(0);
    // The checksum covers the whole content, header included, so any changed byte fails
    // ReadChecksummedStream.
    if (!WriteChecksummedStream(&content, &file)) return false;
    const std::string path = WritePathFor(PathName(name));
    return !path.empty() && AtomicWriteFile(path, file);
  } catch (const EStreamError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ReadSystemDataFile(std::string_view name, TValue& systemStore, TLabelLog& fileLog, TLabelLog& readLog,
                        uint32_t codeKey) {
  const std::string path = ReadPathFor(PathName(name));
  if (path.empty()) return false;
  auto bytes = ReadWholeFile(path);
  if (!bytes) return false;
  // Used only after the file was read, so a missing or unreadable file leaves no damaged copy.
  auto fail = [&] {
    KeepDamagedCopy(name, *bytes);
    return false;
  };
  try {
    bytes->SetPosition(0);
    auto content = ReadChecksummedStream(bytes.get());
    if (!content) return fail();
    const uint8_t* p = content->Memory();
    const size_t size = static_cast<size_t>(content->Size());
    if (size < kHeaderSize) return fail();
    // The four bytes after the signature must be zero, as the writer leaves them.
    if (std::memcmp(p, kSystemDataSignature, 12) != 0 || LoadU32LE(p + 12) != 0) return fail();
    uint8_t key[32];
    std::memcpy(key, p + kKeyOffset, 32);
    ScrambleBuffer(key, sizeof key, 1, codeKey);
    if (std::memcmp(key, kSystemDataKey, 32) != 0) return fail();

    size_t pos = kHeaderSize;
    const uint8_t* sections[3];
    size_t lengths[3];
    // Sections are taken in write order: the store, the file log, the read log.
    for (int i = 0; i < 3; ++i) {
      if (!TakeSection(p, size, pos, sections[i], lengths[i])) return fail();
    }
    // The store section is copied into its own stream before unscrambling, so the content buffer
    // stays unchanged.
    auto packed = std::make_unique<TMemoryStream>(sections[0], lengths[0]);
    ScrambleBuffer(packed->Memory(), lengths[0], 1, codeKey);
    auto store = BPEProcess(std::move(packed), true);
    if (!store) return fail();

    TLabelLog newFileLog, newReadLog;
    TMemoryStream fileTable(sections[1], lengths[1]);
    TMemoryStream readTable(sections[2], lengths[2]);
    // Both logs are parsed into temporaries, so a bad read log never leaves a half-replaced file
    // log.
    if (!newFileLog.LoadFromStream(fileTable) || !newReadLog.LoadFromStream(readTable)) return fail();

    // The store loads in place; what it held is kept aside and put back if
    // the new record turns out to be damaged.
    TMemoryStream previous;
    // A snapshot of the current store is needed because LoadFromStream loads in place and empties
    // the store first.
    systemStore.SaveToStream(previous);
    store->SetPosition(0);
    if (!systemStore.LoadFromStream(*store)) {
      previous.SetPosition(0);
      systemStore.LoadFromStream(previous);
      return fail();
    }
    // The logs are moved in only after the store has loaded, so they change together or not at
    // all.
    fileLog = std::move(newFileLog);
    readLog = std::move(newReadLog);
    return true;
  } catch (const EStreamError&) {
    // Exceptions thrown while parsing count as damage, so the damaged copy is still kept.
    return fail();
  } catch (const std::bad_alloc&) {
    return fail();
  }
}

}  // namespace vnrun
