#include "objects/object_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/system_data.h"
#include "graphics/cell_draw.h"
#include "objects/focus_target.h"

namespace vnrun {
namespace {

using K = TObjectKindNumber;

struct TRect {
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // [X1, X2) x [Y1, Y2), in the object's space
  bool Contains(int32_t x, int32_t y) const { return x >= X1 && x < X2 && y >= Y1 && y < Y2; }
};

using TTransformSeen = TViewTransform;

// A small object whose hit area, priority and focus point a test sets, and
// which remembers what the manager handed it.
class TFake : public TRukObjectDataCustom, public TRukFocusTarget {
 public:
  TFake(std::string name, K kind, uint8_t layer, int32_t priority = 0) : TRukObjectDataCustom(std::move(name)) {
    kind_ = kind;
    layer_ = layer;
    Prio = priority;
  }
  ~TFake() override {
    if (Freed) ++*Freed;
  }

  int32_t Priority() override { return Prio; }
  bool HitTest(int32_t, int32_t x, int32_t y) override { return Area.Contains(x, y); }
  bool BlocksHitsBelow() override { return Blocks; }
  void MouseInput(int32_t, int32_t buttons, int32_t x, int32_t y) override {
    Mouse = {x, y};
    Buttons = buttons;
  }
  bool Click(int32_t, int32_t x, int32_t y) override {
    Clicked = {x, y};
    return TakesClicks && Area.Contains(x, y);
  }
  void Draw(TARGB8888CellDraw&, int32_t mask) override {
    ++Draws;
    DrawMask = mask;
    AtDraw = View;
  }
  void Update(int32_t, int32_t elapsed) override {
    ++Updates;
    Elapsed = elapsed;
    AtUpdate = View;
  }
  TFocusInfo FocusInfo() override { return Focus; }

  int32_t Prio = 0;
  TRect Area;
  bool Blocks = false;
  bool TakesClicks = false;
  TFocusPoint Mouse{-1, -1}, Clicked{-1, -1};
  int32_t Buttons = -1;
  int Draws = 0, Updates = 0;
  int32_t DrawMask = 0, Elapsed = 0;
  TTransformSeen AtDraw{}, AtUpdate{};
  TFocusInfo Focus;
  int* Freed = nullptr;
};

class ObjectManagerTest : public ::testing::Test {
 protected:
  ObjectManagerTest() : manager_(settings_) {}

  void SetUp() override {
    settings_.ScreenWidth = 640;
    settings_.ScreenHeight = 480;
  }

  TFake& Add(std::string name, K kind = K::Image, uint8_t layer = 1, int32_t priority = 0) {
    auto object = std::make_unique<TFake>(std::move(name), kind, layer, priority);
    TFake* raw = object.get();
    std::unique_ptr<TRukObjectDataCustom> base = std::move(object);
    EXPECT_TRUE(manager_.Add(base));
    return *raw;
  }

  std::vector<std::string> Names(const std::vector<TRukObjectDataCustom*>& objects) {
    std::vector<std::string> names;
    for (auto* o : objects) names.push_back(o->Name());
    return names;
  }

  TSystemData settings_;
  TRukObjectManager manager_;
};

TEST_F(ObjectManagerTest, FindsNamesInAnyCaseAfterDeletesAndReuse) {
  int freed = 0;
  // More names than the cache holds, so some lookups go through the list.
  for (int i = 0; i < 20; ++i) Add("0_Obj" + std::to_string(i)).Freed = &freed;
  for (int i = 0; i < 20; ++i) {
    TRukObjectDataCustom* o = manager_.Find("0_OBJ" + std::to_string(i));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Name(), "0_Obj" + std::to_string(i));
    EXPECT_EQ(manager_.IndexOf("0_obj" + std::to_string(i)), i);
  }

  // A duplicate name in another case is refused and stays with the caller.
  std::unique_ptr<TRukObjectDataCustom> dup = std::make_unique<TFake>("0_oBJ3", K::Image, 1);
  EXPECT_FALSE(manager_.Add(dup));
  EXPECT_NE(dup, nullptr);
  std::unique_ptr<TRukObjectDataCustom> none;
  EXPECT_FALSE(manager_.Add(none));

  // Deleting an early object shifts the list under every cached name.
  EXPECT_TRUE(manager_.Delete("0_obj0"));
  EXPECT_EQ(freed, 1);
  EXPECT_FALSE(manager_.Delete("0_obj0"));
  EXPECT_EQ(manager_.Find("0_Obj0"), nullptr);
  for (int i = 1; i < 20; ++i) {
    TRukObjectDataCustom* o = manager_.Find("0_obj" + std::to_string(i));
    ASSERT_NE(o, nullptr) << i;
    EXPECT_EQ(o->Name(), "0_Obj" + std::to_string(i));
    EXPECT_EQ(manager_.IndexOf("0_obj" + std::to_string(i)), i - 1);
  }

  // A deleted name taken by a new object (as after renaming a variable)
  // finds the new one, however it was spelled before.
  EXPECT_NE(manager_.Find("0_OBJ5"), nullptr);
  ASSERT_TRUE(manager_.Delete("0_Obj5"));
  TFake& again = Add("0_OBJ5", K::Button, 3);
  EXPECT_EQ(manager_.Find("0_obj5"), &again);
  EXPECT_EQ(manager_.IndexOf("0_Obj5"), 18);

  manager_.Clear();
  EXPECT_EQ(freed, 20);
  EXPECT_EQ(manager_.Count(), 0);
  EXPECT_EQ(manager_.Find("0_obj7"), nullptr);
}

TEST_F(ObjectManagerTest, OrdersByPriorityWithTheSelectionSortTieRule) {
  struct TCase {
    std::vector<int32_t> Priorities;
    std::vector<int32_t> Order;
  };
  const TCase cases[] = {
      {{0, 0, 0}, {2, 0, 1}},
      {{5, 10, 5, 10, 5}, {3, 1, 4, 2, 0}},
      {{1, 2, 3, 4}, {3, 2, 1, 0}},
      {{-10000, 1000, -10000, 7}, {1, 3, 0, 2}},
      {{}, {}},
  };
  for (const TCase& c : cases) {
    manager_.Clear();
    for (size_t i = 0; i < c.Priorities.size(); ++i) Add("o" + std::to_string(i), K::Image, 1, c.Priorities[i]);
    EXPECT_EQ(manager_.Order(), c.Order) << "case of " << c.Priorities.size();
  }
}

TEST_F(ObjectManagerTest, PriorityChangesTakeEffectAtTheNextUpdateAll) {
  TFake& a = Add("a", K::Image, 1, 1);
  Add("b", K::Image, 1, 2);
  EXPECT_EQ(manager_.Order(), (std::vector<int32_t>{1, 0}));
  a.Prio = 5;
  EXPECT_EQ(manager_.Order(), (std::vector<int32_t>{1, 0}));
  manager_.UpdateAll(0, 16, 0);  // no layer: nothing updated, still re-ordered
  EXPECT_EQ(a.Updates, 0);
  EXPECT_EQ(manager_.Order(), (std::vector<int32_t>{0, 1}));
  a.Prio = 1;
  manager_.UpdateAll(0, 16, 0);
  EXPECT_EQ(manager_.Order(), (std::vector<int32_t>{1, 0})) << "and back";
  // Ties keep the sort's order through updates that change nothing, and an
  // object put in another's place (same count) is sorted in.
  TFake& c = Add("c", K::Image, 1, 2);
  EXPECT_EQ(manager_.Order(), (std::vector<int32_t>{2, 1, 0}));
  manager_.UpdateAll(0, 16, 0);
  EXPECT_EQ(manager_.Order(), (std::vector<int32_t>{2, 1, 0}));
  c.Prio = 2;
  manager_.UpdateAll(0, 16, 0);
  EXPECT_EQ(manager_.Order(), (std::vector<int32_t>{2, 1, 0}));
  ASSERT_TRUE(manager_.Delete("b"));
  Add("d", K::Image, 1, 0);
  EXPECT_EQ(manager_.Order(), (std::vector<int32_t>{1, 0, 2}));
}

// The walks read each object's layer and kind from the manager's own lists,
// which must follow every add and delete.
TEST_F(ObjectManagerTest, WalksKeepToTheirLayersThroughDeletes) {
  TFake& low = Add("low", K::Image, 1, 1);
  Add("gone", K::Button, 2, 9);
  TFake& high = Add("high", K::SysButton, 8, 2);
  TFake& data = Add("data", K::GameData, 0, 0);
  ASSERT_TRUE(manager_.Delete("gone"));
  EXPECT_EQ(manager_.KindAt(1), K::SysButton);
  EXPECT_EQ(manager_.KindAt(2), K::GameData);
  EXPECT_EQ(std::vector<int32_t>({manager_.CountOf(K::Button), manager_.CountOf(K::SysButton)}),
            std::vector<int32_t>({0, 1}));
  EXPECT_EQ(std::vector<bool>({manager_.AnyInLayers(1 << 2), manager_.AnyInLayers((1 << 2) | (1 << 8))}),
            std::vector<bool>({false, true}));
  TARGB8888CellDraw target;
  manager_.UpdateAll(0, 16, 1 << 8);
  manager_.DrawAll(target, 0, (1 << 1) | (1 << 0), false);
  EXPECT_EQ(std::vector<int>({low.Updates, high.Updates, data.Updates}), std::vector<int>({0, 1, 0}));
  EXPECT_EQ(std::vector<int>({low.Draws, high.Draws, data.Draws}), std::vector<int>({1, 0, 1}));
  manager_.MouseInputAll(0, 0, 1 << 1, 5, 6);
  EXPECT_EQ(low.Mouse, (TFocusPoint{5, 6}));
  EXPECT_EQ(high.Mouse, (TFocusPoint{-1, -1}));
  // A walk over layers nobody is on leaves the order to the next that
  // needs it, which sees the priorities as they are then.
  EXPECT_EQ(manager_.Order(), (std::vector<int32_t>{1, 0, 2}));
  low.Prio = 5;
  manager_.UpdateAll(0, 16, 0);
  manager_.MouseInputAll(0, 0, 1 << 3, 1, 1);
  low.Prio = 3;
  EXPECT_EQ(manager_.Order(), (std::vector<int32_t>{0, 1, 2}));
  manager_.Clear();
  EXPECT_EQ(manager_.CountOf(K::SysButton), 0);
  EXPECT_FALSE(manager_.AnyInLayers(0xFFFF));
}

TEST_F(ObjectManagerTest, BlockingObjectHidesTheMouseFromLowerPriorities) {
  // Three overlapping objects on layers 1..3, screen-fixed so points pass
  // unchanged: the top one blocks.
  TFake& top = Add("top", K::Button, 3, 1200);
  TFake& mid = Add("mid", K::Message, 2, 1100);
  TFake& low = Add("low", K::Image, 1, 1000);
  for (TFake* f : {&top, &mid, &low}) {
    f->Area = {0, 0, 100, 100};
    f->TakesClicks = true;
  }
  top.Blocks = true;

  EXPECT_EQ(Names(manager_.ObjectsAt(0, 10, 10, 0xFFFF)), (std::vector<std::string>{"top"}));
  // Without the blocker's layer the walk reaches the rest.
  EXPECT_EQ(Names(manager_.ObjectsAt(0, 10, 10, 0b0110)), (std::vector<std::string>{"mid", "low"}));
  // Outside the blocker's area nothing is hidden.
  top.Area = {50, 50, 100, 100};
  EXPECT_EQ(Names(manager_.ObjectsAt(0, 10, 10, 0xFFFF)), (std::vector<std::string>{"mid", "low"}));
  top.Area = {0, 0, 100, 100};

  manager_.MouseInputAll(0, 8, 0xFFFF, 10, 20);
  EXPECT_EQ(top.Mouse, (TFocusPoint{10, 20}));
  EXPECT_EQ(top.Buttons, 8);
  EXPECT_EQ(mid.Mouse, (TFocusPoint{65536, 65536}));
  EXPECT_EQ(low.Mouse, (TFocusPoint{65536, 65536}));

  // The click too: the blocker takes it and the others see the hidden point.
  EXPECT_EQ(manager_.ClickAt(0, 10, 20, 0xFFFF), &top);
  EXPECT_EQ(mid.Clicked, (TFocusPoint{65536, 65536}));
  // A blocker outside the layer set blocks nothing; of two objects that take
  // the click, the later in priority order is the answer.
  EXPECT_EQ(manager_.ClickAt(0, 10, 20, 0b0110), &low);
  EXPECT_EQ(mid.Clicked, (TFocusPoint{10, 20}));
  // A blocking object in the middle hides only what lies below it.
  top.Blocks = false;
  mid.Blocks = true;
  mid.TakesClicks = false;
  EXPECT_EQ(manager_.ClickAt(0, 10, 20, 0xFFFF), &top);
  EXPECT_EQ(low.Clicked, (TFocusPoint{65536, 65536}));
  EXPECT_EQ(Names(manager_.ObjectsAt(0, 10, 20, 0xFFFF)), (std::vector<std::string>{"top", "mid"}));
  manager_.MouseInputAll(0, 0, 0xFFFF, 10, 20);
  EXPECT_EQ(mid.Mouse, (TFocusPoint{10, 20}));
  EXPECT_EQ(low.Mouse, (TFocusPoint{65536, 65536}));
}

TEST_F(ObjectManagerTest, HitWalksFollowTheTieOrder) {
  TFake& a = Add("a", K::Button, 3, 1000);
  TFake& b = Add("b", K::Button, 3, 1000);
  TFake& c = Add("c", K::Button, 3, 1000);
  for (TFake* f : {&a, &b, &c}) f->Area = {0, 0, 10, 10};
  EXPECT_EQ(Names(manager_.ObjectsAt(0, 1, 1, 1 << 3)), (std::vector<std::string>{"c", "a", "b"}));
  a.Blocks = true;
  EXPECT_EQ(Names(manager_.ObjectsAt(0, 1, 1, 1 << 3)), (std::vector<std::string>{"c", "a"}));
}

TEST_F(ObjectManagerTest, CameraMapsPointsOfCameraBoundObjectsOnly) {
  TFake& world = Add("world", K::Image, 1, 999);
  TFake& fixed = Add("fixed", K::SysImage, 7, 1000);
  world.Area = fixed.Area = {-100000, -100000, 100000, 100000};
  struct TCase {
    float Angle, ScaleY, ScaleX, OffsetY, OffsetX;
    int32_t X, Y;
    TFocusPoint Mapped;
  };
  // The screen is 640x480: the camera turns and zooms about (320, 240).
  const TCase cases[] = {
      {0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 17, 33, {17, 33}},
      {0.0f, 2.0f, 2.0f, 20.0f, 10.0f, 420, 340, {380, 310}},
      {0.0f, 0.5f, 4.0f, 0.0f, 0.0f, 400, 250, {340, 260}},
      {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 420, 340, {420, 340}},   // a full turn is no turn
      {-3.0f, 1.0f, 1.0f, 0.0f, 0.0f, 420, 340, {420, 340}},  // nor three back
      {0.25f, 1.0f, 1.0f, 0.0f, 0.0f, 420, 240, {320, 140}},
      {0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 420, 250, {220, 230}},
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 321, 239, {1320, -760}},  // scale 0 counts as 0.001
      {0.0f, 0.00005f, -1.0f, 0.0f, 0.0f, 321, 239, {1320, -760}},
      {0.0f, 1.0f, 1.0f, 0.4f, 0.5f, 0, 0, {1, 0}},  // rounded half away from zero
      {0.0f, 1.0f, 1.0f, -0.5f, -0.5f, 0, 0, {-1, -1}},
  };
  for (const TCase& c : cases) {
    manager_.SetCamera({c.Angle, c.ScaleY, c.ScaleX, c.OffsetY, c.OffsetX});
    manager_.UpdateAll(0, 0, 0xFFFF);
    manager_.MouseInputAll(0, 0, 0xFFFF, c.X, c.Y);
    EXPECT_EQ(world.Mouse, c.Mapped) << c.Angle << " " << c.ScaleX << " " << c.ScaleY << " " << c.X << "," << c.Y;
    EXPECT_EQ(fixed.Mouse, (TFocusPoint{c.X, c.Y}));
    EXPECT_EQ(manager_.TransformPoint(world, c.X, c.Y), c.Mapped);
    manager_.ClickAt(0, c.X, c.Y, 0xFFFF);
    EXPECT_EQ(world.Clicked, c.Mapped);
  }
}

TEST_F(ObjectManagerTest, DrawAndUpdateHandTheCameraToCameraBoundObjects) {
  TFake& world = Add("world", K::Image, 1, 0);
  TFake& fixed = Add("fixed", K::SysImage, 7, 1500);
  TFake& hidden = Add("hidden", K::Image, 12, 0);
  TFake& off = Add("off", K::Image, 200, 0);  // past layer 15: in no set
  manager_.SetCamera({0.125f, 2.0f, 3.0f, 4.0f, 5.0f});
  const TTransformSeen camera{0.125f, 2.0f, 3.0f, 4.0f, 5.0f};
  const TTransformSeen identity{0.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  TARGB8888CellDraw cellDraw;

  manager_.DrawAll(cellDraw, 0x30, 0xFFE, false);
  EXPECT_EQ(world.Draws, 1);
  EXPECT_EQ(world.DrawMask, 0x30);
  EXPECT_EQ(world.AtDraw, camera);
  EXPECT_EQ(fixed.Draws, 0);
  EXPECT_EQ(hidden.Draws, 0);

  manager_.DrawAll(cellDraw, 0x30, 0xFFE, true);
  EXPECT_EQ(fixed.Draws, 1);
  EXPECT_EQ(fixed.AtDraw, identity);
  EXPECT_EQ(fixed.View, camera);

  manager_.UpdateAll(0, 33, 0xFFE);
  EXPECT_EQ(world.Updates, 1);
  EXPECT_EQ(world.Elapsed, 33);
  EXPECT_EQ(fixed.Updates, 1);
  EXPECT_EQ(fixed.AtUpdate, camera);
  EXPECT_EQ(hidden.Updates, 0);
  manager_.UpdateAll(0, 33, 0xFFFF);
  EXPECT_EQ(hidden.Updates, 1);
  EXPECT_EQ(off.Updates, 0);

  // Clear puts the camera and the weights back.
  manager_.SetFocusWeights(7, 8);
  manager_.Clear();
  TFake& fresh = Add("fresh", K::Image, 1, 0);
  manager_.UpdateAll(0, 1, 0xFFFF);
  EXPECT_EQ(fresh.AtUpdate, identity);
  EXPECT_EQ(manager_.AlongWeight(), 1);
  EXPECT_EQ(manager_.CrossWeight(), 10);
}

TEST_F(ObjectManagerTest, FocusWeightsHaveFloors) {
  struct TCase {
    int32_t Along, Cross, WantAlong, WantCross;
  };
  for (const TCase& c : {TCase{0, 0, 1, 10}, TCase{-5, 3, 1, 3}, TCase{4, -1, 4, 10}, TCase{2, 1, 2, 1}}) {
    manager_.SetFocusWeights(c.Along, c.Cross);
    EXPECT_EQ(manager_.AlongWeight(), c.WantAlong);
    EXPECT_EQ(manager_.CrossWeight(), c.WantCross);
  }
}

// Focus points on a grid: row 100 holds tabs 1..3, row 200 tabs 101..103.
class FocusTest : public ObjectManagerTest {
 protected:
  void SetUp() override {
    ObjectManagerTest::SetUp();
    Point("a", K::Button, 100, 100, 1);
    Point("b", K::Image, 200, 100, 2);
    Point("c", K::SysButton, 300, 100, 3);
    Point("d", K::Message, 100, 200, 101);
    Point("e", K::SysImage, 200, 200, 102);
    Point("f", K::Button, 300, 210, 103);
    // Not candidates: another input kind, disabled, no click point, and a
    // kind that never takes the focus.
    Point("other", K::Button, 150, 100, 4).Focus.InputMask = 2;
    Point("off", K::Button, 160, 100, 5).Focus.Enabled = false;
    TFake& noClick = Point("noclick", K::Button, 170, 100, 6);
    noClick.Focus.ClickX = noClick.Focus.ClickY = 0;
    Point("bar", K::ScrollBar, 180, 100, 7);
  }
  // The click point is the position plus (10, 5).
  TFake& Point(std::string name, K kind, int32_t x, int32_t y, int32_t tab) {
    TFake& f = Add(std::move(name), kind, 3);
    f.Focus = {x - 10, y - 5, 10, 5, 1 | 4, true, tab};
    return f;
  }
};

TEST_F(FocusTest, ArrowMoves) {
  struct TCase {
    int32_t X, Y, Dx, Dy;
    TFocusPoint Want;
  };
  const TCase cases[] = {
      {100, 100, 1, 0, {200, 100}},                                 // along the row
      {200, 100, 1, 0, {300, 100}},  {300, 100, 1, 0, {300, 100}},  // nothing ahead, on a point: stays
      {200, 100, -1, 0, {100, 100}}, {100, 100, 0, 1, {100, 200}},  // down the column
      {300, 100, 0, 1, {300, 210}},  {100, 200, 0, -1, {100, 100}},
      {100, 200, 1, 0, {200, 200}},  {150, 150, 1, 0, {200, 100}},  // equal weighted scores: the first found
      {102, 102, 1, 0, {200, 100}},                                 // within 4 pixels of a point counts as on it
      {290, 50, -1, 0, {200, 100}},                                 // weighted: 90 + 50 * 10 beats 190 + 50 * 10
      {600, 400, 1, 0, {300, 210}},                                 // nothing ahead, off every point: the nearest
  };
  for (const TCase& c : cases)
    EXPECT_EQ(manager_.MoveFocus(c.X, c.Y, 1, 479, 639, c.Dy, c.Dx), c.Want) << c.X << "," << c.Y;
}

TEST_F(FocusTest, ArrowMovesKeepToTheScreenAndTheInputMask) {
  // Points beyond the bounds are not ahead; from b the nearest is b itself.
  EXPECT_EQ(manager_.MoveFocus(200, 100, 1, 479, 250, 0, 1), (TFocusPoint{200, 100}));
  EXPECT_EQ(manager_.MoveFocus(100, 100, 1, 150, 639, 1, 0), (TFocusPoint{100, 100}));
  // The object of input kind 2 only is the one candidate for that mask.
  EXPECT_EQ(manager_.MoveFocus(100, 100, 2, 479, 639, 0, 1), (TFocusPoint{150, 100}));
  EXPECT_EQ(manager_.MoveFocus(100, 100, 8, 479, 639, 0, 1), (TFocusPoint{100, 100}));
}

TEST_F(FocusTest, StraightLineBeatsWeightedScores) {
  // From (100, 150) to the right: b and e both lie 100 along and 50 across,
  // c 200 along and 50 across.
  manager_.SetFocusWeights(1, 1);
  EXPECT_EQ(manager_.MoveFocus(100, 150, 1, 479, 639, 0, 1), (TFocusPoint{200, 100}));
  // A point 2 pixels off the row goes by the straight-line score.
  Point("g", K::Button, 400, 152, 8);
  EXPECT_EQ(manager_.MoveFocus(100, 150, 1, 479, 639, 0, 1), (TFocusPoint{400, 152}));
}

TEST_F(FocusTest, TabMovesWrapAround) {
  struct TCase {
    int32_t X, Y, Step;
    TFocusPoint Want;
  };
  const TCase cases[] = {
      {100, 100, 1, {200, 100}},                                   // 1 -> 2
      {300, 100, 1, {100, 200}},                                   // 3 -> 101
      {300, 210, 1, {100, 100}},                                   // 103 -> 1, wrapping
      {100, 100, -1, {300, 210}},                                  // 1 -> 103, wrapping back
      {201, 99, -1, {100, 100}},                                   // within a pixel of b counts as on b
      {200, 100, 100, {200, 200}},                                 // 2 -> the nearest of group 1: 102
      {200, 200, 100, {200, 100}},                                 // 102 -> group 0, wrapping: 2
      {200, 200, -100, {200, 100}}, {100, 100, -100, {100, 200}},  // 1 -> back, wrapping to group 1: 101
      {202, 100, 1, {200, 100}},                                   // on no point: the nearest
      {250, 150, 1, {200, 100}},                                   // four at equal distance: the first in tab order
  };
  for (const TCase& c : cases)
    EXPECT_EQ(manager_.MoveTabFocus(c.X, c.Y, 1, c.Step), c.Want) << c.X << "," << c.Y << " step " << c.Step;
}

TEST_F(FocusTest, TabGroupJumpWithOneGroupStepsByOne) {
  for (const char* name : {"d", "e", "f"}) ASSERT_TRUE(manager_.Delete(name));
  EXPECT_EQ(manager_.MoveTabFocus(300, 100, 1, 100), (TFocusPoint{100, 100}));
  EXPECT_EQ(manager_.MoveTabFocus(100, 100, 1, -100), (TFocusPoint{300, 100}));
  // Equal tab numbers keep their list order.
  Point("c2", K::Button, 400, 100, 3);
  EXPECT_EQ(manager_.MoveTabFocus(300, 100, 1, 1), (TFocusPoint{400, 100}));
  EXPECT_EQ(manager_.MoveTabFocus(400, 100, 1, 1), (TFocusPoint{100, 100}));
  // One candidate: always it.
  manager_.Clear();
  Point("only", K::Button, 50, 60, 1);
  EXPECT_EQ(manager_.MoveTabFocus(50, 60, 1, 1), (TFocusPoint{50, 60}));
  EXPECT_EQ(manager_.MoveFocus(50, 60, 1, 479, 639, 0, 1), (TFocusPoint{50, 60}));
  manager_.Clear();
  EXPECT_EQ(manager_.MoveTabFocus(5, 6, 1, 1), (TFocusPoint{5, 6}));
  EXPECT_EQ(manager_.MoveFocus(5, 6, 1, 479, 639, 0, 1), (TFocusPoint{5, 6}));
}

}  // namespace
}  // namespace vnrun
