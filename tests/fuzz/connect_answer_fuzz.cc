// The answer to a Connect call: a 200's body decoded as either answer
// message, or an error whose shown text stays short whatever the server
// sent.
#include "contract/ingest_client.h"
#include "tests/fuzz/fuzz.h"
#include "zarnik/v1/ingest.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data,
                                      std::size_t size) {
  zk::platform::HttpResponse answer =
      zk::fuzz::Answer(zk::fuzz::Text(data, size));
  const long status = answer.status;
  zk::Result<std::string> body = zk::contract::AnswerBody(std::move(answer));
  if (!body.Ok()) {
    ZK_FUZZ_CHECK(status != 200);
    // The code, ": " and at most 500 bytes of the message and an ellipsis.
    ZK_FUZZ_CHECK(body.Error().Message().size() <= 600);
    return 0;
  }
  zarnik::v1::SendBatchResponse batch;
  if (batch.ParseFromString(*body)) {
    (void)(static_cast<std::int64_t>(batch.created_count()) +
           batch.duplicate_count());
  }
  zarnik::v1::RegisterMediaResponse media;
  (void)media.ParseFromString(*body);
  return 0;
}
