// The clipboard backends: CP932 on the engine's side and Unicode on the
// desktop's, both ways. The SDL one is tried against another X client (a
// child process with a clipboard of its own) under a private Xvfb server.
#include <SDL.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/clipboard.h"
#include "platform/sdl/sdl_clipboard.h"
#include "support/xvfb.h"

// The leak checker's suppressions of this executable: sdl_window_test.cpp.

using namespace vnrun;
using vnrun::test::TIgnoreSystemLibraryLeaks;
using vnrun::test::TXvfb;

namespace {

// "表示ソフト\コピー" in CP932: the second byte of 表 and of ソ is 0x5C, as
// is the backslash between the words.
const std::string kSJIS = "\x95\x5C\x8E\xA6\x83\x5C\x83\x74\x83\x67\x5C\x83\x52\x83\x73\x81\x5B";
const char* const kUTF8 = "表示ソフト\\コピー";
// What the engine hands back: "ソ表" in CP932.
const std::string kReplySJIS = "\x83\x5C\x95\x5C";
const char* const kReplyUTF8 = "ソ表";

// The X server has taken a selection change once a round trip to it is
// made: asking for the clipboard's owner is one.
void Settle() {
  SDL_PumpEvents();
  (void)SDL_HasClipboardText();
}

TEST(Clipboard, ConvertsWithCP932BothWays) {
  TMemoryClipboard clipboard;
  EXPECT_FALSE(clipboard.HasText());
  EXPECT_EQ(clipboard.Text(), "");
  ASSERT_TRUE(clipboard.SetText(kSJIS));
  EXPECT_EQ(clipboard.UTF8(), kUTF8) << "the trail byte 0x5C stays part of its character";
  EXPECT_EQ(clipboard.Text(), kSJIS);
  // What CP932 lacks is dropped on the way in; bytes that are no Shift-JIS
  // character are dropped on the way out.
  clipboard.SetUTF8("a🎉b");
  EXPECT_EQ(clipboard.Text(), "ab");
  ASSERT_TRUE(clipboard.SetText(std::string("x\xA0y\x81", 4)));
  EXPECT_EQ(clipboard.UTF8(), "xy");
}

// Lines over a pipe: one byte of command, or a text with its length.
void Send(int fd, const std::string& text) {
  const uint32_t n = static_cast<uint32_t>(text.size());
  ASSERT_EQ(write(fd, &n, 4), 4);
  ASSERT_EQ(write(fd, text.data(), n), static_cast<ssize_t>(n));
}

// Waits for a message while SDL serves the clipboard's requests of other
// clients; empty after 10 s.
std::string Receive(int fd) {
  for (int i = 0; i < 1000; ++i) {
    SDL_PumpEvents();
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) != 1) continue;
    uint32_t n = 0;
    if (read(fd, &n, 4) != 4) return {};
    std::string text(n, '\0');
    size_t got = 0;
    while (got < n) {
      const ssize_t r = read(fd, text.data() + got, n - got);
      if (r <= 0) return {};
      got += static_cast<size_t>(r);
    }
    return text;
  }
  return {};
}

// The other client: puts its text on the clipboard, then reads what the
// engine put there when asked, serving its own selection meanwhile.
[[noreturn]] void OtherClient(int in, int out) {
  int status = 1;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_SetClipboardText(kUTF8) == 0) {
    Settle();
    Send(out, "set");
    if (Receive(in) == "read") {
      char* text = SDL_GetClipboardText();
      Send(out, text ? text : "");
      SDL_free(text);
      if (Receive(in) == "quit") status = 0;
    }
  }
  _exit(status);
}

TEST(SDLClipboard, RoundTripsWithAnotherClient) {
  TIgnoreSystemLibraryLeaks ignore;
  TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) OtherClient(toChild[0], toParent[1]);
  {
    TSDLClipboard clipboard;
    ASSERT_EQ(Receive(toParent[0]), "set");
    // From the other client to the engine.
    EXPECT_TRUE(clipboard.HasText());
    EXPECT_EQ(clipboard.Text(), kSJIS);
    // From the engine to the other client.
    ASSERT_TRUE(clipboard.SetText(kReplySJIS));
    Settle();
    Send(toChild[1], "read");
    EXPECT_EQ(Receive(toParent[0]), kReplyUTF8);
    Send(toChild[1], "quit");
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
