/*
 * Runs HTTP requests on a libcurl that is opened at run time and called through one table of
 * function pointers, kept for the life of the process. HttpDo turns a request into options on a
 * fresh handle, stops if libcurl refused one that Options noted, runs the transfer, and then makes
 * a response or an error of the outcome. During the transfer libcurl calls back to store headers
 * and body, to read an uploaded file and to ask whether to stop. Those callbacks work on pointers
 * to HttpDo's locals and arguments, so these must outlive the transfer. ResolveURL uses the same
 * table for address arithmetic and sends nothing.
 */
#include "platform/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <type_traits>

#include "absl/strings/str_format.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zk::platform {

namespace {

// The linker does not check these signatures, so each must match libcurl's own declaration.
// easy_setopt and easy_getinfo have to stay variadic, because some platforms pass variadic
// arguments differently from fixed ones.
struct Curl {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLU* (*url)();
  CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
  CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
  void (*url_cleanup)(CURLU*);
  void (*free)(void*);
};

#if defined(__APPLE__)
// By its full path: a bare name is looked up in /usr/local/lib first, where
// anything may sit.
constexpr const char* kLibcurl = "/usr/lib/libcurl.4.dylib";
#else
constexpr const char* kLibcurl = "libcurl.so.4";
#endif

// Loading is tried once per process and its outcome is kept: after a failure each later call
// returns the same error without trying again. The pointer returned is to a static table, so it
// stays valid.
Result<const Curl*> load() {
  static Curl c;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    // RTLD_NOW makes unresolved symbols fail here and not in the middle of a request. The handle
    // stays open on success because the table points into the library.
    void* h = dlopen(kLibcurl, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* e = dlerror();
      failure = e ? e : "cannot load libcurl";
    } else {
      bool ok = true;
      // The cast takes its type from the field being filled. One missing symbol clears ok for
      // good, so a partly filled table is not handed out.
      const auto sym = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
            dlsym(h, name));
        ok = ok && fn != nullptr;
      };
      sym(c.global_init, "curl_global_init");
      sym(c.easy_init, "curl_easy_init");
      sym(c.easy_setopt, "curl_easy_setopt");
      sym(c.easy_perform, "curl_easy_perform");
      sym(c.easy_getinfo, "curl_easy_getinfo");
      sym(c.easy_cleanup, "curl_easy_cleanup");
      sym(c.easy_strerror, "curl_easy_strerror");
      sym(c.slist_append, "curl_slist_append");
      sym(c.slist_free_all, "curl_slist_free_all");
      sym(c.url, "curl_url");
      sym(c.url_set, "curl_url_set");
      sym(c.url_get, "curl_url_get");
      sym(c.url_cleanup, "curl_url_cleanup");
      sym(c.free, "curl_free");
      if (!ok) {
        failure = "libcurl lacks a needed call";
      } else if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        failure = "libcurl cannot start";
      }
    }
  }
  if (!failure.empty()) return Error::New("http: " + failure);
  return &c;
}

// The protocol options as they were before libcurl 7.85 named them by
// strings; their numbers are part of libcurl's stable interface, and the
// names are deprecated in newer headers.
constexpr CURLoption kProtocolsBits = static_cast<CURLoption>(181);
constexpr CURLoption kRedirProtocolsBits = static_cast<CURLoption>(182);

// What collect works on. too_big carries the reason for a stop back to HttpDo, since libcurl
// itself reports just a failed write.
struct Sink {
  std::string* body;
  const std::function<bool(std::string_view)>* on_body;
  std::size_t max_body;
  bool too_big = false;
};

// libcurl calls this for each piece of the body. Returning a count other than size * n makes it
// end the transfer with a write error, which is how both a false from on_body and the size limit
// stop it.
size_t collect(char* data, size_t size, size_t n, void* out) {
  auto* sink = static_cast<Sink*>(out);
  if (*sink->on_body) {
    return (*sink->on_body)(std::string_view(data, size * n)) ? size * n : 0;
  }
  // Counted after decompression, so a small gzip bomb stops here too.
  if (sink->body->size() + size * n > sink->max_body) {
    // The piece that would cross the limit is dropped whole; a body of exactly max_body bytes
    // still passes.
    sink->too_big = true;
    return 0;
  }
  sink->body->append(data, size * n);
  return size * n;
}

// Called once for each header line, whose bytes have no terminating zero. The blank line that ends
// the headers has no colon and is skipped; repeated names are kept in the order they came.
size_t collectHeader(char* data, size_t size, size_t n, void* out) {
  auto* r = static_cast<HttpResponse*>(out);
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  if (line.rfind("HTTP/", 0) == 0) {  // a new response (after a redirect)
    // With a 302 followed by a 200, the 302's headers go, so Header() cannot return a value from
    // an earlier hop.
    r->headers.clear();
    r->status_line = std::string(line);
  } else if (const std::size_t colon = line.find(':');
             colon != std::string_view::npos) {
    r->headers.emplace_back(std::string(TrimSpace(line.substr(0, colon))),
                            std::string(TrimSpace(line.substr(colon + 1))));
  }
  return size * n;
}

// An upload in progress: setBody has already moved `f` to the offset, and `left` counts the bytes
// still to send.
struct FileBody {
  std::FILE* f;
  long long left;
};

// Returning 0 tells libcurl that the body is complete. With 100000 bytes left and a buffer of
// 65536, the calls give 65536, then 34464, then 0, even if the file goes on after that part.
size_t readFile(char* buf, size_t size, size_t n, void* in) {
  auto* b = static_cast<FileBody*>(in);
  const size_t want =
      std::min<long long>(static_cast<long long>(size * n), b->left);
  if (want == 0) return 0;
  const size_t got = std::fread(buf, 1, want, b->f);
  // The file ended or failed before the announced length was sent. A 0 here would look like a
  // normal end, so the transfer is aborted.
  if (got == 0) return CURL_READFUNC_ABORT;
  b->left -= static_cast<long long>(got);
  return got;
}

// libcurl also calls this while no data moves, so a stalled transfer still notices an interrupt. A
// result of 1 aborts it, and transferError then asks the same two questions to name the cause.
int progress(void* ctx, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const Context*>(ctx)->Expired() || Interrupted() ? 1 : 0;
}

}  // namespace

// "HTTP/1.1 404 Not Found" gives "404 Not Found"; a status line without a space gives the bare
// number.
std::string HttpResponse::StatusText() const {
  const std::size_t sp = status_line.find(' ');
  return sp == std::string::npos ? std::to_string(status)
                                 : status_line.substr(sp + 1);
}

// A missing header and an empty one both give "".
std::string HttpResponse::Header(std::string_view name) const {
  const std::string want = AsciiLower(name);
  for (const auto& [k, v] : headers) {
    if (AsciiLower(k) == want) return v;
  }
  return "";
}

namespace {

// Sets a handle's options and keeps the first one libcurl refuses. Every
// option is checked: one that libcurl refuses (an old libcurl, a build
// without a feature) would silently drop a deadline, a limit or the rule on
// where redirects may go.
class Options {
 public:
  Options(const Curl& c, CURL* e) : c_(c), e_(e) {}

  // easy_setopt is variadic and converts nothing, so T must be exactly the type libcurl reads for
  // the option: a long option needs 1L, not 1.
  template <typename T>
  void Set(const char* name, CURLoption opt, T value) {
    note(name, c_.easy_setopt(e_, opt, value));
  }
  // Only http and https, for the request and for every redirect; where
  // redirects must stay on https, only https. The numeric form stands in
  // for a libcurl that lacks the named one.
  void Protocols(const char* name, CURLoption named, CURLoption bits,
                 bool https_only) {
    const CURLcode rc =
        c_.easy_setopt(e_, named, https_only ? "https" : "http,https");
    // Just an unknown option leads to the numeric form; any other refusal is noted as it is.
    if (rc != CURLE_UNKNOWN_OPTION) return note(name, rc);
    Set(name, bits,
        https_only ? long{CURLPROTO_HTTPS}
                   : long{CURLPROTO_HTTP | CURLPROTO_HTTPS});
  }
  // The refusal, if any, as the request's error.
  Result<void> Check(const HttpRequest& req) const {
    if (refused_ == CURLE_OK) return Ok();
    return Error::New(absl::StrFormat("%s %s: libcurl refused %s: %s",
                                      req.method, req.url, refused_name_,
                                      c_.easy_strerror(refused_)));
  }

 private:
  void note(const char* name, CURLcode rc) {
    if (rc != CURLE_OK && refused_ == CURLE_OK) {
      refused_ = rc;
      refused_name_ = name;
    }
  }

  const Curl& c_;
  CURL* e_;
  CURLcode refused_ = CURLE_OK;
  const char* refused_name_ = "";
};

// The request's method and body: none, a string, or a part of a file.
Result<void> setBody(Options& o, const Curl& c, CURL* e, const HttpRequest& req,
                     std::unique_ptr<std::FILE, int (*)(std::FILE*)>& file,
                     FileBody& fb) {
  // The order decides between conflicting fields: HEAD sends no body even if one is set, and
  // body_file wins over body.
  if (req.method == "HEAD") {
    o.Set("NOBODY", CURLOPT_NOBODY, 1L);
  } else if (!req.body_file.empty()) {
    // The file and `fb` belong to the caller because libcurl reads from them during the transfer,
    // after this function has returned.
    file.reset(std::fopen(req.body_file.c_str(), "rb"));
    if (!file || std::fseek(file.get(), req.body_offset, SEEK_SET) != 0) {
      return Error::New(absl::StrFormat("http: cannot read %s", req.body_file));
    }
    fb = {file.get(), req.body_length};
    o.Set("UPLOAD", CURLOPT_UPLOAD, 1L);
    o.Set("READFUNCTION", CURLOPT_READFUNCTION, &readFile);
    o.Set("READDATA", CURLOPT_READDATA, &fb);
    c.easy_setopt(e, CURLOPT_INFILESIZE_LARGE,
                  static_cast<curl_off_t>(req.body_length));
    // CURLOPT_UPLOAD alone would send PUT; this puts the request's own method in its place.
    o.Set("CUSTOMREQUEST", CURLOPT_CUSTOMREQUEST, req.method.c_str());
  } else if (req.method == "POST" || !req.body.empty()) {
    o.Set("POST", CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying, so req.body must stay unchanged until the
    // transfer ends. The size is given separately, which lets the body hold zero bytes, as binary
    // protobuf does.
    o.Set("POSTFIELDS", CURLOPT_POSTFIELDS, req.body.data());
    c.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                  static_cast<curl_off_t>(req.body.size()));
    if (req.method != "POST")
      o.Set("CUSTOMREQUEST", CURLOPT_CUSTOMREQUEST, req.method.c_str());
  } else if (req.method != "GET") {
    o.Set("CUSTOMREQUEST", CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  return Ok();
}

// The error of a transfer that did not complete.
Error transferError(const Curl& c, CURLcode rc, const Context& ctx,
                    const HttpRequest& req) {
  // Asked first, because an interrupt and a passed deadline abort through the same callback and
  // give the same libcurl code. When both hold, the interrupt is reported.
  if (Interrupted()) {
    return Error::WithCause(
        absl::StrFormat("%s %s: interrupted", req.method, req.url),
        ErrInterrupted);
  }
  // A time-out arrives in two ways: libcurl's own timer gives the code, while the progress
  // callback gives a plain abort with the context expired. Both get the same cause, so callers
  // test for one error.
  if (rc == CURLE_OPERATION_TIMEDOUT || ctx.Expired()) {
    return Error::WithCause(absl::StrFormat("%s %s: %s", req.method, req.url,
                                            ErrHttpTimeout.Message()),
                            ErrHttpTimeout);
  }
  return Error::New(
      absl::StrFormat("%s %s: %s", req.method, req.url, c.easy_strerror(rc)));
}

}  // namespace

Result<HttpResponse> HttpDo(const Context& ctx, const HttpRequest& req) {
  Result<const Curl*> lib = load();
  if (!lib.Ok()) return lib.Error();
  const Curl& c = **lib;
  std::unique_ptr<CURL, void (*)(CURL*)> h(c.easy_init(), c.easy_cleanup);
  if (!h) return Error::New("http: cannot start a request");
  curl_slist* headers = nullptr;
  for (const std::string& hd : req.headers)
    headers = c.slist_append(headers, hd.c_str());
  // CURLOPT_HTTPHEADER keeps a pointer to the list, so the list is freed at the end of the
  // function, after the transfer.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> hold(headers,
                                                          c.slist_free_all);

  auto timeout = req.timeout;
  // Rounded up, so that 0.4 ms left becomes 1 ms and not 0. With a 30000 ms limit and 1.2 ms left,
  // the request gets 2 ms.
  if (auto left = ctx.Left()) {
    timeout =
        std::min(timeout, std::chrono::ceil<std::chrono::milliseconds>(*left));
  }
  // libcurl takes a time-out of 0 as no limit at all, so a spent deadline has to end here.
  if (timeout <= std::chrono::milliseconds(0)) return ErrHttpTimeout;
  HttpResponse resp;
  CURL* e = h.get();
  Options o(c, e);
  o.Set("URL", CURLOPT_URL, req.url.c_str());
  o.Protocols("PROTOCOLS", CURLOPT_PROTOCOLS_STR, kProtocolsBits, false);
  o.Set("NOSIGNAL", CURLOPT_NOSIGNAL, 1L);
  o.Set("TIMEOUT_MS", CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  o.Set("HTTPHEADER", CURLOPT_HTTPHEADER, headers);
  o.Set("WRITEFUNCTION", CURLOPT_WRITEFUNCTION, &collect);
  Sink sink{&resp.body, &req.on_body, req.max_body};
  o.Set("WRITEDATA", CURLOPT_WRITEDATA, &sink);
  o.Set("HEADERFUNCTION", CURLOPT_HEADERFUNCTION, &collectHeader);
  o.Set("HEADERDATA", CURLOPT_HEADERDATA, &resp);
  o.Set("XFERINFOFUNCTION", CURLOPT_XFERINFOFUNCTION, &progress);
  o.Set("XFERINFODATA", CURLOPT_XFERINFODATA, &ctx);
  // libcurl calls the progress function only while NOPROGRESS is 0; without this line interrupts
  // would not stop a transfer.
  o.Set("NOPROGRESS", CURLOPT_NOPROGRESS, 0L);
  o.Set("USERAGENT", CURLOPT_USERAGENT, "zarnik");
  if (req.accept_gzip) {
    // This both sends the Accept-Encoding header and makes libcurl decompress the answer, so
    // collect counts and stores plain bytes.
    o.Set("ACCEPT_ENCODING", CURLOPT_ACCEPT_ENCODING, "gzip");
  }
  if (req.max_redirects > 0) {
    // Without this option a redirect is an ordinary response, with its 3xx status and Location
    // header.
    o.Set("FOLLOWLOCATION", CURLOPT_FOLLOWLOCATION, 1L);
    o.Set("MAXREDIRS", CURLOPT_MAXREDIRS, req.max_redirects);
    o.Protocols("REDIR_PROTOCOLS", CURLOPT_REDIR_PROTOCOLS_STR,
                kRedirProtocolsBits, req.redirect_https_only);
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, std::fclose);
  FileBody fb{nullptr, 0};
  if (Result<void> b = setBody(o, c, e, req, file, fb); !b.Ok())
    return b.Error();
  // Set only notes a refusal, so this must come before the transfer, or the request would run
  // without the refused option.
  if (Result<void> checked = o.Check(req); !checked.Ok()) {
    return checked.Error();
  }
  const CURLcode rc = c.easy_perform(e);
  // Looked at before rc, which in this case is a mere write error that does not mention the limit.
  if (sink.too_big) {
    return Error::New(
        absl::StrFormat("%s %s: the answer is larger than %d bytes", req.method,
                        req.url, req.max_body));
  }
  if (rc != CURLE_OK) return transferError(c, rc, ctx, req);
  // No option makes libcurl fail on an HTTP error status, so a 404 or 503 gets here and is
  // returned as a response.
  c.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &resp.status);
  char* effective = nullptr;
  c.easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective);
  if (effective) resp.effective_url = effective;
  // Judges where the transfer ended, in addition to the protocol limit set on redirects. An
  // unchanged address passes whatever its scheme, so this flag does not by itself forbid a first
  // request over http.
  if (req.redirect_https_only && resp.effective_url != req.url &&
      resp.effective_url.rfind("https://", 0) != 0) {
    return Error::New(absl::StrFormat("%s %s: redirected away from https to %s",
                                      req.method, req.url, resp.effective_url));
  }
  return resp;
}

Result<std::string> ResolveURL(const std::string& base,
                               const std::string& ref) {
  Result<const Curl*> lib = load();
  if (!lib.Ok()) return lib.Error();
  const Curl& c = **lib;
  std::unique_ptr<CURLU, void (*)(CURLU*)> u(c.url(), c.url_cleanup);
  if (c.url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      c.url_set(u.get(), CURLUPART_URL, ref.c_str(), 0) != CURLUE_OK) {
    return Error::New(
        absl::StrFormat("cannot resolve %s against %s", Quote(ref), base));
  }
  char* out = nullptr;
  if (c.url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK) {
    return Error::New(
        absl::StrFormat("cannot resolve %s against %s", Quote(ref), base));
  }
  // The text was allocated by libcurl, so it is copied and then released with libcurl's own free.
  std::string s(out);
  c.free(out);
  return s;
}

}  // namespace zk::platform
