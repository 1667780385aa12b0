// demo send: the synthetic scenario to a server, for trying one without
// WhatsApp.
#include <unistd.h>

#include <filesystem>

#include "absl/strings/str_format.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/features/demo-data/send.h"
#include "apps/desktop/options.h"
#include "apps/desktop/output/progress.h"
#include "apps/desktop/process.h"
#include "apps/desktop/settings/records.h"
#include "platform/platform.h"

namespace zk::desktop {

void demoSendOptions(OptionSet& set) {
  set.Text("server", "API base URL; overrides ZARNIK_SERVER", "");
  set.Number("seed", "scenario seed; the same seed sends the same content", 1);
  set.Text("account", "the salesperson's own number in E.164", "+99900000101");
  set.Text("device", "desktop app device ID sent with every call",
           "demo-device-0001");
}

int demoSend(const Call& c) {
  OptionSet set(calledAs + " demo send");
  demoSendOptions(set);
  if (auto refused = parseOptionsOnly(set, c.words, c.out, c.err))
    return *refused;
  Result<settings::Config> config =
      settings::Load(c.lookup, set.GetText("server"));
  if (!config.ok()) {
    c.err << absl::StrFormat("%s: configuration:\n%s\n", calledAs,
                             config.error().Message());
    return exitUsage;
  }
  std::string dir = config->outbox_dir;
  const bool temporary = dir.empty();
  if (temporary) {
    dir = std::filesystem::temp_directory_path().string() +
          "/zarnik-demo-outbox-XXXXXX";
    if (!mkdtemp(dir.data())) {
      c.err << absl::StrFormat("%s: mkdir %s: %s\n", calledAs, dir,
                               std::strerror(errno));
      return exitFailed;
    }
  }
  // A wp sync may share this outbox: one run at a time.
  Result<platform::FolderLock> lock = lockForRun(dir, c.env.runLockWait);
  if (!lock.ok()) {
    c.err << absl::StrFormat("%s demo send: %s\n", calledAs,
                             lock.error().Message());
    return exitFailed;
  }
  Result<std::unique_ptr<outbox::Outbox>> box =
      outbox::Outbox::Open(dir, config->outbox_key);
  if (!box.ok()) {
    c.err << absl::StrFormat("%s: %s\n", calledAs, box.error().Message());
    return exitFailed;
  }
  demo_data::Options o;
  o.server = config->server;
  o.seed = set.GetNumber("seed");
  o.account = set.GetText("account");
  zarnik::v1::CollectorInfo app;
  app.set_version(version);
  app.set_device_id(set.GetText("device"));
  o.app = app;
  o.outbox = box->get();
  o.request_timeout = std::chrono::seconds(30);
  ProgressLine progress(c.err, platform::StderrIsTerminal());
  o.uploader.progress = [&](std::int64_t sent, std::int64_t size) {
    progress.Show(absl::StrFormat("uploading: %s of %s", byteCount(sent),
                                  byteCount(size)));
  };
  demo_data::Summary summary;
  Result<void> result = demo_data::Send(
      Context::Background().WithTimeout(std::chrono::minutes(5)), o, summary);
  progress.Clear();
  Result<std::vector<std::uint64_t>> left = (*box)->ids();
  if (!left.ok())
    result = result.ok() ? left.error() : Join(result.error(), left.error());
  const std::size_t count = left.ok() ? left->size() : 0;
  if (temporary && left.ok() && count == 0) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (ec) {
      Error e = Error::New(absl::StrFormat("remove %s: %s", dir, ec.message()));
      result = result.ok() ? e : Join(result.error(), e);
    }
  }
  std::string lines;
  for (const std::string& l : summary.Lines()) lines += l + "\n";
  lines += absl::StrFormat("outbox_left=%d\n", count);
  c.out << lines;
  c.out.flush();
  if (!result.ok()) {
    c.err << absl::StrFormat("%s demo send: %s\n", calledAs,
                             result.error().Message());
    if (count > 0) {
      c.err << absl::StrFormat(
          "%s demo send: %d unconfirmed items stay in the outbox at %s\n",
          calledAs, count, dir);
    }
    return exitFailed;
  }
  return exitOK;
}

}  // namespace zk::desktop
