// Errors as values. An Error carries a message and, optionally, the error it
// was made from (its cause) or the errors it joins. Callers test for a named
// error by identity with Is(), which walks every cause and joined error;
// texts are for people only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zk {

class Error {
 public:
  // A new error with its own identity.
  static Error New(std::string message);
  // An error whose message is `message` and whose cause is `cause`; the
  // message usually already holds the cause's text.
  static Error WithCause(std::string message, const Error& cause);
  // "prefix" followed by the cause's message, with `cause` kept as the cause.
  friend Error Wrap(std::string_view prefix, const Error& cause);
  // Both errors, their messages one per line.
  friend Error Join(const Error& a, const Error& b);

  const std::string& Message() const { return node_->message; }
  // The messages of the errors this one joins (Join), each once, in order;
  // this error's own message when it joins none. A list of problems stays
  // a list: no caller takes the joined text apart.
  std::vector<std::string> Parts() const;
  // True when this error, any cause below it or any joined error is
  // `target` itself.
  bool Is(const Error& target) const;

 private:
  struct Node {
    std::string message;
    std::vector<std::shared_ptr<const Node>> causes;
    bool joined = false;  // made by Join: its causes are its parts
  };
  static void partsOf(const Node* node, std::vector<std::string>& out);
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  static bool isIn(const Node* node, const Node* target);

  std::shared_ptr<const Node> node_;
};

Error Wrap(std::string_view prefix, const Error& cause);
Error Join(const Error& a, const Error& b);

// A value or the error that stands in its place.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  Result(zk::Error error) : v_(std::move(error)) {}  // NOLINT

  bool Ok() const { return v_.index() == 0; }
  T& Value() & { return std::get<0>(v_); }
  const T& Value() const& { return std::get<0>(v_); }
  T&& Value() && { return std::get<0>(std::move(v_)); }
  const zk::Error& Error() const { return std::get<1>(v_); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }
  T& operator*() & { return Value(); }
  const T& operator*() const& { return Value(); }

 private:
  std::variant<T, zk::Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(zk::Error error)
      : error_(std::make_shared<zk::Error>(std::move(error))) {}  // NOLINT

  bool Ok() const { return error_ == nullptr; }
  const zk::Error& Error() const { return *error_; }

 private:
  std::shared_ptr<zk::Error> error_;
};

inline Result<void> Ok() { return {}; }

}  // namespace zk
