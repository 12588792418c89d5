/*
 * Serves a flat menu on the session bus through sd-bus. Publish registers the property, method and
 * signal table at kPath with this object as userdata, and the static trampolines below forward
 * each method call to the matching member. Replies are built container by container: each step
 * runs only while the previous return code is non-negative, and Send then sends the reply or drops
 * it. Clicks from Event and EventGroup are filtered and queued as zero-based indexes; the owner
 * drains them with TakeChosen. Withdraw ends the registration and drops pending choices.
 */
#include "platform/status_notifier_menu.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <utility>

namespace vnrun {

namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";
// Cap on choices queued between two TakeChosen calls; later clicks are dropped until the queue is
// drained.
constexpr size_t kChosenPerDispatch = 4;

// Recovers the object that Publish passed as userdata to sd_bus_add_object_vtable.
TStatusNotifierMenu* Menu(void* self) { return static_cast<TStatusNotifierMenu*>(self); }

// One getter serves all four properties, chosen by name.
int GetProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*, sd_bus_error*) {
  const std::string p = property;
  if (p == "Version") return sd_bus_message_append(reply, "u", 3u);
  if (p == "TextDirection") return sd_bus_message_append(reply, "s", "ltr");
  if (p == "Status") return sd_bus_message_append(reply, "s", "normal");
  // Only IconThemePath reaches this line, since it is the one remaining property in the table; it
  // gets an empty string array.
  return sd_bus_message_append(reply, "as", 0);  // IconThemePath
}

int OnGetLayout(sd_bus_message* m, void* self, sd_bus_error*) { return Menu(self)->GetLayout(m); }
int OnGetGroupProperties(sd_bus_message* m, void* self, sd_bus_error*) { return Menu(self)->GetGroupProperties(m); }
int OnGetProperty(sd_bus_message* m, void* self, sd_bus_error*) { return Menu(self)->GetItemProperty(m); }
int OnEvent(sd_bus_message* m, void* self, sd_bus_error*) { return Menu(self)->Event(m); }
int OnEventGroup(sd_bus_message* m, void* self, sd_bus_error*) { return Menu(self)->EventGroup(m); }
// The items never change: nothing to bring up to date before showing.
int OnAboutToShow(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "b", 0); }
// Empty arrays both for the ids to refresh and for the ids that had errors.
int OnAboutToShowGroup(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "aiai", 0, 0); }

// Methods are unprivileged, so any peer on the session bus may call them; properties are constant
// and are never re-announced.
const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", OnGetLayout, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", OnGetGroupProperties, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetProperty", "is", "v", OnGetProperty, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", OnEvent, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", OnEventGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", OnAboutToShow, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", OnAboutToShowGroup, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END,
};

// One name-value pair of an item's properties.
template <typename T>
int AppendEntry(sd_bus_message* reply, const char* name, const char* type, T value) {
  // Builds one e{sv} entry; for example ("label", "s", "Open") gives {"label": <"Open">}. The
  // first failure skips the remaining steps and is returned, leaving the reply half built for Send
  // to discard.
  int r = sd_bus_message_open_container(reply, 'e', "sv");
  if (r >= 0) r = sd_bus_message_append(reply, "s", name);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'v', type);
  if (r >= 0) r = sd_bus_message_append(reply, type, value);
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_message_close_container(reply);
  return r;
}

// A reply built in parts: sent when every part went in.
int Send(sd_bus_message* reply, int r) {
  // A null bus sends the reply on the bus the message belongs to.
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  // The reference from sd_bus_message_new_method_return is dropped whether or not the reply was
  // sent.
  sd_bus_message_unref(reply);
  return r;
}

}  // namespace

bool TStatusNotifierMenu::Publish(sd_bus* bus, std::vector<std::string> captions) {
  // Withdraw first, so republishing replaces the old registration at kPath instead of adding a
  // second one, and choices made under the old captions are discarded.
  Withdraw();
  captions_ = std::move(captions);
  // On failure slot_ is reset so that Published reports false.
  if (sd_bus_add_object_vtable(bus, &slot_, kPath, kInterface, kVtable, this) < 0) slot_ = nullptr;
  return slot_ != nullptr;
}

void TStatusNotifierMenu::Withdraw() {
  // sd_bus_slot_unref returns null, so slot_ is cleared and calling Withdraw again does nothing.
  slot_ = sd_bus_slot_unref(slot_);
  chosen_.clear();
}

std::vector<int> TStatusNotifierMenu::TakeChosen() { return std::exchange(chosen_, {}); }

// Precondition: id passes ValidId. The root only says it has a submenu; item id k reads
// captions_[k - 1].
int TStatusNotifierMenu::AppendProperties(sd_bus_message* reply, int32_t id) const {
  int r = sd_bus_message_open_container(reply, 'a', "{sv}");
  if (r < 0) return r;
  if (id == 0) {
    r = AppendEntry(reply, "children-display", "s", "submenu");
  } else {
    // An underscore marks the access key in this protocol: a caption's own
    // is doubled.
    std::string label;
    // For example, "Save_As" becomes the label "Save__As".
    for (char c : captions_[static_cast<size_t>(id) - 1]) {
      if (c == '_') label += '_';
      label += c;
    }
    r = AppendEntry(reply, "label", "s", label.c_str());
    if (r >= 0) r = AppendEntry(reply, "enabled", "b", 1);
    if (r >= 0) r = AppendEntry(reply, "visible", "b", 1);
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  return r;
}

// Only the root has children, each wrapped in a variant. A depth of 0 returns the root alone; any
// other depth, including -1, lists every item, because items never recurse further.
int TStatusNotifierMenu::AppendLayout(sd_bus_message* reply, int32_t id, int32_t depth) const {
  int r = sd_bus_message_open_container(reply, 'r', "ia{sv}av");
  if (r >= 0) r = sd_bus_message_append(reply, "i", id);
  if (r >= 0) r = AppendProperties(reply, id);
  // The children array is always present, and it is empty for items and for depth 0.
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "v");
  if (id == 0 && depth != 0) {
    for (int32_t child = 1; r >= 0 && child <= static_cast<int32_t>(captions_.size()); ++child) {
      r = sd_bus_message_open_container(reply, 'v', "(ia{sv}av)");
      if (r >= 0) r = AppendLayout(reply, child, depth - 1);
      if (r >= 0) r = sd_bus_message_close_container(reply);
    }
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_message_close_container(reply);
  return r;
}

int TStatusNotifierMenu::GetLayout(sd_bus_message* m) {
  int32_t parent = 0, depth = 0;
  // The requested property names are left unread; every property is returned regardless.
  if (int r = sd_bus_message_read(m, "ii", &parent, &depth); r < 0) return r;
  // An unknown parent is answered with a bus error instead of failing the dispatch.
  if (!ValidId(parent)) return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_INVALID_ARGS, "no menu item %d", parent);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  // A fixed revision, since LayoutUpdated is never needed.
  r = sd_bus_message_append(reply, "u", 1u);  // the layout never changes
  if (r >= 0) r = AppendLayout(reply, parent, depth);
  return Send(reply, r);
}

int TStatusNotifierMenu::GetGroupProperties(sd_bus_message* m) {
  const void* ids = nullptr;
  size_t bytes = 0;
  // Gives a pointer into the message and a byte length; there are bytes / 4 ids.
  if (int r = sd_bus_message_read_array(m, 'i', &ids, &bytes); r < 0) return r;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r < 0) return r;
  r = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
  for (size_t i = 0; r >= 0 && i < bytes / sizeof(int32_t); ++i) {
    int32_t id = 0;
    // memcpy makes no assumption about the buffer's alignment.
    std::memcpy(&id, static_cast<const char*>(ids) + i * sizeof(int32_t), sizeof id);
    // Unknown ids are left out of the reply instead of failing the call; id 0 is included.
    if (!ValidId(id)) continue;
    r = sd_bus_message_open_container(reply, 'r', "ia{sv}");
    if (r >= 0) r = sd_bus_message_append(reply, "i", id);
    if (r >= 0) r = AppendProperties(reply, id);
    if (r >= 0) r = sd_bus_message_close_container(reply);
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  return Send(reply, r);
}

int TStatusNotifierMenu::GetItemProperty(sd_bus_message* m) {
  int32_t id = 0;
  const char* name = nullptr;
  if (int r = sd_bus_message_read(m, "is", &id, &name); r < 0) return r;
  // The root passes ValidId but has no caption, hence the separate id < 1 test; "label" is the
  // only property served.
  if (id < 1 || !ValidId(id) || std::strcmp(name, "label") != 0)
    return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_INVALID_ARGS, "no property %s of menu item %d", name, id);
  return sd_bus_reply_method_return(m, "v", "s", captions_[static_cast<size_t>(id) - 1].c_str());
}

// Only "clicked" on an item counts; for example, id 3 queues index 2, while other events and the
// root are ignored.
void TStatusNotifierMenu::Clicked(int32_t id, const char* event) {
  // A flood of clicks between two frames counts as a few: one message may
  // carry any number.
  if (id >= 1 && ValidId(id) && event && std::strcmp(event, "clicked") == 0 && chosen_.size() < kChosenPerDispatch)
    chosen_.push_back(id - 1);
}

int TStatusNotifierMenu::Event(sd_bus_message* m) {
  int32_t id = 0;
  const char* event = nullptr;
  // The event's data variant and timestamp are not needed and stay unread.
  if (int r = sd_bus_message_read(m, "is", &id, &event); r < 0) return r;
  Clicked(id, event);
  return sd_bus_reply_method_return(m, "");
}

int TStatusNotifierMenu::EventGroup(sd_bus_message* m) {
  // Each struct is entered in turn; entering returns 0 at the array's end, which ends the loop
  // with r at 0.
  int r = sd_bus_message_enter_container(m, 'a', "(isvu)");
  while (r >= 0 && (r = sd_bus_message_enter_container(m, 'r', "isvu")) > 0) {
    int32_t id = 0;
    const char* event = nullptr;
    if ((r = sd_bus_message_read(m, "is", &id, &event)) < 0) break;
    Clicked(id, event);
    // Skips the variant and timestamp so that exit_container finds the struct fully read.
    if ((r = sd_bus_message_skip(m, "vu")) < 0) break;
    r = sd_bus_message_exit_container(m);
  }
  // Any failure inside the loop skips this step, and the call then returns the error without a
  // reply.
  if (r >= 0) r = sd_bus_message_exit_container(m);
  if (r < 0) return r;
  // Empty list of ids that were not found.
  return sd_bus_reply_method_return(m, "ai", 0);
}

}  // namespace vnrun
