#pragma once
// What a window does with requests to close it when the application has a script to run first
// (sending the page's pending saves): run the script once, then close when it settles or when the
// deadline passes, whichever comes first, and exactly once.

#include <chrono>

namespace shell {

inline constexpr std::chrono::milliseconds before_close_deadline{2000};

class CloseRequest {
 public:
  // A close request from the user or the system. True for the first one only: the caller keeps
  // the window, runs the script and starts the deadline. Later requests keep the window too, as
  // its close is already on its way; they neither restart the script nor close it a second time.
  bool requested();
  // The script settled (finished, failed or was cancelled), or the deadline passed. True only for
  // the first of the two after the script started: the caller destroys the window then.
  bool settled() { return finish(); }
  bool deadline_passed() { return finish(); }

 private:
  enum class State { open, running, closed };
  bool finish();

  State state_ = State::open;
};

}  // namespace shell
