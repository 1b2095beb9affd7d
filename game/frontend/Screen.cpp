/*
 * Keeps a page's menu input as a set of held flags: Update turns the two axes into presses,
 * PressInput runs the handlers at once when a flag is new, and repeatDelay, shared by both, paces
 * the repeats. A page stands at the front of its flow's list from construction to destruction,
 * which is how Screen_Newest finds the latest. The free functions prepare the renderer for a frame
 * and clear it to a background colour.
 */
#include "game/frontend/Screen.h"

#include <cstring>

#include "game/base/DisplayHook.h"
#include "game/frontend/GameFlow.h"
#include "game/world/World.h"
#include "kit/Windows/Display/Display.h"
#include "kit/core/Resource.h"

constinit const ControlDescriptor MenuAxisX{nullptr, 0, 0};
constinit const ControlDescriptor MenuAxisY{nullptr, 0, 0};

constinit const AxisBindingEntry MenuAxisBindings[3] = {
    {&MenuAxisX, 0, 0, 0, 0x10000000, 1},
    {&MenuAxisY, 1, 0, 0, 0x10000000, -1},
    {nullptr, 0, 0, 0, 0, 0},
};
constinit const AxisBindingEntry MenuAxisBindingsFine[3] = {
    {&MenuAxisX, 0, 0, 0, 0x40000000, 64},
    {&MenuAxisY, 1, 0, 0, 0x40000000, -64},
    {nullptr, 0, 0, 0, 0, 0},
};

namespace {

// Owners of page controls are numbers, not addresses: each page gets its own,
// clear of the player numbers.
uint32_t NextScreenOwner = 0x1000;

void InsertFront(TaskNodeList& list, TaskListNode& node) {
  node.next = list.head.next;
  node.previous = &list.head;
  // The old first node is reached through head.next, so it must be relinked before head.next
  // changes.
  list.head.next->previous = &node;
  list.head.next = &node;
}

void Unlink(TaskListNode& node) {
  // A null next marks a node in no list, which makes a second call harmless.
  if (!node.next) return;
  node.previous->next = node.next;
  node.next->previous = node.previous;
  node.next = node.previous = nullptr;
}

}  // namespace

// The flow must not be null. The axes are built from owner, so owner must stay declared before
// them in the class.
Screen::Screen(GameFlow* flow_, DisplayHook* hook_)
    : ScreenBase(flow_, hook_),
      owner(NextScreenOwner++),
      horizontalAxis(&MenuAxisX, owner),
      verticalAxis(&MenuAxisY, owner),
      gameNode{nullptr, nullptr, this},
      flow(flow_) {
  InsertFront(flow->gameScreens, gameNode);
}

Screen::~Screen() { Unlink(gameNode); }

DisplayHook* Screen::GetHook() const { return static_cast<DisplayHook*>(hook); }

void Screen::Present(void* argument) {
  if (auto* display = static_cast<Display*>(argument)) display->Present();
}

void Screen::PressInput(uint32_t flags) {
  // With Up held, pressing 0x03 leaves 0x01 fresh, yet HandleInput then runs both OnSelect and
  // OnUp, as it goes by all held flags.
  const uint32_t fresh = flags & ~inputFlags;
  inputFlags |= flags;
  if (fresh) {
    HandleInput();
    repeatDelay = kMenuFirstRepeatMs;
  }
}

void Screen::HandleInput() {
  if (inputFlags & kMenuSelect) OnSelect();
  if (inputFlags & kMenuUp) OnUp();
  if (inputFlags & kMenuDown) OnDown();
  if (inputFlags & kMenuLeft) OnLeft();
  if (inputFlags & kMenuRight) OnRight();
  if (inputFlags & kMenuBack) OnBack();
}

void Screen::Update(int32_t step, int32_t) {
  const int32_t ms = step / 1000;
  time += ms;
  const int32_t v = verticalAxis.GetValue();
  if (v > kMenuAxisThreshold) {
    PressInput(kMenuUp);
    inputFlags &= ~kMenuDown;
    axisMoved = 1;
  } else if (v < -kMenuAxisThreshold) {
    PressInput(kMenuDown);
    inputFlags &= ~kMenuUp;
    axisMoved = 1;
  } else {
    // The horizontal axis counts only while the vertical one is within the threshold.
    const int32_t h = horizontalAxis.GetValue();
    if (h < -kMenuAxisThreshold) {
      PressInput(kMenuLeft);
      inputFlags &= ~kMenuRight;
      axisMoved = 1;
    } else if (h > kMenuAxisThreshold) {
      PressInput(kMenuRight);
      inputFlags &= ~kMenuLeft;
      axisMoved = 1;
    } else if (axisMoved) {
      // Directions are dropped once, on the return to centre; clearing them on each idle pass
      // would also release those pressed through PressInput.
      axisMoved = 0;
      inputFlags &= ~kMenuDirections;
    }
  }
  if (repeatDelay > ms) {
    repeatDelay -= ms;
    return;
  }
  // The overshoot is carried over to keep the rate even: 10 ms left and a 16 ms step give 10 - 16
  // + 100 = 94.
  repeatDelay = inputFlags ? repeatDelay - ms + kMenuRepeatMs : 0;
  HandleInput();
}

Screen* Screen_Newest() {
  GameFlow* flow = Game_GetFlow();
  if (!flow) return nullptr;
  TaskListNode* n = flow->gameScreens.head.next;
  return n && n != &flow->gameScreens.tail ? static_cast<Screen*>(n->owner) : nullptr;
}

void Game_BeginDraw(Display* display) {
  Renderer* renderer = display ? display->GetRenderer() : nullptr;
  if (!renderer) return;
  renderer->Reset();
  GameRenderView.drawList = renderer;
}

namespace {

uint32_t BackgroundColour(int32_t colourId) {
  uint32_t colour = 0;
  const bool black = CurrentWorld && CurrentWorld->visionActive;
  if (!black) {
    if (const void* record = Resource_Entry(ResourceTable::Colour, colourId))
      std::memcpy(&colour, record, sizeof colour);
  }
  return colour;
}

}  // namespace

void Game_PresentAndClear(Display* display, int32_t colourId) {
  if (!display) return;
  display->PresentAndClear(BackgroundColour(colourId));
}

void Game_ClearFrame(Display* display, int32_t colourId) {
  Renderer* renderer = display ? display->GetRenderer() : nullptr;
  if (!renderer) return;
  RowsRecord rows{};
  // Only the low 16 bits of the colour word are used here.
  rows.colour = static_cast<uint16_t>(BackgroundColour(colourId));
  rows.rowCount = static_cast<int16_t>(display->GetHeight());
  renderer->ClearRows(rows);
  display->Unlock();
}
