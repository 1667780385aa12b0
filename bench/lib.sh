# What the benchmarks share: the release build and the generated stores.
# Sourced from the repository's top folder.

# Builds the release configuration's targets.
release_build() {
  cmake --preset release >/dev/null
  cmake --build build -j"$(nproc)" --target "$@" >/dev/null
}

# Prints the folder of a generated store (NAME, CHATS, MESSAGES, SEED and
# the index set, real unless named), made on first use and kept; needs
# make-example-store built.
generated_store() {
  local indexes=${5:-real} store="build/$1-$2-$3"
  [[ "$indexes" == real ]] || store+="-$indexes"
  if [[ ! -f "$store/ChatStorage.sqlite" ]]; then
    # Kept only when it was made whole: a stopped run leaves no store.
    build/make-example-store "$store.tmp" --chats "$2" --messages "$3" \
      --seed "$4" --now 1797000000 --indexes "$indexes" >/dev/null || return 1
    rm -rf "$store" && mv "$store.tmp" "$store"
  fi
  echo "$store"
}

# Prints the folder of a copy of STORE with the message index older versions
# of this program assumed, ZWAMESSAGE (ZCHATSESSION, ZMESSAGEDATE), added:
# the same command on both shows what the real index set costs.
assumed_index_copy() {
  local copy="$1-assumed-index"
  if [[ ! -f "$copy/ChatStorage.sqlite" ]]; then
    rm -rf "$copy.tmp" && mkdir -p "$copy.tmp"
    cp "$1"/* "$copy.tmp"/
    sqlite3 "$copy.tmp/ChatStorage.sqlite" \
      "CREATE INDEX ZWAMESSAGE_ZCHATSESSION_ZMESSAGEDATE ON ZWAMESSAGE (ZCHATSESSION, ZMESSAGEDATE);"
    mv "$copy.tmp" "$copy"
  fi
  echo "$copy"
}
