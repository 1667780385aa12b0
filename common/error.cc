/*
 * Builds errors as immutable shared nodes that point to their causes, so wrapping or joining
 * shares the earlier nodes. Is searches that graph for a node, while Parts splits joined errors
 * into messages.
 */
#include "common/error.h"

namespace zk {

Error Error::New(std::string message) {
  return Error(std::make_shared<const Node>(Node{std::move(message), {}}));
}

Error Error::WithCause(std::string message, const Error& cause) {
  return Error(
      std::make_shared<const Node>(Node{std::move(message), {cause.node_}}));
}

Error Wrap(std::string_view prefix, const Error& cause) {
  return Error::WithCause(std::string(prefix) + cause.Message(), cause);
}

Error Join(const Error& a, const Error& b) {
  return Error(std::make_shared<const Error::Node>(
      Error::Node{a.Message() + "\n" + b.Message(), {a.node_, b.node_}, true}));
}

// Descends through joined nodes only; a join that was wrapped again counts as one part.
void Error::partsOf(const Node* node, std::vector<std::string>& out) {
  if (!node->joined) {
    out.push_back(node->message);
    return;
  }
  for (const auto& c : node->causes) partsOf(c.get(), out);
}

std::vector<std::string> Error::Parts() const {
  std::vector<std::string> out;
  partsOf(node_.get(), out);
  return out;
}

bool Error::isIn(const Node* node, const Node* target) {
  // Compares identity, not text: two errors made separately with equal messages do not match.
  if (node == target) return true;
  for (const auto& c : node->causes) {
    if (isIn(c.get(), target)) return true;
  }
  return false;
}

bool Error::Is(const Error& target) const {
  return isIn(node_.get(), target.node_.get());
}

}  // namespace zk
