// A cancellation context: the deadline that a command's work runs under.
// Queries, child processes and HTTP requests check it and stop when it has
// passed, failing with ErrDeadline.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

#include "common/error.h"

namespace zk {

inline const Error ErrDeadline = Error::New("context deadline exceeded");

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // No deadline.
  static Context Background() { return Context(); }

  // This context narrowed to end at most `d` from now.
  Context WithTimeout(Clock::duration d) const {
    Context c = *this;
    const Clock::time_point at = Clock::now() + d;
    c.deadline_ = deadline_ ? std::min(*deadline_, at) : at;
    return c;
  }

  const std::optional<Clock::time_point>& Deadline() const { return deadline_; }
  bool Expired() const { return deadline_ && Clock::now() >= *deadline_; }
  // Time left until the deadline, never negative; nullopt without one.
  std::optional<Clock::duration> Left() const {
    if (!deadline_) return std::nullopt;
    return std::max(Clock::duration::zero(), *deadline_ - Clock::now());
  }

 private:
  std::optional<Clock::time_point> deadline_;
};

}  // namespace zk
