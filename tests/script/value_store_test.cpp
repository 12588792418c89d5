/*
 * Tests TValue, a store of named variables at levels, each backed by an array of integers, texts
 * or objects with up to four sizes. It checks the record's exact byte layout, save and load round
 * trips that give the same bytes, lookup without regard to ASCII case across growth, deletion and
 * load, and refusal of cut or altered records. It also checks locks and their messages, typed
 * object arrays that create, free, save and load their objects through TObjectCallbacks, storage
 * handed between stores by TakeStorage, and blanking of text elements.
 */
#include "script/value_store.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "script/script_messages.h"
#include "script_test_util.h"

namespace vnrun {
namespace {

using test::ErrorTexts;
namespace msg = script_msg;

// Sizes of a single element: one along each of the four dimensions.
const TSubscripts kOne{1, 1, 1, 1};

// An object manager stand-in: records every callback and the live objects.
struct TFakeObjects {
  // Every callback appends one line to calls, in call order; live holds the names of objects that
  // exist.
  std::vector<std::string> calls;
  std::set<std::string> live;
  std::set<std::string> refuse;  // names create refuses

  TObjectCallbacks Callbacks() {
    TObjectCallbacks cb;
    cb.Create = [this](const std::string& cls, const std::string& name) {
      calls.push_back("create " + cls + " " + name);
      // A refused name is still recorded as a create call but never becomes live.
      if (refuse.count(name)) return false;
      live.insert(name);
      return true;
    };
    cb.Free = [this](const std::string& name) {
      calls.push_back("free " + name);
      // Free reports false for a name that is not live, such as one whose create was refused.
      return live.erase(name) > 0;
    };
    cb.Save = [this](TStream& s, const std::string& name) {
      calls.push_back("save " + name);
      // Save writes a three-byte marker and Load checks it, so a stream read out of step fails the
      // load.
      s.WriteBytes("OBJ");
    };
    cb.Load = [this](TStream& s, const std::string& cls, const std::string& name) {
      calls.push_back("load " + cls + " " + name);
      if (s.ReadBytes(3) != "OBJ") return false;
      live.insert(name);
      return true;
    };
    return cb;
  }
};

class ValueStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetErrorLogState(); }
  void TearDown() override { ResetErrorLogState(); }

  // A store holding one variable of every kind, with values set.
  void Fill(TValue& store) {
    // Num is a 3 by 2 integer array and txt a two-element text array with lock 3. The fourth
    // argument true makes ref an object variable without a class, and pic is an "img" object array
    // whose two objects come from the create callback. The setters below use other cases of the
    // names, and ref is given the name of pic's second object.
    ASSERT_TRUE(store.Declare("Num", "", false, 7, TValueKind::Integer, 0, {3, 2, 1, 1}));
    ASSERT_TRUE(store.Declare("txt", "", false, 3, TValueKind::String, 0, {2, 1, 1, 1}));
    ASSERT_TRUE(store.Declare("ref", "", true, 7, TValueKind::Object, 0, kOne));
    ASSERT_TRUE(store.Declare("pic", "img", false, 7, TValueKind::Object, 0, {2, 1, 1, 1}));
    ASSERT_TRUE(store.SetIntByName("num", 0, false, -5, {2, 1, 0, 0}));
    ASSERT_TRUE(store.SetStrByName("TXT", 0, false, "\x82\xa0x", {1, 0, 0, 0}));
    ASSERT_TRUE(store.SetObjByName("ref", 0, false, "0_pic,1"));
  }

  TFakeObjects objects_;
};

TEST_F(ValueStoreTest, RecordLayout) {
  TValue store;
  ASSERT_TRUE(store.Declare("n", "", false, 3, TValueKind::Integer, 0, kOne));
  // Integers are stored little-endian, so 0x01020304 ends the record as 4, 3, 2, 1.
  ASSERT_TRUE(store.SetIntByName("n", 0, false, 0x01020304));
  TMemoryStream s;
  ASSERT_TRUE(store.SaveToStream(s));
  const uint8_t want[] = {
      1,   0, 0,   0,                                      // variable count
      0,   0, 3,   0,                                      // level, lock
      'n', 0, 0,   0,                                      // hash of "n"
      0,   0, 0,   0, 0, 0,                                // kind, untyped, owner level
      1,   0, 'n', 0, 0,                                   // name, class name
      1,   0, 0,   0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,  // sizes
      1,   0, 0,   0,                                      // element count
      4,   3, 2,   1,                                      // the element
  };
  // Names are written as a 16-bit length followed by the bytes, so "n" takes 1, 0, 'n' and the
  // empty class name takes 0, 0.
  EXPECT_EQ(s.Data(), std::vector<uint8_t>(std::begin(want), std::end(want)));
}

TEST_F(ValueStoreTest, SaveLoadRoundTripsByteForByte) {
  TValue store(objects_.Callbacks());
  Fill(store);
  TMemoryStream first;
  ASSERT_TRUE(store.SaveToStream(first));
  // The object array's elements are written through the save callback, the object of element 1
  // last.
  EXPECT_EQ(objects_.calls.back(), "save 0_pic,1");

  objects_.calls.clear();
  TValue copy(objects_.Callbacks());
  first.SetPosition(0);
  ASSERT_TRUE(copy.LoadFromStream(first));
  EXPECT_EQ(first.Remaining(), 0);
  // Typed objects come back through the load callback, never through create.
  EXPECT_EQ(objects_.calls, (std::vector<std::string>{"load img 0_pic,0", "load img 0_pic,1"}));

  TMemoryStream second;
  ASSERT_TRUE(copy.SaveToStream(second));
  // The second save equals the first byte for byte, so the load kept every field that the save
  // writes.
  EXPECT_EQ(first.Data(), second.Data());

  TReturnValue v;
  ASSERT_TRUE(copy.GetValue(copy.IndexOf("NUM", 0), {2, 1, 0, 0}, false, v));
  EXPECT_EQ(v.Int, -5);
  // An integer element read back also carries its decimal text.
  EXPECT_EQ(v.Str, "-5");
  ASSERT_TRUE(copy.GetValue(copy.IndexOf("txt", 0), {1, 0, 0, 0}, false, v));
  EXPECT_EQ(v.Str, "\x82\xa0x");
  EXPECT_EQ(v.Kind, TValueKind::String);
  // The lock given at declaration survives the round trip.
  EXPECT_EQ(copy.Item(copy.IndexOf("txt", 0)).Lock, 3);
}

// A store that reads into the storage of a game it replaced: names, kinds,
// sizes and texts of every length come out as the record holds them, and the
// objects of the old game were freed when it was cleared.
TEST_F(ValueStoreTest, LoadReusesTheStorageOfAClearedStore) {
  // The record is saved and its source cleared inside the block, so no object of the source
  // outlives it.
  TMemoryStream record;
  {
    TValue source(objects_.Callbacks());
    Fill(source);
    // Kinds trade places with the old game's, and a text outgrows any kept one.
    ASSERT_TRUE(source.Declare("a_rather_long_variable_name", "", false, 7, TValueKind::String, 0, {70, 1, 1, 1}));
    ASSERT_TRUE(source.SetStrByName("a_rather_long_variable_name", 0, false, std::string(400, 'q'), {69, 0, 0, 0}));
    ASSERT_TRUE(source.Declare("big", "", false, 7, TValueKind::Integer, 0, {300, 1, 1, 1}));
    ASSERT_TRUE(source.SetIntByName("big", 0, false, 77, {299, 0, 0, 0}));
    ASSERT_TRUE(source.SaveToStream(record));
    source.Clear();
  }
  TValue old(objects_.Callbacks());
  ASSERT_TRUE(old.Declare("big", "", false, 7, TValueKind::String, 0, {500, 1, 1, 1}));
  ASSERT_TRUE(old.SetStrByName("big", 0, false, std::string(100, 'z'), {3, 0, 0, 0}));
  // The old Num has 900 elements and element 0 holds 123; after the load, element 0 has to read 0.
  ASSERT_TRUE(old.Declare("Num", "", false, 7, TValueKind::Integer, 0, {900, 1, 1, 1}));
  ASSERT_TRUE(old.SetIntByName("num", 0, false, 123, {0, 0, 0, 0}));
  ASSERT_TRUE(old.Declare("pics", "img", false, 7, TValueKind::Object, 0, {2, 1, 1, 1}));
  objects_.calls.clear();
  old.ClearKeepingStorage();
  EXPECT_EQ(old.Count(), 0);
  EXPECT_EQ(old.IndexOf("num", 0), -1);
  // ClearKeepingStorage empties the name index and frees the typed objects, the last element
  // first.
  EXPECT_EQ(objects_.calls, (std::vector<std::string>{"free 0_pics,1", "free 0_pics,0"}));

  // The storage goes back and forth through TakeStorage, so the second round loads into storage
  // that the first load filled.
  for (int round = 0; round < 2; ++round) {
    TValue loaded(objects_.Callbacks());
    loaded.TakeStorage(old);
    record.SetPosition(0);
    ASSERT_TRUE(loaded.LoadFromStream(record));
    TMemoryStream again;
    ASSERT_TRUE(loaded.SaveToStream(again));
    EXPECT_EQ(again.Data(), record.Data()) << "round " << round;
    TReturnValue v;
    ASSERT_TRUE(loaded.GetValue(loaded.IndexOf("num", 0), {2, 1, 0, 0}, false, v));
    EXPECT_EQ(v.Int, -5);
    ASSERT_TRUE(loaded.GetValue(loaded.IndexOf("num", 0), {0, 0, 0, 0}, false, v));
    // The loaded Num has only the record's 3 by 2 elements, and element 0 was never set there.
    EXPECT_EQ(v.Int, 0);  // nothing of the old game shows through
    ASSERT_TRUE(loaded.GetValue(loaded.IndexOf("big", 0), {3, 0, 0, 0}, false, v));
    EXPECT_EQ(v.Kind, TValueKind::Integer);
    EXPECT_EQ(v.Int, 0);
    ASSERT_TRUE(loaded.GetValue(loaded.IndexOf("A_RATHER_LONG_VARIABLE_NAME", 0), {69, 0, 0, 0}, false, v));
    EXPECT_EQ(v.Str, std::string(400, 'q'));
    // The old game's object array is gone, not carried over by the reused storage.
    EXPECT_EQ(loaded.IndexOf("pics", 0), -1);
    loaded.SetCallbacks({});  // the objects stay with the fake manager
    loaded.ClearKeepingStorage();
    old.TakeStorage(loaded);
  }
}

// Names are found as normalised: ASCII capitals fold, the second byte of a
// two-byte character never does, through growth of the index, deletions and
// a load; one name and level is declared or loaded once only.
TEST_F(ValueStoreTest, NamesAreFoundAsNormalisedThroughGrowthDeletionAndLoad) {
  // The same store is checked before and after a save and load, and again after a deletion and
  // redeclaration.
  TValue store;
  // 0x83 0x41 and 0x83 0x61 are two different characters.
  const std::string kana = "\x83\x41", otherKana = "\x83\x61";
  ASSERT_TRUE(store.Declare("X" + kana, "", false, 7, TValueKind::Integer, 0, kOne));
  ASSERT_TRUE(store.Declare("x" + otherKana, "", false, 7, TValueKind::Integer, 0, kOne));
  // The same name at the same level is refused even when the kind differs.
  EXPECT_FALSE(store.Declare("x" + kana, "", false, 7, TValueKind::String, 0, kOne)) << "same name and level";
  ASSERT_TRUE(store.Declare("x" + kana, "", false, 7, TValueKind::String, 3, kOne)) << "another level";
  // 3000 declarations spread over levels 0 to 2 make the name index grow well past its first size.
  for (int i = 0; i < 3000; ++i)
    ASSERT_TRUE(store.Declare("Var" + std::to_string(i), "", false, 7, TValueKind::Integer, i % 3, kOne));
  auto check = [](const TValue& s) {
    EXPECT_EQ(s.IndexOf("x" + std::string("\x83\x41"), 0), 0);
    EXPECT_EQ(s.IndexOf("X" + std::string("\x83\x61"), 0), 1);
    EXPECT_EQ(s.Item(s.IndexOf("X\x83\x41", 3)).Array->ElementKind(), TValueKind::String);
    EXPECT_EQ(s.IndexOf("x\x83\x41", 1), -1);
    for (int i = 0; i < 3000; i += 7) {
      const int at = s.IndexOf("vAR" + std::to_string(i), i % 3);
      ASSERT_GE(at, 0) << i;
      EXPECT_EQ(s.Item(at).Name(), "Var" + std::to_string(i));
      // Each name is found only at the level it was declared at.
      EXPECT_EQ(s.IndexOf("var" + std::to_string(i), (i + 1) % 3), -1);
    }
  };
  check(store);
  ASSERT_TRUE(store.Delete("var1", 1, true));
  EXPECT_EQ(store.IndexOf("VAR1", 1), -1);
  // Deleting one name leaves neighbours in the index findable.
  EXPECT_EQ(store.Item(store.IndexOf("var2", 2)).Name(), "Var2");
  // A redeclared variable keeps the spelling given here, which the loaded copy reports.
  ASSERT_TRUE(store.Declare("VAR1", "", false, 7, TValueKind::Integer, 1, kOne));

  TMemoryStream record;
  ASSERT_TRUE(store.SaveToStream(record));
  record.SetPosition(0);
  TValue loaded;
  ASSERT_TRUE(loaded.LoadFromStream(record));
  check(loaded);
  EXPECT_EQ(loaded.Item(loaded.IndexOf("var1", 1)).Name(), "VAR1");

  // A record naming one variable twice (in another case) is refused.
  TValue twice;
  ASSERT_TRUE(twice.Declare("Dup", "", false, 7, TValueKind::Integer, 0, kOne));
  ASSERT_TRUE(twice.Declare("dup", "", false, 7, TValueKind::Integer, 1, kOne));
  TMemoryStream bytes;
  ASSERT_TRUE(twice.SaveToStream(bytes));
  std::vector<uint8_t> b = bytes.Data();
  // The first record is 45 bytes: its fields, a three-byte name and one four-byte element,
  // following the four-byte variable count. That puts the second record's level at byte 49.
  const size_t second = 4 + (2 + 2 + 4 + 1 + 1 + 4 + 2 + 3 + 2 + 16 + 4 + 4);
  ASSERT_EQ(b[second], 1);  // the second record's level
  // Setting the level to 0 makes the second record "dup" at level 0, the same as "Dup" at level 0
  // without regard to case.
  b[second] = 0;
  TMemoryStream damaged(std::move(b));
  TValue refused;
  EXPECT_FALSE(refused.LoadFromStream(damaged));
  // A refused load leaves nothing behind, not even the first record that read correctly.
  EXPECT_EQ(refused.Count(), 0);
  EXPECT_EQ(refused.IndexOf("dup", 0), -1);
}

// A store read from a stream that is not in memory leaves it right after
// its record, as a memory stream is left.
TEST_F(ValueStoreTest, LoadsFromAFileStreamAndStopsAfterTheRecord) {
  // The saving store is cleared inside the block, so its objects go before the load starts.
  TMemoryStream bytes;
  {
    TValue store(objects_.Callbacks());
    Fill(store);
    ASSERT_TRUE(store.SaveToStream(bytes));
    store.Clear();
  }
  const int64_t recordSize = bytes.Size();
  // Three bytes after the record show whether the load read past its end.
  bytes.WriteBytes("XYZ");
  const std::string path = ::testing::TempDir() + "value_store_record.bin";
  bytes.SaveToFile(path);
  TFileStream file(path, TFileStream::TMode::Read);
  TValue loaded(objects_.Callbacks());
  ASSERT_TRUE(loaded.LoadFromStream(file));
  // The file stream stops at exactly the record's size, as a memory stream would.
  EXPECT_EQ(file.Position(), recordSize);
  EXPECT_EQ(file.ReadBytes(3), "XYZ");
  TReturnValue v;
  ASSERT_TRUE(loaded.GetValue(loaded.IndexOf("num", 0), {2, 1, 0, 0}, false, v));
  EXPECT_EQ(v.Int, -5);
  loaded.Clear();
}

TEST_F(ValueStoreTest, TruncatedOrAlteredStreamsAreRefused) {
  TMemoryStream good;
  {
    TValue store(objects_.Callbacks());
    Fill(store);
    ASSERT_TRUE(store.SaveToStream(good));
    store.Clear();
  }
  const std::vector<uint8_t> bytes = good.Data();
  // Clearing the live set means the checks below see only objects that the failed loads leave
  // behind.
  objects_.live.clear();

  // Every proper prefix must fail, and objects the load had already created must be freed again.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    TMemoryStream s(bytes.data(), cut);
    TValue store(objects_.Callbacks());
    EXPECT_FALSE(store.LoadFromStream(s)) << "cut at " << cut;
    EXPECT_EQ(store.Count(), 0);
    EXPECT_TRUE(objects_.live.empty()) << "objects left behind at cut " << cut;
  }

  // The helper overwrites one 32-bit little-endian word of the good record and loads the result.
  auto altered = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> b = bytes;
    StoreU32LE(b.data() + offset, value);
    TMemoryStream s(std::move(b));
    TValue store(objects_.Callbacks());
    return store.LoadFromStream(s);
  };
  // Offset 0 is the variable count, 8 the name hash and 12 the element kind byte.
  EXPECT_FALSE(altered(0, 0x7FFFFFFF)) << "variable count beyond the bytes";
  EXPECT_FALSE(altered(0, 0xFFFFFFFF)) << "negative variable count";
  EXPECT_FALSE(altered(8, 0x12345678)) << "hash that does not match the name";
  EXPECT_FALSE(altered(12, 9)) << "unknown element kind";
  {
    // A record that holds no array (kind 3) is not one the store can load.
    TMemoryStream s;
    // The record has one variable at level 0 with lock 7, hash 0, kind 3, empty name and empty
    // class name.
    s.WriteI32(1);
    s.WriteU16(0);
    s.WriteU16(7);
    s.WriteI32(0);
    s.WriteU8(3);
    s.WriteU8(1);
    s.WriteI32(0);
    s.WriteU16(0);
    s.WriteU16(0);
    s.SetPosition(0);
    TValue store;
    EXPECT_FALSE(store.LoadFromStream(s)) << "record without an array";
    EXPECT_EQ(store.Count(), 0);
  }
  // The first array: its sizes start after the 25-byte header and name.
  const size_t sizes = 4 + 2 + 2 + 4 + 1 + 1 + 4 + 2 + 3 + 2;
  // The first of the four sizes lies 25 bytes in, at the end of the header and name; the element
  // count follows the four sizes, 16 bytes further on.
  EXPECT_FALSE(altered(sizes, 0)) << "size below 1";
  EXPECT_FALSE(altered(sizes, 0x01000001)) << "size above the element limit";
  EXPECT_FALSE(altered(sizes + 16, 0x00FFFFFF)) << "element count beyond the bytes";
  EXPECT_FALSE(altered(sizes + 16, 0xFFFFFFFF)) << "negative element count";
  // After all these refusals no object created by a load remains live.
  EXPECT_TRUE(objects_.live.empty());
}

TEST_F(ValueStoreTest, LocksAndMissingVariables) {
  TValue store;
  // A variable declared with kWrite refuses unforced reads, and one declared with kRead refuses
  // unforced writes, resets and deletes, as the expected messages below show.
  ASSERT_TRUE(store.Declare("w", "", false, varlock::kWrite, TValueKind::Integer, 0, kOne));
  ASSERT_TRUE(store.Declare("r", "", false, varlock::kRead, TValueKind::Integer, 0, kOne));
  EXPECT_FALSE(store.Declare("R", "", false, 7, TValueKind::String, 0, kOne)) << "same name, same level";
  EXPECT_TRUE(store.Declare("R", "", false, 7, TValueKind::String, 4, kOne)) << "another level";
  // An empty name and the Raw kind are both refused at declaration.
  EXPECT_FALSE(store.Declare("", "", false, 7, TValueKind::String, 0, kOne));
  EXPECT_FALSE(store.Declare("k", "", false, 7, TValueKind::Raw, 0, kOne));

  TReturnValue v;
  EXPECT_FALSE(store.GetValue(store.IndexOf("w", 0), {0, 0, 0, 0}, false, v));
  EXPECT_EQ(v.Kind, TValueKind::Error);
  EXPECT_TRUE(store.GetValue(store.IndexOf("w", 0), {0, 0, 0, 0}, true, v)) << "force ignores the lock";
  EXPECT_FALSE(store.SetIntByName("r", 0, false, 1));
  EXPECT_TRUE(store.SetIntByName("r", 0, true, 1));
  EXPECT_FALSE(store.ResetVariable("r", 0, false));
  EXPECT_FALSE(store.Delete("r", 0, false));
  // Index -1, as IndexOf gives for a name it lacks, fails the read and sets the kind to Error.
  EXPECT_FALSE(store.GetValue(-1, {0, 0, 0, 0}, false, v));
  EXPECT_EQ(v.Kind, TValueKind::Error);
  EXPECT_FALSE(store.SetIntByName("none", 0, false, 1));
  EXPECT_TRUE(store.Delete("r", 0, true));

  // There is no message for the refused Delete or for index -1, and the undeclared name in
  // SetIntByName logs kNotDeclared without the name.
  std::vector<std::string> want = {
      std::string(msg::kReadLocked) + "w",
      std::string(msg::kWriteLocked) + "r",
      std::string(msg::kWriteLocked) + "r",
      msg::kNotDeclared,
  };
  EXPECT_EQ(ErrorTexts(), want);
}

TEST_F(ValueStoreTest, TypedObjectArraysMakeAndFreeTheirObjects) {
  TValue store(objects_.Callbacks());
  ASSERT_TRUE(store.Declare("pic", "img", false, 7, TValueKind::Object, 2, {2, 1, 1, 1}));
  // Objects are named after the level, the variable name and the element index, as in "2_pic,0".
  EXPECT_EQ(objects_.calls, (std::vector<std::string>{"create img 2_pic,0", "create img 2_pic,1"}));

  TValueArrayCustom* a = store.Array(0);
  objects_.calls.clear();
  objects_.refuse.insert("2_pic,2");
  // Growing to four creates elements 2 and 3, with the create of 2 refused; shrinking to three
  // then frees only element 3.
  ASSERT_TRUE(a->SetCount(4));
  ASSERT_TRUE(a->SetCount(3));
  EXPECT_EQ(objects_.calls, (std::vector<std::string>{"create img 2_pic,2", "create img 2_pic,3", "free 2_pic,3"}));
  EXPECT_EQ(a->Count(), 3) << "resized even though a create failed";
  EXPECT_EQ(ErrorTexts(), std::vector<std::string>{std::string(msg::kObjectCreateFailed) + "2_pic,2"});

  // Resetting frees and makes them anew; the one never made cannot be freed.
  ResetErrorLogState();
  objects_.calls.clear();
  objects_.refuse.clear();
  ASSERT_TRUE(store.ResetVariable("pic", 2, false));
  // Six calls: the three elements are freed and then created again.
  EXPECT_EQ(objects_.calls.size(), 6u);
  EXPECT_EQ(ErrorTexts(), std::vector<std::string>{std::string(msg::kObjectFreeFailed) + "2_pic,2"});

  objects_.calls.clear();
  // DeleteAbove(1) removes the variable declared at level 2, and its three objects are freed.
  store.DeleteAbove(1);
  EXPECT_EQ(store.Count(), 0);
  EXPECT_EQ(objects_.calls.size(), 3u);
  EXPECT_TRUE(objects_.live.empty());
}

// Reset sets integers to 0 and texts to empty; an unknown name fails and logs kNotDeclared with
// the name.
TEST_F(ValueStoreTest, ResetClearsElements) {
  TValue store;
  Fill(store);
  ASSERT_TRUE(store.ResetVariable("num", 0, false));
  ASSERT_TRUE(store.ResetVariable("txt", 0, false));
  TReturnValue v;
  ASSERT_TRUE(store.GetValue(store.IndexOf("num", 0), {2, 1, 0, 0}, false, v));
  EXPECT_EQ(v.Int, 0);
  ASSERT_TRUE(store.GetValue(store.IndexOf("txt", 0), {1, 0, 0, 0}, false, v));
  EXPECT_EQ(v.Str, "");
  EXPECT_FALSE(store.ResetVariable("gone", 0, false));
  EXPECT_EQ(ErrorTexts(), std::vector<std::string>{std::string(msg::kNotDeclared) + "gone"});
}

// Blanking skips arrays left blank since the last blank: every way an
// element gets a text must make the next blank clear it.
TEST_F(ValueStoreTest, BlankingFollowsEveryWrite) {
  for (TValueKind kind : {TValueKind::String, TValueKind::Object}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TValueStoreContext context;
    // A text array and an object array are checked the same way, each with four elements.
    auto array = MakeValueArray(kind, "r", "", true, 0, &context);
    ASSERT_TRUE(array->SetSizes({4, 1, 1, 1}));
    auto text = [&](int64_t i) {
      TReturnValue v;
      EXPECT_TRUE(array->Get(i, v));
      return v.Str;
    };
    const TReturnValue value = kind == TValueKind::String ? TReturnValue::String("x") : TReturnValue::Object("x");
    // The first blank marks the array blank, which lets the next blank skip it unless a write came
    // in between.
    array->BlankElements();
    ASSERT_TRUE(array->Set(1, value));
    array->BlankElements();
    EXPECT_EQ(text(1), "");
    array->BlankElements();
    // StoreConverted turns integer 7 into text, and it counts as a write that the next blank must
    // clear.
    ASSERT_TRUE(array->StoreConverted(2, TReturnValue::Integer(7)));
    array->BlankElements();
    EXPECT_EQ(text(2), "");

    TMemoryStream saved;
    ASSERT_TRUE(array->Set(3, value));
    ASSERT_TRUE(array->SaveToStream(saved));
    array->BlankElements();
    saved.SetPosition(0);
    // Loading saved text counts as a write too: after the load, element 3 holds "x" and the next
    // blank clears it.
    ASSERT_TRUE(array->LoadFromStream(saved));
    EXPECT_EQ(text(3), "x");
    array->BlankElements();
    EXPECT_EQ(text(3), "");
  }
  // A typed object array's elements are named anew when it is reset.
  TValue store(objects_.Callbacks());
  ASSERT_TRUE(store.Declare("o", "img", false, 3, TValueKind::Object, 0, {2, 1, 1, 1}));
  TValueArrayCustom* objects = store.Array(store.IndexOf("o", 0));
  objects->BlankElements();
  // Resetting the typed object array, just after a blank, names element 1 as "0_o,1" again, and
  // that reset counts as a write, so the following blank clears it.
  objects->ResetElements();
  TReturnValue v;
  ASSERT_TRUE(objects->Get(1, v));
  EXPECT_EQ(v.Str, "0_o,1");
  objects->BlankElements();
  ASSERT_TRUE(objects->Get(1, v));
  EXPECT_EQ(v.Str, "");
}

}  // namespace
}  // namespace vnrun
