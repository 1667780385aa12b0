// Reactions to a message. They are no rows: WhatsApp keeps them in the
// reacted message's ZWAMESSAGEINFO.ZRECEIPTINFO, a protobuf whose field 7
// holds others' reactions (7.1, repeated: 2 the reactor's ID, 3 the emoji)
// and your own (7.2: 2 the emoji).
#pragma once

#include <string_view>
#include <vector>

#include "apps/desktop/features/read-whatsapp-on-this-computer/answers.h"

namespace zk::read_whatsapp_on_this_computer {

// The reactions in a ZRECEIPTINFO blob, in stored order, with `who` "me"
// for your own and names left empty. A blob that does not parse, or holds
// no reaction, gives none: one damaged blob never fails a command.
std::vector<Reaction> ReactionsIn(std::string_view receipt_info);

}  // namespace zk::read_whatsapp_on_this_computer
