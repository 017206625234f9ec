// A console for tests: keys are queued, output is kept.
#pragma once

#include <deque>
#include <string>

#include "platform/console.h"

class FakeConsole : public ConsoleBackend {
 public:
  void Write(std::string_view bytes) override { screen.append(bytes); }
  void WriteError(std::string_view text) override { errors.append(text); }
  bool KeyWaiting() override { return type_ahead && !keys.empty(); }
  int ReadKey() override {
    if (keys.empty()) return -1;
    int key = keys.front();
    keys.pop_front();
    return key;
  }
  void Clear() override { ++clears; }
  void SetCursor(int row, int column) override {
    cursor_row = row;
    cursor_column = column;
  }

  void Type(std::string_view text) {
    for (unsigned char c : text) keys.push_back(c);
  }

  /// True: queued keys are waiting at a keyboard (the output's abort check sees
  /// them). False: they come only to a read that waits, as from a pipe.
  bool type_ahead = true;
  std::string screen;
  std::string errors;
  std::deque<int> keys;
  int clears = 0;
  int cursor_row = -1, cursor_column = -1;
};
