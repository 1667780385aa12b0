// What the commands take from the world beyond their call: the clock, the
// person at the terminal and whether each stream is one, the user's secret
// store, this computer's time zone, the installed program's path, and how
// long they wait for slow things. A default Env is the real world; tests
// hand the commands one of their own, in one place. A message that names a
// wait formats it from the same field.
#pragma once

#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "common/error.h"
#include "platform/platform.h"

namespace zk::desktop {

struct Env {
  // The name the program was called by, "zk" or "zarnik", as every message
  // names it.
  std::string name = "zarnik";
  std::function<absl::Time()> clock = [] { return absl::Now(); };
  // Where a person types answers, and whether one is there to type them.
  std::istream* terminal = &std::cin;
  std::function<bool()> at_a_terminal = [] {
    return platform::StdinIsTerminal();
  };
  // Whether standard error is a terminal, where progress lines are drawn.
  std::function<bool()> stderr_is_terminal = [] {
    return platform::StderrIsTerminal();
  };
  // The secret store's outbox-key item.
  std::function<Result<std::optional<std::string>>()> secret_read = [] {
    return platform::SecretRead();
  };
  std::function<Result<void>(const std::string&)> secret_save =
      [](const std::string& v) { return platform::SecretSave(v); };
  std::function<Result<void>()> secret_delete = [] {
    return platform::SecretDelete();
  };
  std::function<std::string()> system_zone = [] {
    return platform::SystemZone();
  };
  std::function<Result<std::string>()> installed_program = [] {
    return platform::ExecutablePath();
  };

  // How long a wp sync or demo send waits for another run that holds its
  // state or outbox folder; the limit of one call to the server, and of the
  // whole delivery.
  std::chrono::milliseconds run_lock_wait = std::chrono::seconds(10);
  std::chrono::milliseconds request_timeout = std::chrono::seconds(30);
  std::chrono::milliseconds delivery_timeout = std::chrono::minutes(5);
  // The limit of one listing question on WhatsApp's store.
  std::chrono::milliseconds look_timeout = std::chrono::seconds(30);
  // The limit of asking Shortcuts for its list of shortcuts.
  std::chrono::milliseconds list_timeout = std::chrono::seconds(20);
  // The limit of remove's script.
  std::chrono::milliseconds remove_timeout = std::chrono::seconds(20);
  // The limit of wp doctor's health request to the server, and of the
  // store health check of wp doctor and setup.
  std::chrono::milliseconds health_timeout = std::chrono::seconds(30);
  std::chrono::milliseconds store_check_timeout = std::chrono::seconds(10);
  // The limits of update's release.json request and installer download.
  std::chrono::milliseconds release_timeout = std::chrono::seconds(30);
  std::chrono::milliseconds download_timeout = std::chrono::seconds(600);
  // The limit of one run of the send shortcut, and how long the store is
  // watched for the message after it finished.
  std::chrono::milliseconds shortcut_timeout = std::chrono::seconds(120);
  std::chrono::milliseconds confirm_wait = std::chrono::seconds(15);
  std::chrono::milliseconds confirm_check = std::chrono::milliseconds(250);
  // The time a send allows the store's questions around the shortcut's run
  // and the wait, within its overall limit.
  std::chrono::milliseconds store_allowance = std::chrono::seconds(30);
  // How long setup waits for the click on Add Shortcut, and between looks.
  std::chrono::milliseconds add_wait = std::chrono::seconds(120);
  std::chrono::milliseconds add_check = std::chrono::seconds(1);
};

}  // namespace zk::desktop
