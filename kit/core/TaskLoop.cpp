/*
 * Drives the program one frame at a time: tasks are ticked first, then the screen hooks update,
 * draw and present their screens. The two passes are linked by the task's elapsed field, which a
 * tick sets to 0 when too little time has passed, so that the second pass skips the task's
 * screens. The updating and busy flags are held during these calls and make the ScreenBase
 * constructor refuse a task or hook in use. CurrentScreen decides which task dispatches control
 * events.
 */
#include "kit/core/TaskLoop.h"

#include "kit/core/Catch.h"
#include "kit/core/ControlMap.h"
#include "kit/core/Controls.h"
#include "kit/core/Timer.h"

// An empty list is two sentinels pointing at each other, so inserting and unlinking need no
// special case for the ends.
constinit TaskNodeList TaskList{{&TaskList.tail, nullptr, nullptr}, {nullptr, &TaskList.head, nullptr}};
constinit TaskNodeList ScreenHookList{{&ScreenHookList.tail, nullptr, nullptr},
                                      {nullptr, &ScreenHookList.head, nullptr}};
constinit ScreenBase* CurrentScreen = nullptr;
constinit TaskLoopPresentFunction TaskLoop_PresentHook = nullptr;

namespace {

void InitList(TaskNodeList& list) {
  list.head = {&list.tail, nullptr, nullptr};
  list.tail = {nullptr, &list.head, nullptr};
}

void InsertFront(TaskNodeList& list, TaskListNode& node, void* owner) {
  node.owner = owner;
  node.previous = &list.head;
  node.next = list.head.next;
  list.head.next->previous = &node;
  list.head.next = &node;
}

// Clearing the links makes a second removal do nothing, which a task destroyed after
// TaskLoop_Shutdown relies on.
void Remove(TaskListNode& node) {
  if (node.previous) node.previous->next = node.next;
  if (node.next) node.next->previous = node.previous;
  node.next = node.previous = nullptr;
}

// Clears a flag however the block is left: a status raised by an update or a
// draw must not leave the task or hook looking busy to the next mode change.
struct FlagScope {
  explicit FlagScope(uint32_t& f) : flag(f) { flag = 1; }
  ~FlagScope() { flag = 0; }
  uint32_t& flag;
};

template <class T, class F>
void ForEach(TaskNodeList& list, F&& f) {
  // Only the tail sentinel has a null next, which ends the walk. A node inserted during the walk
  // goes in at the front, behind the current position, and is first visited on the next walk.
  for (TaskListNode* n = list.head.next; n && n->next;) {
    TaskListNode* following = n->next;  // the call may unlink n
    f(static_cast<T*>(n->owner));
    n = following;
  }
}

void TaskLoop_Shutdown() {
  while (TaskList.head.next != &TaskList.tail) Remove(*TaskList.head.next);
}

}  // namespace

// ---------------------------------------------------------------------------

Task::Task(int32_t minimumStep_, int32_t maximumStep_) : minimumStep(minimumStep_), maximumStep(maximumStep_) {
  InitList(screens);
  node = {nullptr, nullptr, this};
  uint64_t now = 0;
  // The clock is read before the task is linked, so a raised failure leaves no half-made task in
  // TaskList.
  Status_Throw(Timer_GetMicroseconds(&now));
  lastTick = now;
  InsertFront(TaskList, node, this);
}

Task::~Task() { Remove(node); }

void Task::Tick() {
  uint64_t now = 0;
  Status_Throw(Timer_GetMicroseconds(&now));
  elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(lastTick));
  // A short tick leaves lastTick alone, so time adds up: with a minimum of 10000, a tick at 4000
  // does nothing and one at 11000 runs with elapsed 11000.
  if (elapsed < minimumStep) {
    elapsed = 0;
    return;
  }
  // With a maximum of 50000 and 70000 elapsed, Update gets a step of 50000 and the full 70000
  // beside it.
  step = elapsed < maximumStep ? elapsed : maximumStep;
  if (CurrentScreen && CurrentScreen->task == this) ControlEvents_Dispatch();
  BeforeUpdate();
  // Raised only after the control events and BeforeUpdate, which may therefore still create
  // screens on this task.
  FlagScope scope(updating);
  Update(step, elapsed);
  // The time was read before Update, so the duration of the update counts towards the next tick.
  lastTick = now;
}

// ---------------------------------------------------------------------------

ScreenHook::ScreenHook(void* argument_) : argument(argument_) { InsertFront(ScreenHookList, node, this); }
ScreenHook::~ScreenHook() { Remove(node); }

void ScreenHook::Suspend() {
  if (screen) screen->Deactivate();
}

void ScreenHook::Resume() {
  if (screen) screen->Activate();
}

// ---------------------------------------------------------------------------

ScreenBase::ScreenBase(Task* task_, ScreenHook* hook_) : task(task_), hook(hook_) {
  node = {nullptr, nullptr, this};
  if (task->updating) Status_Throw(Status_Make(kTaskBusy));
  InsertFront(task->screens, node, this);
  if (hook->busy) {
    // The object is not made, so it must not stay in the task's list.
    Remove(node);
    Status_Throw(Status_Make(kTaskBusy));
  }
  // A new screen replaces the hook's earlier one, which stays in its task's list but is no longer
  // drawn through this hook.
  hook->screen = this;
}

ScreenBase::~ScreenBase() {
  if (CurrentScreen == this) CurrentScreen = nullptr;
  Remove(node);
  // The hook must not keep a pointer to a screen that is gone.
  if (hook && hook->screen == this) hook->screen = nullptr;
}

void ScreenBase::Present(void* argument) {
  if (TaskLoop_PresentHook) TaskLoop_PresentHook(argument);
}

void ScreenBase::SetControlMap(ControlMap* map) {
  controlMap = map;
  Activate();
}

void ScreenBase::Activate() {
  ControlMap_SetActive(controlMap);
  CurrentScreen = this;
}

void ScreenBase::Deactivate() {
  if (CurrentScreen == this) CurrentScreen = nullptr;
  ControlMap_SetActive(nullptr);
}

// ---------------------------------------------------------------------------

void TaskLoop_RunFrame() {
  ForEach<Task>(TaskList, [](Task* t) { t->Tick(); });
  ForEach<ScreenHook>(ScreenHookList, [](ScreenHook* h) {
    ScreenBase* s = h->screen;
    if (!s) return;
    FlagScope scope(h->busy);
    Task* t = s->task;
    if (t->elapsed != 0) {
      s->Update(t->step, t->elapsed);
      s->Draw(h->argument);
      s->Present(h->argument);
    }
  });
}

void TaskLoop_SuspendAll() {
  ForEach<Task>(TaskList, [](Task* t) { t->Suspend(); });
  ForEach<ScreenHook>(ScreenHookList, [](ScreenHook* h) {
    if (h->screen) h->Suspend();
  });
}

void TaskLoop_ResumeAll() {
  ForEach<Task>(TaskList, [](Task* t) { t->Resume(); });
  ForEach<ScreenHook>(ScreenHookList, [](ScreenHook* h) {
    if (h->screen) h->Resume();
  });
}

DEFINE_MODULE(TaskLoopModule, {Module_NoInit, TaskLoop_Shutdown}, {ControlsModule_Open, ControlsModule_Close},
              {CatchModule_Open, CatchModule_Close}, {TimerModule_Open, TimerModule_Close},
              {Noop_ReturnZero, Noop_Void})
