#include "apps/desktop/features/read-whatsapp-on-this-computer/reactions.h"

#include <google/protobuf/io/coded_stream.h>

#include <cstdint>
#include <functional>
#include <string>

namespace zk::read_whatsapp_on_this_computer {

namespace {

using google::protobuf::io::CodedInputStream;

// Calls `field` with each length-delimited field of one protobuf message
// and skips the others: the receipt blob has no published schema, so it is
// read by its field numbers alone (a generated message would need one).
// False when the bytes are no whole protobuf message.
bool eachBytesField(
    std::string_view data,
    const std::function<void(std::uint32_t, std::string_view)>& field) {
  CodedInputStream in(reinterpret_cast<const std::uint8_t*>(data.data()),
                      static_cast<int>(data.size()));
  for (;;) {
    const std::uint32_t tag = in.ReadTag();
    if (tag == 0) return in.CurrentPosition() == static_cast<int>(data.size());
    const std::uint32_t number = tag >> 3;
    if (number == 0) return false;
    switch (tag & 7) {
      case 0: {
        std::uint64_t v;
        if (!in.ReadVarint64(&v)) return false;
        break;
      }
      case 1: {
        std::uint64_t v;
        if (!in.ReadLittleEndian64(&v)) return false;
        break;
      }
      case 2: {
        std::uint32_t size;
        std::string bytes;
        if (!in.ReadVarint32(&size) ||
            size >
                data.size() - static_cast<std::size_t>(in.CurrentPosition()) ||
            !in.ReadString(&bytes, static_cast<int>(size))) {
          return false;
        }
        field(number, bytes);
        break;
      }
      case 5: {
        std::uint32_t v;
        if (!in.ReadLittleEndian32(&v)) return false;
        break;
      }
      default:
        return false;  // groups, or no wire type at all
    }
  }
}

}  // namespace

std::vector<Reaction> ReactionsIn(std::string_view receipt_info) {
  std::vector<Reaction> out;
  bool whole = true;
  const bool parsed = eachBytesField(
      receipt_info, [&](std::uint32_t n, std::string_view reactions) {
        if (n != 7) return;
        whole = whole && eachBytesField(reactions, [&](std::uint32_t kind,
                                                       std::string_view one) {
                  if (kind != 1 && kind != 2) return;
                  Reaction r;
                  r.who = kind == 2 ? "me" : "";
                  const std::uint32_t emoji_field = kind == 2 ? 2 : 3;
                  const bool ok = eachBytesField(
                      one, [&](std::uint32_t f, std::string_view v) {
                        if (f == emoji_field) r.emoji = std::string(v);
                        if (kind == 1 && f == 2) r.who = std::string(v);
                      });
                  // An emptied emoji is a reaction taken back.
                  if (ok && !r.emoji.empty() && !r.who.empty())
                    out.push_back(r);
                });
      });
  if (!parsed || !whole) return {};
  return out;
}

}  // namespace zk::read_whatsapp_on_this_computer
