// The notification-area icon of vnrun in a real window: on a private
// session bus a stub panel (a StatusNotifierWatcher) records the icon and
// clicks it, and on a private Xvfb a stub window manager keeps the states a
// real one keeps (minimised, off the task bar, activated).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/pack_builder.h"
#include "support/session_bus.h"
#include "support/x_windows.h"
#include "support/xvfb.h"

#if defined(VNRUN_HAVE_X11) && defined(VNRUN_HAVE_SDBUS)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstdlib>

using vnrun::test::TTempFolder;

using vnrun::test::BuiltVnrun;

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kNotShown = "the notification-area icon is not shown";

// The panel's side: owns org.kde.StatusNotifierWatcher, records the items
// that register and the item names that lose their owner, and calls the
// items. Served from the test's thread by Pump.
class TWatcherStub {
 public:
  explicit TWatcherStub(const std::string& address) {
    if (sd_bus_new(&bus_) < 0) return;
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    if (sd_bus_start(bus_) < 0 ||
        sd_bus_add_object_vtable(bus_, &object_, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", kVtable,
                                 this) < 0 ||
        sd_bus_add_match(bus_, &match_,
                         "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                         "member='NameOwnerChanged'",
                         OnOwner, this) < 0 ||
        sd_bus_request_name(bus_, "org.kde.StatusNotifierWatcher", 0) < 0)
      return;
    ok_ = true;
  }
  ~TWatcherStub() {
    sd_bus_slot_unref(match_);
    sd_bus_slot_unref(object_);
    sd_bus_flush_close_unref(bus_);
  }
  TWatcherStub(const TWatcherStub&) = delete;
  TWatcherStub& operator=(const TWatcherStub&) = delete;

  bool Ok() const { return ok_; }
  void Pump() {
    while (sd_bus_process(bus_, nullptr) > 0) {
    }
  }
  bool Activate(const std::string& item) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r = sd_bus_call_method(bus_, item.c_str(), "/StatusNotifierItem", kItemInterface, "Activate", &error,
                                     nullptr, "ii", 10, 10);
    sd_bus_error_free(&error);
    return r >= 0;
  }
  // The menu's item 1 as the panel draws it, and a click on it.
  std::string MenuLabel(const std::string& item) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* label = nullptr;
    std::string text = "(none)";
    if (sd_bus_call_method(bus_, item.c_str(), MenuPath(item).c_str(), kMenuInterface, "GetProperty", &error, &reply,
                           "is", 1, "label") >= 0 &&
        sd_bus_message_read(reply, "v", "s", &label) >= 0 && label)
      text = label;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return text;
  }
  bool ChooseMenuItem(const std::string& item) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r = sd_bus_call_method(bus_, item.c_str(), MenuPath(item).c_str(), kMenuInterface, "Event", &error,
                                     nullptr, "isvu", 1, "clicked", "i", 0, 0u);
    sd_bus_error_free(&error);
    return r >= 0;
  }
  std::string MenuPath(const std::string& item) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* path = nullptr;
    std::string text = "(none)";
    if (sd_bus_get_property(bus_, item.c_str(), "/StatusNotifierItem", kItemInterface, "Menu", &error, &reply, "o") >=
            0 &&
        sd_bus_message_read(reply, "o", &path) >= 0 && path)
      text = path;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return text;
  }
  // The first picture of IconPixmap: "WxH:" and its bytes in hex.
  std::string IconPixmap(const std::string& item) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::string text = "(none)";
    int32_t w = 0, h = 0;
    const void* bytes = nullptr;
    size_t size = 0;
    if (sd_bus_get_property(bus_, item.c_str(), "/StatusNotifierItem", kItemInterface, "IconPixmap", &error, &reply,
                            "a(iiay)") >= 0 &&
        sd_bus_message_enter_container(reply, 'a', "(iiay)") > 0 &&
        sd_bus_message_enter_container(reply, 'r', "iiay") > 0 && sd_bus_message_read(reply, "ii", &w, &h) >= 0 &&
        sd_bus_message_read_array(reply, 'y', &bytes, &size) >= 0) {
      text = std::to_string(w) + "x" + std::to_string(h) + ":";
      for (size_t i = 0; i < size; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<const unsigned char*>(bytes)[i]);
        text += hex;
      }
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return text;
  }
  std::string Property(const std::string& item, const char* name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char* value = nullptr;
    const int r =
        sd_bus_get_property_string(bus_, item.c_str(), "/StatusNotifierItem", kItemInterface, name, &error, &value);
    sd_bus_error_free(&error);
    std::string text = r >= 0 && value ? value : "(none)";
    std::free(value);
    return text;
  }

  std::vector<std::string> Registered;
  std::vector<std::string> Gone;

 private:
  static int OnRegister(sd_bus_message* m, void* self, sd_bus_error*) {
    const char* service = nullptr;
    if (int r = sd_bus_message_read(m, "s", &service); r < 0) return r;
    static_cast<TWatcherStub*>(self)->Registered.push_back(service);
    return sd_bus_reply_method_return(m, "");
  }
  static int OnHostRegistered(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                              sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 1);
  }
  static int OnOwner(sd_bus_message* m, void* self, sd_bus_error*) {
    const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) >= 0 && newOwner && !*newOwner)
      static_cast<TWatcherStub*>(self)->Gone.push_back(name);
    return 0;
  }
  static const sd_bus_vtable kVtable[];

  sd_bus* bus_ = nullptr;
  sd_bus_slot* object_ = nullptr;
  sd_bus_slot* match_ = nullptr;
  bool ok_ = false;
};

const sd_bus_vtable TWatcherStub::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", OnRegister, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", OnHostRegistered, 0, 0),
    SD_BUS_VTABLE_END,
};

// The window manager's side, as much of it as the icon needs: it takes the
// _NET_WM_STATE requests a managed window sends to the root window, and an
// activation brings a minimised window back.
class TWindowManagerStub {
 public:
  explicit TWindowManagerStub(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (!d_) return;
    XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
    state_ = XInternAtom(d_, "_NET_WM_STATE", False);
    hidden_ = XInternAtom(d_, "_NET_WM_STATE_HIDDEN", False);
    skip_ = XInternAtom(d_, "_NET_WM_STATE_SKIP_TASKBAR", False);
    active_ = XInternAtom(d_, "_NET_ACTIVE_WINDOW", False);
  }
  ~TWindowManagerStub() {
    if (d_) XCloseDisplay(d_);
  }
  TWindowManagerStub(const TWindowManagerStub&) = delete;
  TWindowManagerStub& operator=(const TWindowManagerStub&) = delete;

  bool Open() const { return d_ != nullptr; }
  // The viewable top-level window of that title; 0 when none came.
  Window Find(const std::string& title, int seconds = 30) {
    return vnrun::test::FindViewableWindow(d_, title, seconds);
  }
  // From now on the window counts as one the manager looks after.
  void Manage(Window w) {
    const long normal[2] = {1, 0};
    const Atom wmState = XInternAtom(d_, "WM_STATE", False);
    XChangeProperty(d_, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(normal), 2);
    XFlush(d_);
  }
  void Minimise(Window w) { Change(w, hidden_, true); }
  bool Minimised(Window w) { return Has(w, hidden_); }
  bool OffTheTaskbar(Window w) { return Has(w, skip_); }
  void Close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    XSendEvent(d_, w, False, NoEventMask, &e);
    XFlush(d_);
  }
  // Serves the requests that came to the root window.
  void Pump() {
    while (XPending(d_)) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type != ClientMessage) continue;
      const XClientMessageEvent& m = e.xclient;
      if (m.message_type == active_) {
        Change(m.window, hidden_, false);
        ++Activations;
      } else if (m.message_type == state_) {
        for (int i : {1, 2})
          if (m.data.l[i] != 0) {
            const Atom atom = static_cast<Atom>(m.data.l[i]);
            Change(m.window, atom, m.data.l[0] == 2 ? !Has(m.window, atom) : m.data.l[0] == 1);
          }
      }
    }
  }

  int Activations = 0;

 private:
  std::vector<Atom> State(Window w) {
    std::vector<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, w, state_, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data && format == 32)
      atoms.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    if (data) XFree(data);
    return atoms;
  }
  bool Has(Window w, Atom atom) {
    const std::vector<Atom> atoms = State(w);
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
  }
  void Change(Window w, Atom atom, bool on) {
    std::vector<Atom> atoms = State(w);
    atoms.erase(std::remove(atoms.begin(), atoms.end(), atom), atoms.end());
    if (on) atoms.push_back(atom);
    XChangeProperty(d_, w, state_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
    XFlush(d_);
  }

  Display* d_;
  Atom state_ = None, hidden_ = None, skip_ = None, active_ = None;
};

// A 1 x 1 icon of one 32-bit bitmap entry: blue 0x10, green 0x20, red
// 0x30, opaque.
std::string TinyIcon() {
  std::string dib("\x28\0\0\0\x01\0\0\0\x02\0\0\0\x01\0\x20\0", 16);
  dib += std::string(24, '\0');
  dib += std::string("\x10\x20\x30\xff", 4);  // the pixel
  dib += std::string(4, '\0');                // the mask row
  std::string ico("\0\0\x01\0\x01\0\x01\x01\0\0\x01\0\x20\0", 14);
  ico += static_cast<char>(dib.size());
  ico += std::string("\0\0\0\x16\0\0\0", 7);
  return ico + dib;
}

// A game that waits, in a tray mode of its config.txt; its restore label
// turns the icon off.
void TrayGame(const TTempFolder& game, int mode) {
  vnrun::test::BuildPack(game / "GameData", "data0.pack",
                         {{"StartUp.s", "@@reset\r\n@@top\r\n\\wait,100000\r\n"},
                          {"SysStartUp.s", "@@restored\r\n\\scp,cfg\r\n\\ttm,0\r\n\\thrd,0\r\n"},
                          {"System\\etc\\Game.dat",
                           "GameTitle=tray window\r\nScreenWidth=320\r\nScreenHeight=240\r\n"
                           "FormMinimizeDisableEventLabel=@@restored\r\n"},
                          {"System\\etc\\icon.ico", TinyIcon()}});
  game.WriteFile("GameData/System/config.txt", "TaskTrayMode=" + std::to_string(mode) + "\r\n");
}

// A game that opens its settings dialog at once and leaves it open; its
// restore label turns the icon off.
void TrayGameInDialog(const TTempFolder& game) {
  vnrun::test::BuildPack(game / "GameData", "data0.pack",
                         {{"StartUp.s", "@@reset\r\n@@top\r\n\\scp,sys\r\n\\c\r\n\\wait,100000\r\n"},
                          {"SysStartUp.s", "@@restored\r\n\\scp,cfg\r\n\\ttm,0\r\n\\thrd,0\r\n"},
                          {"System\\etc\\Game.dat",
                           "GameTitle=tray window\r\nScreenWidth=320\r\nScreenHeight=240\r\n"
                           "FormMinimizeDisableEventLabel=@@restored\r\n"}});
  game.WriteFile("GameData/System/config.txt", "TaskTrayMode=2\r\n");
}

class TrayWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xvfb_.Display.empty()) GTEST_SKIP() << "no Xvfb";
    if (bus_.Address.empty()) GTEST_SKIP() << "no dbus-daemon";
    wm_ = std::make_unique<TWindowManagerStub>(xvfb_.Display);
    ASSERT_TRUE(wm_->Open());
    env_ = {"DISPLAY=" + xvfb_.Display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
            "DBUS_SESSION_BUS_ADDRESS=" + bus_.Address};
  }
  void PlayMinimisedAndRestored(bool byMenu);
  // Serves the stubs until the condition holds or the time is up.
  bool PumpUntil(const std::function<bool()>& done, TWatcherStub* watcher = nullptr, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (watcher) watcher->Pump();
      wm_->Pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  vnrun::test::TXvfb xvfb_;
  vnrun::test::TSessionBus bus_;
  vnrun::test::TIgnoreSystemLibraryLeaks ignore_;
  std::unique_ptr<TWindowManagerStub> wm_;
  std::vector<std::string> env_;
  TTempFolder tmp_, game_;
};

TEST_F(TrayWindow, TheIconOrItsMenuRestoresTheMinimisedWindowAndModeZeroTakesItAway) {
  for (bool byMenu : {false, true}) {
    SCOPED_TRACE(byMenu ? "the menu's item" : "a click on the icon");
    PlayMinimisedAndRestored(byMenu);
  }
}

void TrayWindow::PlayMinimisedAndRestored(bool byMenu) {
  TWatcherStub watcher(bus_.Address);
  ASSERT_TRUE(watcher.Ok());
  TTempFolder tmp, game;
  TrayGame(game, 2);
  vnrun::test::TChildProcess p(BuiltVnrun(), {game.Path()}, env_, tmp.Path());
  const Window w = wm_->Find("tray window");
  ASSERT_NE(w, 0u) << p.Error();
  wm_->Manage(w);
  wm_->Pump();
  const int activations = wm_->Activations;

  // Mode 2: the icon is up while the window shows, with the title as tip.
  ASSERT_TRUE(PumpUntil([&] { return !watcher.Registered.empty(); }, &watcher)) << p.Error();
  const std::string item = watcher.Registered[0];
  EXPECT_EQ(item.rfind("org.kde.StatusNotifierItem-", 0), 0u) << item;
  EXPECT_EQ(watcher.Property(item, "Title"), "tray window");
  EXPECT_EQ(watcher.Property(item, "Status"), "Active");
  // The game's icon, ARGB in network byte order.
  EXPECT_EQ(watcher.IconPixmap(item), "1x1:ff302010");
  EXPECT_FALSE(wm_->OffTheTaskbar(w));

  // Minimised, the window leaves the task bar within a poll.
  wm_->Minimise(w);
  ASSERT_TRUE(PumpUntil([&] { return wm_->OffTheTaskbar(w); }, &watcher)) << p.Error();
  EXPECT_TRUE(watcher.Gone.empty());

  // A click on the icon, or the "Show" item of the menu the panel draws,
  // brings it back onto the screen and the task bar.
  if (byMenu) {
    EXPECT_EQ(watcher.MenuPath(item), "/MenuBar");
    EXPECT_EQ(watcher.MenuLabel(item), "表示");
    ASSERT_TRUE(watcher.ChooseMenuItem(item)) << p.Error();
  } else {
    ASSERT_TRUE(watcher.Activate(item)) << p.Error();
  }
  ASSERT_TRUE(PumpUntil([&] { return !wm_->Minimised(w) && !wm_->OffTheTaskbar(w); }, &watcher)) << p.Error();
  EXPECT_GT(wm_->Activations, activations);

  // The game's restore label sets mode 0: the item leaves the bus.
  ASSERT_TRUE(PumpUntil([&] { return std::count(watcher.Gone.begin(), watcher.Gone.end(), item) > 0; }, &watcher))
      << p.Error();
  wm_->Close(w);
  EXPECT_EQ(p.Wait(30), 0) << p.Error();
  EXPECT_EQ(p.Error().find(kNotShown), std::string::npos) << p.Error();
}

// The settings dialog holds the frame loop: the icon and the minimise poll
// are served from the dialog's own loop. The restore label waits for the
// dialog to close.
TEST_F(TrayWindow, WhileTheSettingsDialogIsOpenTheIconRestoresTheMinimisedWindow) {
  TWatcherStub watcher(bus_.Address);
  ASSERT_TRUE(watcher.Ok());
  TrayGameInDialog(game_);
  std::vector<std::string> env = env_;
  env.push_back("VNRUN_DIALOG_TRACE=1");
  vnrun::test::TChildProcess p(BuiltVnrun(), {game_.Path()}, env, tmp_.Path());
  const Window w = wm_->Find("tray window");
  ASSERT_NE(w, 0u) << p.Error();
  wm_->Manage(w);
  wm_->Pump();
  const int activations = wm_->Activations;
  ASSERT_TRUE(PumpUntil([&] { return !watcher.Registered.empty(); }, &watcher)) << p.Error();
  const std::string item = watcher.Registered[0];
  ASSERT_TRUE(p.WaitForError("form: コンフィグ設定")) << p.Error();

  wm_->Minimise(w);
  ASSERT_TRUE(PumpUntil([&] { return wm_->OffTheTaskbar(w); }, &watcher)) << p.Error();
  // The panel's call waits for the answer, which only the dialog's loop can
  // give now.
  ASSERT_TRUE(watcher.Activate(item)) << p.Error();
  ASSERT_TRUE(PumpUntil([&] { return !wm_->Minimised(w) && !wm_->OffTheTaskbar(w); }, &watcher)) << p.Error();
  EXPECT_GT(wm_->Activations, activations);
  EXPECT_EQ(p.Error().find("form closes:"), std::string::npos) << p.Error();
  EXPECT_TRUE(watcher.Gone.empty());

  // The close button ends the dialog; the label then runs and sets mode 0.
  wm_->Close(w);
  ASSERT_TRUE(p.WaitForError("form closes: コンフィグ設定")) << p.Error();
  ASSERT_TRUE(PumpUntil([&] { return std::count(watcher.Gone.begin(), watcher.Gone.end(), item) > 0; }, &watcher))
      << p.Error();
  wm_->Close(w);
  EXPECT_EQ(p.Wait(30), 0) << p.Error();
}

TEST_F(TrayWindow, WithoutABusOrAPanelTheGamePlaysOnAndTheTaskbarButtonStillGoes) {
  // Without a panel at first, then with one.
  TrayGame(game_, 2);
  const struct {
    const char* Name;
    std::string Address;
    const char* Says;
  } rows[] = {
      {"no bus", "unix:path=" + tmp_.Path() + "/no-bus", "no session bus"},
      {"no watcher", bus_.Address, "no StatusNotifierWatcher"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> env = env_;
    env.back() = "DBUS_SESSION_BUS_ADDRESS=" + row.Address;
    TTempFolder tmp;
    vnrun::test::TChildProcess p(BuiltVnrun(), {game_.Path()}, env, tmp.Path());
    const Window w = wm_->Find("tray window");
    ASSERT_NE(w, 0u) << row.Name << p.Error();
    ASSERT_TRUE(p.WaitForError(kNotShown)) << row.Name << p.Error();
    // Unmanaged, the window's own state list carries the change.
    // The activation the window asked for when it was shown comes first.
    wm_->Pump();
    wm_->Minimise(w);
    EXPECT_TRUE(PumpUntil([&] { return wm_->OffTheTaskbar(w); })) << row.Name << p.Error();
    if (row.Address == bus_.Address) {
      // A panel that comes up later gets the icon (its mode is still 2).
      TWatcherStub watcher(bus_.Address);
      ASSERT_TRUE(watcher.Ok());
      EXPECT_TRUE(PumpUntil([&] { return !watcher.Registered.empty(); }, &watcher)) << p.Error();
    }
    wm_->Close(w);
    EXPECT_EQ(p.Wait(30), 0) << row.Name << p.Error();
    const std::string err = p.Error();
    EXPECT_NE(err.find(row.Says), std::string::npos) << row.Name << err;
    // Said once, however often the mode asks for the icon.
    EXPECT_EQ(err.find(kNotShown), err.rfind(kNotShown)) << row.Name << err;
    EXPECT_EQ(err.find("ERROR"), std::string::npos) << row.Name << err;
  }
}

}  // namespace

#else
TEST(TrayWindow, NeedsX11AndSdBus) { GTEST_SKIP() << "built without the X11 or sd-bus client library"; }
#endif
