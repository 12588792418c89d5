// The run loop's view of the engine: the input device, the object manager
// of the interpreter it serves, the sound facade and the compositors, all
// reached through the engine context at the time of the call (so devices
// set up or replaced later are used). Each interpreter also gets, from
// here, its system-key bindings, its camera and its skip icon; its two wait
// icons live in its object space. The screen compositor of each thread
// that the owner made here (Graphic) composes and presents that thread's
// frames; a thread without one draws into the engine's compositors.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "objects/engine.h"
#include "script/run_loop_services.h"

namespace vnrun {

struct TEngine;
class TCamera;
class TARGB8888CellDraw;
class TImageLib;
class TRukGraphic;
class TRukSystemKey;

class TShellRunLoopServices : public TRunLoopServices, public TThreadGraphics {
 public:
  explicit TShellRunLoopServices(TEngine& engine);
  ~TShellRunLoopServices() override;

  // The system-key bindings of one interpreter (made on first use).
  TRukSystemKey& SystemKeys(TRukScript& script);
  // The camera of one interpreter (made on first use).
  TCamera& Camera(TRukScript& script);
  TCamera* CameraOf(TRukScript& thread) override { return &Camera(thread); }
  // The skip icon of one interpreter, loaded on first use from
  // "System\etc\DebugSkip.b" when that file exists, else
  // "System\SceneSkip\SceneSkip.b".
  TImageLib& SkipIcon(TRukScript& script);
  // The screen compositor of one interpreter, made on first use with the
  // player of ".b" transitions; its redraw callback draws the thread's
  // frame (with its wait icons) up to the priority.
  TRukGraphic& Graphic(TRukScript& script);
  // The thread's compositor when one was made, else null.
  TRukGraphic* GraphicOf(const TRukScript& thread) override;

  void BeginFrame(TRukScript& script) override;
  bool PollSystemKey(TRukScript& script, TSystemKeyPress& press) override;
  void MousePosition(TRukScript& script, int& x, int& y) override;
  void MouseInput(TRukScript& script, uint16_t layers) override;
  void UpdateSkipIcon(TRukScript& script, int32_t elapsed) override;
  void Animate(TRukScript& script, const TAnimateRequest& request) override;
  bool ClickSystemButton(TRukScript& script, int x, int y, TSystemButtonHit& hit) override;
  void SetSystemButtonChecked(TRukScript& script, const std::string& name, bool checked) override;
  TObjectClick ClickObjects(TRukScript& script, int layer, int x, int y) override;
  void MoveFocus(TRukScript& script, TFocusMove move) override;
  void MoveTabFocus(TRukScript& script, int step) override;
  TWaitState MessageState(TRukScript& script) override;
  int StreamChannelCount() override;
  int StreamState(int channel) override;
  double StreamPosition(int channel) override;
  bool VoicePlaying() override;
  void EndSceneSkip(TRukScript& script, bool withLoad) override;
  void Draw(TRukScript& script, const TDrawRequest& request) override;
  void SetMessageAlpha(int alpha) override;

  // The lock and check states of every system button from the interpreter's
  // lock words and modes (part of Animate).
  void RefreshSystemButtons(TRukScript& script, int32_t elapsed);

  // The pause after a system button took a click (ms); tests replace it.
  std::function<void(int ms)> Sleep;
  // Whether a file exists under "SaveData\" (the quick and select loads
  // lock their buttons without one); tests replace it.
  std::function<bool(const std::string& file)> SaveFileExists;

 private:
  struct TScriptParts;
  TScriptParts& Parts(TRukScript& script);
  // The thread's compositor, else the engine's; and the cell-draw it
  // composes in.
  TRukGraphic* ScreenOf(const TRukScript& script);
  TARGB8888CellDraw* CellDrawOf(const TRukScript& script);

  TEngine& engine_;
  std::map<const TRukScript*, std::unique_ptr<TScriptParts>> parts_;
  // Whether a quick save and the select save exist, looked up on disk at
  // most twice a second (the buttons ask every frame).
  int32_t saveLookupAge_ = -1;
  bool quickLoadExists_ = false;
  bool selectLoadExists_ = false;
};

}  // namespace vnrun
