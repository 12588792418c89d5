/*
 * Exercises TRegistryStore, a file-backed registry addressed by root, backslash-separated key path
 * and value name, and TRegistryTree, the text form the store parses and writes. The tests show
 * that every change a store makes starts from the file, so changes by another store object, thread
 * or process are seen and kept. Children are forked and threads started to check concurrent
 * writers. Damaged files, oversized files, symlinks and FIFOs are planted to check that the store
 * sets them aside or replaces them instead of following them. Names made of bytes that the text
 * form treats specially must round-trip.
 */
#include "foundation/registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "support/pack_builder.h"

namespace vnrun {
namespace {

namespace fs = std::filesystem;
using R = TRegistryRoot;
using test::TTempFolder;

// Reads the whole file in binary mode, so \r\n pairs and other raw bytes compare exactly as
// written.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TRegistryValue Text(std::string text) {
  TRegistryValue v;
  v.Text = std::move(text);
  return v;
}
// IsInt is what CheckHostile compares to tell an integer value from a text value.
TRegistryValue Int(int32_t number) {
  TRegistryValue v;
  v.IsInt = true;
  v.Int = number;
  return v;
}

// Key paths, value names and values made of the bytes the text form gives
// a meaning, Shift-JIS characters whose second byte is '\' or a letter,
// and control bytes.
struct THostile {
  // Path is a key under CurrentUser, Name a value name in it, and Value what is stored there.
  std::string Path, Name;
  TRegistryValue Value;
};
// Covers '=', brackets, ';' and '%' from the text form, a trailing '\', embedded CR, LF and NUL,
// an empty name and value, leading and trailing spaces, and both int32 extremes.
const THostile kHostile[] = {
    {"Software\\a=b\\[c]", "x=y", Text("[section]\r\nname=value\\")},
    {"Software\\\x83\x5C\\tail\\", "\x83\x5C", Text("\x83\x5C%41%%")},
    {"Software\\;semi\\%zz", ";", Text(";not a comment")},
    {"Software\\line\nbreak\r", "\n", Int(-2147483647 - 1)},
    {"Software\\ctl\x01\x7F\xFF", std::string("nul\0in", 6), Text(std::string("\0\x01\x1F", 3))},
    {"Software\\empty name", "", Text("")},
    {"Software\\spaces ", " lead and trail ", Int(2147483647)},
};

// Each key is created before its value is set, because SetValue on a missing key fails and changes
// nothing.
void WriteHostile(TRegistryStore& store) {
  for (const THostile& h : kHostile) {
    ASSERT_TRUE(store.CreateKey(R::CurrentUser, h.Path)) << h.Path;
    ASSERT_TRUE(store.SetValue(R::CurrentUser, h.Path, h.Name, h.Value)) << h.Path;
  }
}

// 0 when every hostile value reads back through a store of its own.
int CheckHostile(const std::string& path) {
  // A new store reads only what the file holds, so nothing held in memory can hide a broken round
  // trip.
  TRegistryStore store(path);
  int wrong = 0;
  for (const THostile& h : kHostile) {
    const auto v = store.Value(R::CurrentUser, h.Path, h.Name);
    // A missing value or any differing field counts as one mismatch; the total becomes the child's
    // exit status.
    if (!v || v->IsInt != h.Value.IsInt || v->Int != h.Value.Int || v->Text != h.Value.Text) ++wrong;
  }
  return wrong;
}

TEST(RegistryStore, HostileNamesAndValuesRoundTripThroughAFreshProcess) {
  TTempFolder dir;
  const std::string path = dir / "vnrun/registry.txt";
  {
    // The writing store is destroyed before the fork, so the child starts from the file alone.
    TRegistryStore store(path);
    WriteHostile(store);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit skips the test framework's teardown and atexit handlers in the child; the exit status
  // carries the mismatch count.
  if (child == 0) ::_exit(CheckHostile(path));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The text parses to what it was written from.
  const auto parsed = TRegistryTree::Parse(Slurp(path));
  ASSERT_TRUE(parsed);
  // Write followed by Parse gives a tree equal to the one parsed, so the two agree on these bytes.
  EXPECT_EQ(TRegistryTree::Parse(parsed->Write()), parsed);
  // The Shift-JIS character ending in '\' is one key, not a separator.
  TRegistryStore store(path);
  // The key is found under different letter case, and the 0x5C trail byte does not split it, so no
  // key ends at the lead byte alone.
  EXPECT_TRUE(store.KeyExists(R::CurrentUser, "software\\\x83\x5C\\TAIL"));
  EXPECT_FALSE(store.KeyExists(R::CurrentUser, "Software\\\x83"));
}

TEST(RegistryStore, RootsByNameInAnyCase) {
  EXPECT_EQ(RegistryRootByName("hkey_current_user"), R::CurrentUser);
  EXPECT_EQ(RegistryRootByName("HKEY_Classes_Root"), R::ClassesRoot);
  EXPECT_EQ(RegistryRootByName("HKEY_DYN_DATA"), R::DynData);
  // Anything that is not a root name, case aside, maps to LocalMachine, including an empty string
  // and a name with a trailing backslash.
  for (const char* other : {"", "HKCU", "HKEY_CURRENT_USER\\", "nothing"})
    EXPECT_EQ(RegistryRootByName(other), R::LocalMachine) << other;
  EXPECT_EQ(RegistryRootName(R::Users), "HKEY_USERS");
}

TEST(RegistryStore, NamesIgnoreTheCaseOfLettersButNotOfSecondBytes) {
  TTempFolder dir;
  TRegistryStore store(dir / "registry.txt");
  ASSERT_TRUE(store.CreateKey(R::CurrentUser, "Software\\Maker\\Game"));
  EXPECT_TRUE(store.KeyExists(R::CurrentUser, "SOFTWARE\\maker\\game"));
  EXPECT_FALSE(store.KeyExists(R::LocalMachine, "Software\\Maker\\Game"));
  // Both calls name the same value, so the second overwrites it while the name keeps its first
  // spelling, Count, now holding 2.
  ASSERT_TRUE(store.SetValue(R::CurrentUser, "software\\MAKER\\game", "Count", Int(1)));
  ASSERT_TRUE(store.SetValue(R::CurrentUser, "Software\\Maker\\Game", "COUNT", Int(2)));
  EXPECT_EQ(store.ValueNames(R::CurrentUser, "Software\\Maker\\Game"), std::vector<std::string>{"Count"});
  EXPECT_EQ(store.Value(R::CurrentUser, "Software\\Maker\\Game", "count")->Int, 2);
  // 0x83 0x41 and 0x83 0x61 are two characters.
  ASSERT_TRUE(store.CreateKey(R::CurrentUser, "Software\\\x83\x41"));
  EXPECT_FALSE(store.KeyExists(R::CurrentUser, "Software\\\x83\x61"));
  // Subkeys come back in creation order with their stored spelling; a missing key gives nullopt
  // rather than an empty list.
  EXPECT_EQ(store.SubKeys(R::CurrentUser, "Software"), (std::vector<std::string>{"Maker", "\x83\x41"}));
  EXPECT_EQ(store.SubKeys(R::CurrentUser, "Nowhere"), std::nullopt);
}

TEST(RegistryStore, ChangesOfAMissingKeyOrNameChangeNothing) {
  TTempFolder dir;
  const std::string path = dir / "registry.txt";
  TRegistryStore store(path);
  EXPECT_FALSE(store.SetValue(R::CurrentUser, "Missing", "a", Int(1)));
  EXPECT_FALSE(store.DeleteValue(R::CurrentUser, "Missing", "a"));
  EXPECT_FALSE(store.DeleteKey(R::CurrentUser, "Missing"));
  // Failed changes never create the file.
  EXPECT_FALSE(fs::exists(path));

  ASSERT_TRUE(store.CreateKey(R::CurrentUser, "A\\B\\C"));
  ASSERT_TRUE(store.SetValue(R::CurrentUser, "A\\B\\C", "v", Text("x")));
  // An empty path names the root itself, which can hold values.
  ASSERT_TRUE(store.SetValue(R::CurrentUser, "", "at the root", Int(7)));
  const std::string before = Slurp(path);
  EXPECT_FALSE(store.DeleteValue(R::CurrentUser, "A\\B\\C", "w"));
  EXPECT_FALSE(store.DeleteKey(R::CurrentUser, "A\\B")) << "a key with sub-keys stays";
  EXPECT_FALSE(store.DeleteKey(R::CurrentUser, "")) << "a root stays";
  // The refused deletes leave the file unchanged byte for byte.
  EXPECT_EQ(Slurp(path), before);

  EXPECT_TRUE(store.DeleteValue(R::CurrentUser, "A\\B\\C", "V"));
  EXPECT_TRUE(store.DeleteKey(R::CurrentUser, "a\\b\\c"));
  EXPECT_TRUE(store.KeyExists(R::CurrentUser, "A\\B"));
  EXPECT_FALSE(store.KeyExists(R::CurrentUser, "A\\B\\C"));
  // A new store on the same file finds the root value, with the name compared without case.
  EXPECT_EQ(TRegistryStore(path).Value(R::CurrentUser, "", "At The Root")->Int, 7);
  // Deeper than Windows allows.
  std::string deep;
  // 513 levels of "k", each followed by a backslash; CreateKey refuses the whole path.
  for (int i = 0; i < 513; ++i) deep += "k\\";
  EXPECT_FALSE(store.CreateKey(R::CurrentUser, deep));
}

TEST(RegistryStore, AnotherWritersChangesAreSeenAndKept) {
  TTempFolder dir;
  const std::string path = dir / "registry.txt";
  TRegistryStore first(path), second(path);
  ASSERT_TRUE(first.CreateKey(R::CurrentUser, "Game"));
  ASSERT_TRUE(second.SetValue(R::CurrentUser, "Game", "by second", Int(2)));
  EXPECT_EQ(first.Value(R::CurrentUser, "Game", "by second")->Int, 2);
  // first's next change starts from the file, not from what it remembers.
  ASSERT_TRUE(second.SetValue(R::CurrentUser, "Game", "again", Int(3)));
  // If first saved from what it remembered, "again" would be lost; value names keep the order they
  // were added in.
  ASSERT_TRUE(first.SetValue(R::CurrentUser, "Game", "by first", Int(1)));
  EXPECT_EQ(second.ValueNames(R::CurrentUser, "Game"), (std::vector<std::string>{"by second", "again", "by first"}));
}

TEST(RegistryStore, TwoProcessesWritingAtOnceKeepBothValues) {
  TTempFolder dir;
  const std::string path = dir / "registry.txt";
  ASSERT_TRUE(TRegistryStore(path).CreateKey(R::CurrentUser, "Shared"));
  constexpr int kEach = 100;
  int ready[2];
  // Each child blocks in read until both write ends are closed; read then returns 0 at end of
  // file, so the two children start together. A byte actually read means something went wrong, and
  // the child exits with 2.
  ASSERT_EQ(::pipe(ready), 0);
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      char go;
      ::close(ready[1]);
      if (::read(ready[0], &go, 1) != 0) ::_exit(2);  // both start when the pipe closes
      TRegistryStore store(path);
      // Child c writes 100 distinct names, c0-0 to c0-99 or c1-0 to c1-99, and exits with 1 on the
      // first failed SetValue.
      for (int i = 0; i < kEach; ++i)
        if (!store.SetValue(R::CurrentUser, "Shared", "c" + std::to_string(c) + "-" + std::to_string(i), Int(i)))
          ::_exit(1);
      ::_exit(0);
    }
  }
  ::close(ready[0]);
  ::close(ready[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  TRegistryStore store(path);
  const auto names = store.ValueNames(R::CurrentUser, "Shared");
  ASSERT_TRUE(names);
  // 2 * 100 = 200 names, so no write from either child was lost.
  EXPECT_EQ(names->size(), 2u * kEach);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kEach; ++i)
      EXPECT_TRUE(store.Value(R::CurrentUser, "Shared", "c" + std::to_string(c) + "-" + std::to_string(i)));
}

// Two interpreter threads may share the engine's store, and a second store
// on the same file may live in the same process.
TEST(RegistryStore, ThreadsWritingAtOnceKeepEveryValue) {
  TTempFolder dir;
  const std::string path = dir / "registry.txt";
  // shared is used by two threads at once, and other is a second store on the same file in this
  // process.
  TRegistryStore shared(path), other(path);
  ASSERT_TRUE(shared.CreateKey(R::CurrentUser, "Threads"));
  constexpr int kEach = 40;
  auto writer = [&](TRegistryStore& store, const std::string& prefix) {
    for (int i = 0; i < kEach; ++i) {
      store.SetValue(R::CurrentUser, "Threads", prefix + std::to_string(i), Int(i));
      // The read between writes interleaves loads with the other threads' saves.
      store.Value(R::CurrentUser, "Threads", prefix + "0");
    }
  };
  std::thread a(writer, std::ref(shared), "a"), b(writer, std::ref(shared), "b"), c(writer, std::ref(other), "c");
  a.join();
  b.join();
  c.join();
  // 3 * 40 = 120 values.
  EXPECT_EQ(TRegistryStore(path).ValueNames(R::CurrentUser, "Threads")->size(), 3u * kEach);
}

TEST(RegistryStore, ADamagedStoreIsKeptAsBadBeforeTheNextWrite) {
  TTempFolder dir;
  // A value line before any key header does not parse, so the store sees no keys.
  const std::string path = dir.WriteFile("registry.txt", "name=s:value before any key\n");
  TRegistryStore store(path);
  EXPECT_FALSE(store.KeyExists(R::CurrentUser, "Anything"));
  EXPECT_FALSE(fs::exists(path + ".bad")) << "reading keeps the file as it is";
  ASSERT_TRUE(store.CreateKey(R::CurrentUser, "Fresh"));
  // The first write moves the unreadable file aside to .bad with its bytes unchanged, then writes
  // a new store.
  EXPECT_EQ(Slurp(path + ".bad"), "name=s:value before any key\n");
  EXPECT_TRUE(TRegistryStore(path).KeyExists(R::CurrentUser, "Fresh"));

  // One too large to read is kept aside whole.
  const size_t large = static_cast<size_t>(TRegistryStore::kMaxFileSize) + 1;
  // A single comment line of exactly large bytes: ';', large - 2 'x's and the newline.
  dir.WriteFile("registry.txt", ";" + std::string(large - 2, 'x') + "\n");
  TRegistryStore again(path);
  EXPECT_FALSE(again.KeyExists(R::CurrentUser, "Fresh"));
  ASSERT_TRUE(again.CreateKey(R::CurrentUser, "After"));
  EXPECT_EQ(fs::file_size(path + ".bad"), large);
  // The new file holds only the After key, well under 100 bytes, while the old one sits whole in
  // .bad.
  EXPECT_LT(fs::file_size(path), 100u);
}

TEST(RegistryStore, PlantedLinksAndFifosAreReplacedNeverFollowed) {
  TTempFolder dir;
  const std::string outside = dir.WriteFile("outside.txt", "[HKEY_CURRENT_USER\\Planted]\n");
  const std::string path = dir / "store/registry.txt";
  fs::create_directories(dir / "store");
  // Both the store file and its lock file are symlinks to a file outside the store folder.
  fs::create_symlink(outside, path);
  fs::create_symlink(outside, path + ".lock");
  TRegistryStore store(path);
  EXPECT_FALSE(store.KeyExists(R::CurrentUser, "Planted"));
  ASSERT_TRUE(store.CreateKey(R::CurrentUser, "Mine"));
  // The link target keeps its contents, and both names are now regular files.
  EXPECT_EQ(Slurp(outside), "[HKEY_CURRENT_USER\\Planted]\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path + ".lock")));

  fs::remove(path);
  fs::remove(path + ".lock");
  // Opening a FIFO for reading can block until a writer appears, so the store must treat both as
  // unusable and replace them.
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((path + ".lock").c_str(), 0644), 0);
  TRegistryStore fresh(path);
  EXPECT_FALSE(fresh.KeyExists(R::CurrentUser, "Mine"));
  ASSERT_TRUE(fresh.CreateKey(R::CurrentUser, "After the FIFO"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
  EXPECT_TRUE(TRegistryStore(path).KeyExists(R::CurrentUser, "After the FIFO"));
}

TEST(RegistryTree, ParsesOnlyWhatItWrites) {
  const struct {
    const char* Text;
    bool Parses;
  } kCases[] = {
      {"", true},
      {"; comment\r\n\r\n[HKEY_USERS\\A]\r\nv=i:-5\r\nw=s:\r\n", true},
      {"[hkey_users\\A]\n=s:default\n", true},
      {"v=i:1\n", false},  // a value before any key
      {"[HKEY_NOWHERE\\A]\n", false},
      {"[HKEY_USERS\\\\A]\n", false},  // an empty component
      {"[HKEY_USERS\\A\n", false},
      {"[HKEY_USERS\\A]\nv=s:%4\n", false},
      {"[HKEY_USERS\\A]\nv=s:%G0\n", false},
      {"[HKEY_USERS\\A]\nv=i:2147483648\n", false},
      {"[HKEY_USERS\\A]\nv=i:+1\n", false},
      {"[HKEY_USERS\\A]\nv=i:\n", false},
      {"[HKEY_USERS\\A]\nv=x:1\n", false},
      {"[HKEY_USERS\\A]\nno equals sign\n", false},
  };
  // Every text that parses must come through Write and a second Parse unchanged.
  for (const auto& c : kCases) {
    const auto tree = TRegistryTree::Parse(c.Text);
    EXPECT_EQ(tree.has_value(), c.Parses) << c.Text;
    if (tree) {
      EXPECT_EQ(TRegistryTree::Parse(tree->Write()), tree) << c.Text;
    }
  }
  const auto tree = TRegistryTree::Parse("[HKEY_USERS\\A]\nv=i:-5\n");
  ASSERT_TRUE(tree);
  // Find takes the key path in any case, and Value the value name in any case.
  EXPECT_EQ(tree->Find(R::Users, "a")->Value("V")->Int, -5);
}

// A store holds a bounded number of keys, made or read.
TEST(RegistryTree, KeysAreBounded) {
  std::string text;
  // Exactly kMaxRegistryKeys keys, k0 up to one below the limit.
  for (size_t i = 0; i < kMaxRegistryKeys; ++i) text += "[HKEY_USERS\\k" + std::to_string(i) + "]\n";
  auto tree = TRegistryTree::Parse(text);
  ASSERT_TRUE(tree);
  // At the limit a new key is refused with nullptr, but Create on an existing key still returns
  // that key.
  EXPECT_EQ(tree->Create(R::Users, "one more"), nullptr);
  EXPECT_NE(tree->Create(R::Users, "k7"), nullptr);
  ASSERT_TRUE(tree->DeleteKey(R::Users, "k7"));
  // Deleting one key frees a slot for the new one.
  EXPECT_NE(tree->Create(R::Users, "one more"), nullptr);
  // Text with one key past the limit fails to parse as a whole.
  EXPECT_FALSE(TRegistryTree::Parse(text + "[HKEY_USERS\\x]\n"));
}

}  // namespace
}  // namespace vnrun
