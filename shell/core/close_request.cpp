/*
 * A three-state guard: open becomes running on the first request, and running becomes closed once.
 */
#include "shell/core/close_request.h"

namespace shell {

bool CloseRequest::requested() {
  if (state_ != State::open) return false;
  state_ = State::running;
  return true;
}

bool CloseRequest::finish() {
  if (state_ != State::running) return false;
  state_ = State::closed;
  return true;
}

}  // namespace shell
