// The notification-area icon's menu on the session bus, in the dbusmenu
// protocol (com.canonical.dbusmenu) from which the panels draw the menus of
// their icons. A flat list of items; the bus is served by its owner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace vnrun {

class TStatusNotifierMenu {
 public:
  static constexpr const char* kPath = "/MenuBar";

  TStatusNotifierMenu() = default;
  ~TStatusNotifierMenu() { Withdraw(); }
  TStatusNotifierMenu(const TStatusNotifierMenu&) = delete;
  TStatusNotifierMenu& operator=(const TStatusNotifierMenu&) = delete;

  // Puts the menu with these captions (UTF-8) on the bus; false when it
  // could not.
  bool Publish(sd_bus* bus, std::vector<std::string> captions);
  void Withdraw();
  bool Published() const { return slot_ != nullptr; }
  // The indexes of the items chosen since the last call.
  std::vector<int> TakeChosen();

  // The protocol's calls, public for the bus's table.
  int GetLayout(sd_bus_message* m);
  int GetGroupProperties(sd_bus_message* m);
  int GetItemProperty(sd_bus_message* m);
  int Event(sd_bus_message* m);
  int EventGroup(sd_bus_message* m);

 private:
  // Id 0 is the menu's root, item i has id i + 1.
  bool ValidId(int32_t id) const { return id >= 0 && static_cast<size_t>(id) <= captions_.size(); }
  int AppendProperties(sd_bus_message* reply, int32_t id) const;
  int AppendLayout(sd_bus_message* reply, int32_t id, int32_t depth) const;
  void Clicked(int32_t id, const char* event);

  sd_bus_slot* slot_ = nullptr;
  std::vector<std::string> captions_;
  std::vector<int> chosen_;
};

}  // namespace vnrun
