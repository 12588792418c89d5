// The notification-area icon as a StatusNotifierItem: an object on the
// session bus under a well-known name of its own, made known to the
// panel's StatusNotifierWatcher. Taking the name away is what tells the
// watcher the icon is gone. Every bus call is asynchronous: the main
// thread never waits on the bus, and Dispatch serves it once a frame.
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/status_notifier_menu.h"
#include "platform/tray_icon.h"

namespace vnrun {

namespace {

// Register hands the watcher only the bus name, so hosts find the item's object at this path.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// Serves as the watcher's bus name and its interface name in Register, and as the name OpenBus's
// match listens for.
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// Without a menu of its own a host asks the item through ContextMenu.
constexpr const char* kNoMenu = "/NO_DBUSMENU";
// The bus is served a bounded number of messages a frame, so a flood of
// requests cannot stall the game.
constexpr int kMessagesPerDispatch = 64;
// Clicks beyond these between two frames are the same click again.
constexpr int kRequestsPerDispatch = 4;

// Show opens the bus and publishes; Publish adds the object and asks for a name; OnNameAcquired
// registers with the watcher, and OnWatcherOwner registers again whenever a watcher appears. Hide
// undoes the publishing but keeps the bus. Bus callbacks only record clicks; Dispatch, on the main
// thread, hands them to the TTrayIcon callbacks.
class TStatusNotifierIcon : public TTrayIcon {
 public:
  TStatusNotifierIcon() = default;
  ~TStatusNotifierIcon() override { CloseBus(); }
  TStatusNotifierIcon(const TStatusNotifierIcon&) = delete;
  TStatusNotifierIcon& operator=(const TStatusNotifierIcon&) = delete;

  bool Show(const std::string& tipUtf8, const TTrayPicture& picture) override;
  void Hide() override;
  bool Wanted() const override { return wanted_; }
  void Dispatch() override;

 private:
  bool OpenBus();
  void CloseBus();
  void Publish();
  void Withdraw();
  void Register();
  void Note(const std::string& why);
  void SetPicture(const TTrayPicture& picture);

  static int GetProperty(sd_bus* bus, const char* path, const char* interface, const char* property,
                         sd_bus_message* reply, void* self, sd_bus_error* error);
  static int OnActivateCall(sd_bus_message* m, void* self, sd_bus_error* error);
  static int OnContextMenuCall(sd_bus_message* m, void* self, sd_bus_error* error);
  static int OnIgnoredCall(sd_bus_message* m, void* self, sd_bus_error* error);
  static int OnNameAcquired(sd_bus_message* m, void* self, sd_bus_error* error);
  static int OnRegistered(sd_bus_message* m, void* self, sd_bus_error* error);
  static int OnWatcherOwner(sd_bus_message* m, void* self, sd_bus_error* error);
  int AppendPixmaps(sd_bus_message* reply, bool withPicture) const;

  // Every property is answered by GetProperty; SecondaryActivate and Scroll are answered and
  // otherwise ignored; the signals are the ones Show emits on a change.
  static const sd_bus_vtable kVtable[];

  sd_bus* bus_ = nullptr;
  sd_bus_slot* object_ = nullptr;
  TStatusNotifierMenu menuObject_;
  // Dropping one of these slots stops its callback from running, which is how Withdraw cancels
  // answers still on their way.
  sd_bus_slot* nameRequest_ = nullptr;
  sd_bus_slot* registration_ = nullptr;
  sd_bus_slot* watcherMatch_ = nullptr;
  // Built from the process id and serial_, so each Publish asks for a new name: the second publish
  // in process 4242 asks for org.kde.StatusNotifierItem-4242-2.
  std::string name_;
  int serial_ = 0;
  std::string tip_;
  int pictureW_ = 0, pictureH_ = 0;
  // SetPicture writes each pixel's top byte first, so alpha leads and the bytes do not depend on
  // the host's byte order.
  std::vector<uint8_t> pixmap_;  // ARGB32 in network byte order
  bool wanted_ = false;
  bool published_ = false;
  // nameRequested_ is set once a request went out, so Withdraw knows a release must follow; named_
  // only once the bus granted the name, and gates every registration.
  bool nameRequested_ = false;
  bool named_ = false;
  // Once set, OpenBus never tries again, so a missing bus costs one attempt and not one per Show.
  bool busFailed_ = false;
  bool noted_ = false;
  // Activate calls since the last Dispatch, held at kRequestsPerDispatch at most.
  int activations_ = 0;
  // The positions of ContextMenu calls since the last Dispatch, at most kRequestsPerDispatch of
  // them.
  std::vector<std::pair<int, int>> menus_;
};

const sd_bus_vtable TStatusNotifierIcon::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", GetProperty, 0, 0),
    SD_BUS_PROPERTY("Id", "s", GetProperty, 0, 0),
    SD_BUS_PROPERTY("Title", "s", GetProperty, 0, 0),
    SD_BUS_PROPERTY("Status", "s", GetProperty, 0, 0),
    SD_BUS_PROPERTY("WindowId", "u", GetProperty, 0, 0),
    SD_BUS_PROPERTY("IconName", "s", GetProperty, 0, 0),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", GetProperty, 0, 0),
    SD_BUS_PROPERTY("OverlayIconName", "s", GetProperty, 0, 0),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", GetProperty, 0, 0),
    SD_BUS_PROPERTY("AttentionIconName", "s", GetProperty, 0, 0),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", GetProperty, 0, 0),
    SD_BUS_PROPERTY("AttentionMovieName", "s", GetProperty, 0, 0),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", GetProperty, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", GetProperty, 0, 0),
    SD_BUS_PROPERTY("Menu", "o", GetProperty, 0, 0),
    SD_BUS_METHOD("Activate", "ii", "", OnActivateCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", OnIgnoredCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", OnContextMenuCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", OnIgnoredCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END,
};

// Only the first reason is printed in the object's life, so a bus failing every frame writes one
// line.
void TStatusNotifierIcon::Note(const std::string& why) {
  if (noted_) return;
  noted_ = true;
  std::fprintf(stderr, "vnrun: %s: the notification-area icon is not shown\n", why.c_str());
}

// Clearing first means a malformed picture leaves no pixmap, and IconName then names the generic
// icon. The size must match exactly: 16 by 16 needs 256 pixels. A pixel 0xFF102030 becomes the
// bytes FF 10 20 30.
void TStatusNotifierIcon::SetPicture(const TTrayPicture& picture) {
  pixmap_.clear();
  pictureW_ = pictureH_ = 0;
  if (picture.Width <= 0 || picture.Height <= 0 ||
      picture.Pixels.size() != static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height))
    return;
  pictureW_ = picture.Width;
  pictureH_ = picture.Height;
  pixmap_.reserve(picture.Pixels.size() * 4);
  for (uint32_t p : picture.Pixels) {
    pixmap_.push_back(static_cast<uint8_t>(p >> 24));
    pixmap_.push_back(static_cast<uint8_t>(p >> 16));
    pixmap_.push_back(static_cast<uint8_t>(p >> 8));
    pixmap_.push_back(static_cast<uint8_t>(p));
  }
}

// Uses the user's session bus. The watcher match is added without waiting for the bus's answer;
// its failure is not reported.
bool TStatusNotifierIcon::OpenBus() {
  if (bus_) return true;
  if (busFailed_) return false;
  sd_bus* bus = nullptr;
  if (int r = sd_bus_open_user(&bus); r < 0) {
    busFailed_ = true;
    Note(std::string("no session bus (") + std::strerror(-r) + ")");
    return false;
  }
  bus_ = bus;
  // A watcher that starts later (a panel coming up or restarting) learns
  // of the icon again.
  std::string match = std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',") +
                      "member='NameOwnerChanged',arg0='" + kWatcher + "'";
  sd_bus_add_match_async(bus_, &watcherMatch_, match.c_str(), OnWatcherOwner, nullptr, this);
  return true;
}

// Withdraw runs first so no slot holding this object as its user data outlives the connection;
// unref-ing the match stops OnWatcherOwner.
void TStatusNotifierIcon::CloseBus() {
  Withdraw();
  watcherMatch_ = sd_bus_slot_unref(watcherMatch_);
  // Closing the connection drops the name: the watcher sees the icon go.
  if (bus_) bus_ = sd_bus_close_unref(bus_);
}

// wanted_ is set before anything can fail, so Wanted stays true while the bus is missing. The
// first call publishes; later calls only emit the signals for what changed: NewTitle and
// NewToolTip for a new tip, NewIcon when the bytes of the picture differ from before.
bool TStatusNotifierIcon::Show(const std::string& tipUtf8, const TTrayPicture& picture) {
  wanted_ = true;
  const std::vector<uint8_t> before = pixmap_;
  const bool newTip = tipUtf8 != tip_;
  tip_ = tipUtf8;
  SetPicture(picture);
  if (!OpenBus()) return false;
  if (!published_) {
    Publish();
    return bus_ != nullptr;
  }
  if (newTip) {
    sd_bus_emit_signal(bus_, kItemPath, kItemInterface, "NewTitle", "");
    sd_bus_emit_signal(bus_, kItemPath, kItemInterface, "NewToolTip", "");
  }
  if (pixmap_ != before) sd_bus_emit_signal(bus_, kItemPath, kItemInterface, "NewIcon", "");
  return true;
}

// The bus stays open, so a later Show publishes again under a new name.
void TStatusNotifierIcon::Hide() {
  wanted_ = false;
  Withdraw();
}

// On a failed name request the object and the menu are taken down again, so published_ is set only
// when both steps went out.
void TStatusNotifierIcon::Publish() {
  if (int r = sd_bus_add_object_vtable(bus_, &object_, kItemPath, kItemInterface, kVtable, this); r < 0) {
    Note(std::string("the icon's object could not be made (") + std::strerror(-r) + ")");
    return;
  }
  if (!menu_.empty()) menuObject_.Publish(bus_, menu_);
  name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++serial_);
  if (int r = sd_bus_request_name_async(bus_, &nameRequest_, name_.c_str(), 0, OnNameAcquired, this); r < 0) {
    Note(std::string("the session bus cannot be reached (") + std::strerror(-r) + ")");
    object_ = sd_bus_slot_unref(object_);
    menuObject_.Withdraw();
    return;
  }
  nameRequested_ = true;
  published_ = true;
}

// Safe to run when nothing is published, since every slot is then null. Pending clicks and menu
// requests are dropped with the icon, so Dispatch delivers none from a withdrawn icon.
void TStatusNotifierIcon::Withdraw() {
  nameRequest_ = sd_bus_slot_unref(nameRequest_);
  registration_ = sd_bus_slot_unref(registration_);
  object_ = sd_bus_slot_unref(object_);
  menuObject_.Withdraw();
  // A request still on its way is answered before the release that follows
  // it, so the name never outlives the icon.
  if (bus_ && nameRequested_) sd_bus_release_name_async(bus_, nullptr, name_.c_str(), nullptr, nullptr);
  nameRequested_ = named_ = published_ = false;
  activations_ = 0;
  menus_.clear();
}

// The previous registration call is dropped first, so only the answer to the latest one reaches
// OnRegistered. Runs after the name is granted and again whenever a watcher takes its name.
void TStatusNotifierIcon::Register() {
  registration_ = sd_bus_slot_unref(registration_);
  if (int r = sd_bus_call_method_async(bus_, &registration_, kWatcher, kWatcherPath, kWatcher,
                                       "RegisterStatusNotifierItem", OnRegistered, this, "s", name_.c_str());
      r < 0)
    Note(std::string("the session bus cannot be reached (") + std::strerror(-r) + ")");
}

// On refusal named_ stays false, so neither this nor a later watcher ever registers the icon.
int TStatusNotifierIcon::OnNameAcquired(sd_bus_message* m, void* self, sd_bus_error*) {
  auto* icon = static_cast<TStatusNotifierIcon*>(self);
  if (const sd_bus_error* e = sd_bus_message_get_error(m)) {
    icon->Note(std::string("the session bus refused the icon's name (") + (e->message ? e->message : e->name) + ")");
    return 0;
  }
  icon->named_ = true;
  icon->Register();
  return 0;
}

// A success needs nothing; a failure is only reported, and a watcher appearing later still
// triggers Register through OnWatcherOwner.
int TStatusNotifierIcon::OnRegistered(sd_bus_message* m, void* self, sd_bus_error*) {
  auto* icon = static_cast<TStatusNotifierIcon*>(self);
  if (const sd_bus_error* e = sd_bus_message_get_error(m))
    icon->Note(std::string("no StatusNotifierWatcher on the session bus (") + (e->message ? e->message : e->name) +
               ")");
  return 0;
}

// NameOwnerChanged carries the name, the old owner and the new owner; an empty new owner means the
// watcher went away, which needs nothing.
int TStatusNotifierIcon::OnWatcherOwner(sd_bus_message* m, void* self, sd_bus_error*) {
  auto* icon = static_cast<TStatusNotifierIcon*>(self);
  const char* name = nullptr;
  const char* oldOwner = nullptr;
  const char* newOwner = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) < 0) return 0;
  if (newOwner && *newOwner && icon->named_) icon->Register();
  return 0;
}

// Only counted here, and answered at once so the host is not kept waiting: ten clicks between two
// frames give four OnActivate calls.
int TStatusNotifierIcon::OnActivateCall(sd_bus_message* m, void* self, sd_bus_error*) {
  auto* icon = static_cast<TStatusNotifierIcon*>(self);
  icon->activations_ = std::min(icon->activations_ + 1, kRequestsPerDispatch);
  return sd_bus_reply_method_return(m, "");
}

// A malformed call returns the read error, which sd-bus sends back as an error reply. Requests
// past the fourth are dropped but still answered.
int TStatusNotifierIcon::OnContextMenuCall(sd_bus_message* m, void* self, sd_bus_error*) {
  int32_t x = 0, y = 0;
  if (int r = sd_bus_message_read(m, "ii", &x, &y); r < 0) return r;
  auto* icon = static_cast<TStatusNotifierIcon*>(self);
  if (icon->menus_.size() < static_cast<size_t>(kRequestsPerDispatch)) icon->menus_.emplace_back(x, y);
  return sd_bus_reply_method_return(m, "");
}

int TStatusNotifierIcon::OnIgnoredCall(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "");
}

// Always writes an array: one (width, height, bytes) entry when asked for the picture and one
// exists, an empty array otherwise, as the overlay, attention and tooltip slots get.
int TStatusNotifierIcon::AppendPixmaps(sd_bus_message* reply, bool withPicture) const {
  int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
  if (r < 0) return r;
  if (withPicture && !pixmap_.empty()) {
    if ((r = sd_bus_message_open_container(reply, 'r', "iiay")) < 0) return r;
    if ((r = sd_bus_message_append(reply, "ii", pictureW_, pictureH_)) < 0) return r;
    if ((r = sd_bus_message_append_array(reply, 'y', pixmap_.data(), pixmap_.size())) < 0) return r;
    if ((r = sd_bus_message_close_container(reply)) < 0) return r;
  }
  return sd_bus_message_close_container(reply);
}

// Answers by the property's name with fixed values except the title, tip, pixmaps and menu path.
// IconName is empty while a pixmap exists, so hosts draw IconPixmap instead.
int TStatusNotifierIcon::GetProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                                     void* self, sd_bus_error*) {
  const auto* icon = static_cast<const TStatusNotifierIcon*>(self);
  const std::string p = property;
  if (p == "Category") return sd_bus_message_append(reply, "s", "ApplicationStatus");
  if (p == "Id") return sd_bus_message_append(reply, "s", "vnrun");
  if (p == "Title") return sd_bus_message_append(reply, "s", icon->tip_.c_str());
  if (p == "Status") return sd_bus_message_append(reply, "s", "Active");
  if (p == "WindowId") return sd_bus_message_append(reply, "u", 0u);
  // Without a picture of the game's own the desktop's generic one stands in.
  if (p == "IconName")
    return sd_bus_message_append(reply, "s", icon->pixmap_.empty() ? "application-x-executable" : "");
  if (p == "IconPixmap") return icon->AppendPixmaps(reply, true);
  if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return icon->AppendPixmaps(reply, false);
  // The tooltip is (icon name, pixmaps, title, text): no icon, no pictures, the tip as the title
  // and an empty text.
  if (p == "ToolTip") {
    int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
    if (r < 0) return r;
    if ((r = sd_bus_message_append(reply, "s", "")) < 0) return r;
    if ((r = icon->AppendPixmaps(reply, false)) < 0) return r;
    if ((r = sd_bus_message_append(reply, "ss", icon->tip_.c_str(), "")) < 0) return r;
    return sd_bus_message_close_container(reply);
  }
  if (p == "ItemIsMenu") return sd_bus_message_append(reply, "b", 0);
  // The menu path is offered only while the menu object is published; otherwise kNoMenu makes the
  // host call ContextMenu.
  if (p == "Menu")
    return sd_bus_message_append(reply, "o", icon->menuObject_.Published() ? TStatusNotifierMenu::kPath : kNoMenu);
  return sd_bus_message_append(reply, "s", "");  // the other names and the movie
}

// sd_bus_process answers 0 when nothing more is pending, which ends the loop early. A failure
// closes the bus for good through busFailed_, while wanted_ stays as it was.
void TStatusNotifierIcon::Dispatch() {
  if (!bus_) return;
  for (int i = 0; i < kMessagesPerDispatch; ++i) {
    const int r = sd_bus_process(bus_, nullptr);
    if (r < 0) {
      Note(std::string("the session bus failed (") + std::strerror(-r) + ")");
      CloseBus();
      busFailed_ = true;
      return;
    }
    if (r == 0) break;
  }
  // The callbacks run now that the bus is between messages: one may hide
  // the icon.
  int activations = std::exchange(activations_, 0);
  std::vector<std::pair<int, int>> menus = std::exchange(menus_, {});
  std::vector<int> chosen = menuObject_.TakeChosen();
  // Activations are delivered before context-menu requests, and those before chosen menu items;
  // without an OnActivate handler the counted clicks are dropped.
  for (; activations > 0 && OnActivate; --activations) OnActivate();
  for (const auto& [x, y] : menus)
    if (OnContextMenu) OnContextMenu(x, y);
  for (int index : chosen)
    if (OnMenuItem) OnMenuItem(index);
}

}  // namespace

// The bus is first touched by Show, so making the icon costs no bus connection.
std::unique_ptr<TTrayIcon> CreateStatusNotifierIcon() { return std::make_unique<TStatusNotifierIcon>(); }

}  // namespace vnrun
