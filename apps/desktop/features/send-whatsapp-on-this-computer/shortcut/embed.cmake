# Writes the bytes of IN into OUT as the C++ constant kSignedShortcut.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" n)
math(EXPR bytes "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" body "${body}")
file(WRITE "${OUT}" "// Generated from the send shortcut's file; do not edit.\n"
  "#include \"apps/desktop/features/send-whatsapp-on-this-computer/shortcuts.h\"\n"
  "namespace zk::send_whatsapp_on_this_computer {\nnamespace {\nconst unsigned char kBytes[${bytes}] = {\n${body}\n};\n}\n"
  "const std::string_view kSignedShortcut(reinterpret_cast<const char*>(kBytes), ${bytes});\n}\n")
