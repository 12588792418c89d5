// The run loop's view of the engine: the input device, the object manager
// of the interpreter it serves, the sound facade and the compositors, all
// reached through the engine context at the time of the call (so devices
// set up or replaced later are used). What the engine has no part for yet
// keeps the neutral answer of TRunLoopServices.
#pragma once

#include <map>
#include <memory>

#include "script/run_loop_services.h"

namespace vnrun {

struct TEngine;
class TRukSystemKey;

class TShellRunLoopServices : public TRunLoopServices {
 public:
  explicit TShellRunLoopServices(TEngine& engine);
  ~TShellRunLoopServices() override;

  // The system-key bindings of one interpreter (made on first use).
  TRukSystemKey& SystemKeys(TRukScript& script);

  bool PollSystemKey(TRukScript& script, TSystemKeyPress& press) override;
  void MousePosition(TRukScript& script, int& x, int& y) override;
  void MouseInput(TRukScript& script, uint16_t layers) override;
  void Animate(TRukScript& script, const TAnimateRequest& request) override;
  TObjectClick ClickObjects(TRukScript& script, int layer, int x, int y) override;
  void MoveFocus(TRukScript& script, TFocusMove move) override;
  void MoveTabFocus(TRukScript& script, int step) override;
  int StreamChannelCount() override;
  int StreamState(int channel) override;
  double StreamPosition(int channel) override;
  void Draw(TRukScript& script, const TDrawRequest& request) override;

 private:
  TEngine& engine_;
  std::map<const TRukScript*, std::unique_ptr<TRukSystemKey>> keys_;
};

}  // namespace vnrun
