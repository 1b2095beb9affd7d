// The task loop: the program runs as timed tasks. A Task runs when at least
// its minimum step has passed, with the elapsed time clamped to its maximum
// step. A ScreenHook binds one screen to the frame loop and to an output
// argument (the game's display); its screen is updated, drawn and presented
// only in frames in which the screen's task ran. Task, hook and screen lists
// insert at the front, so the newest runs first.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"

// A task or the screen hook was changed while it was being updated.
inline constexpr StatusCode kTaskBusy = 0x1500;

class Task;
class ScreenHook;
class ScreenBase;
class ControlMap;

// An intrusive list node; the lists have head and tail sentinels.
struct TaskListNode {
  TaskListNode* next;
  TaskListNode* previous;
  void* owner;
};

struct TaskNodeList {
  TaskListNode head;
  TaskListNode tail;
};

class Task {
 public:
  // Raises a clock failure.
  Task(int32_t minimumStep, int32_t maximumStep);
  virtual ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  virtual void Update(int32_t step, int32_t elapsed) = 0;
  virtual void BeforeUpdate() {}
  virtual void Suspend() {}
  virtual void Resume() {}

  void Tick();

  int32_t step = 0;
  int32_t elapsed = 0;
  int32_t minimumStep;
  int32_t maximumStep;
  uint32_t updating = 0;
  TaskNodeList screens;
  TaskListNode node;
  uint64_t lastTick = 0;
};

class ScreenHook {
 public:
  explicit ScreenHook(void* argument);
  virtual ~ScreenHook();
  ScreenHook(const ScreenHook&) = delete;
  ScreenHook& operator=(const ScreenHook&) = delete;

  virtual void Suspend();
  virtual void Resume();

  void* argument;
  uint32_t busy = 0;
  TaskListNode node;
  ScreenBase* screen = nullptr;
};

class ScreenBase {
 public:
  // Raises 0x1500 when the task is updating or the hook is busy.
  ScreenBase(Task* task, ScreenHook* hook);
  virtual ~ScreenBase();
  ScreenBase(const ScreenBase&) = delete;
  ScreenBase& operator=(const ScreenBase&) = delete;

  virtual void Update(int32_t step, int32_t elapsed) = 0;
  virtual void Draw(void* argument) = 0;
  virtual void Present(void* argument);
  virtual void Activate();
  virtual void Deactivate();

  void SetControlMap(ControlMap* map);

  TaskListNode node;
  Task* task;
  ScreenHook* hook;
  ControlMap* controlMap = nullptr;
};

extern TaskNodeList TaskList;
extern TaskNodeList ScreenHookList;
extern ScreenBase* CurrentScreen;

// Presenting on the hook argument; the display layer installs its own.
using TaskLoopPresentFunction = void (*)(void* argument);
extern TaskLoopPresentFunction TaskLoop_PresentHook;

void TaskLoop_RunFrame();
void TaskLoop_SuspendAll();
void TaskLoop_ResumeAll();

DECLARE_MODULE(TaskLoopModule);
