#pragma once
// The toolbar's own cursor while the in-game toolbar holds the input: moved
// by raw mouse records, confined to the game window.
#include <cstdint>

#include "RecursiveLock.h"

// The game window the cursor is confined to, in desktop coordinates.
struct GameWindowRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct CursorPosition {
  int32_t x;
  int32_t y;
};

class MousePosManager {
 public:
  int MoveBy(int32_t dx, int32_t dy);
  void SetPosition(int32_t x, int32_t y);
  CursorPosition GetPosition();
  void SetWindow(const GameWindowRect& window);

 private:
  Core::RecursiveLock lock_;
  int32_t x_ = 0;
  int32_t y_ = 0;
  GameWindowRect window_;
};
