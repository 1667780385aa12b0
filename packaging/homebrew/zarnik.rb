# Homebrew formula: builds zarnik from source and installs the program, the
# zk link, the manual page and the shell completions, the same set the
# macOS installer puts in place.
#
#   brew install --build-from-source packaging/homebrew/zarnik.rb
class Zarnik < Formula
  desc "Answers a salesperson's day from WhatsApp on this Mac"
  homepage "https://docs.quendrovik.com/zarnik"
  url "https://github.com/quendrovik/zarnik/archive/refs/tags/v0.2.13.tar.gz"
  # The release's own digest goes here when the tag is made.
  sha256 "0000000000000000000000000000000000000000000000000000000000000000"
  license :cannot_represent
  head "https://github.com/quendrovik/zarnik.git", branch: "main"

  depends_on "cmake" => :build
  depends_on "pkg-config" => :build
  depends_on "abseil"
  depends_on "icu4c"
  depends_on "nlohmann-json"
  depends_on "openssl@3"
  depends_on "protobuf"
  depends_on "sqlite"

  def install
    args = %w[-DZK_TESTS=OFF -DZK_WERROR=OFF -DZK_SIGN_SHORTCUT=OFF]
    system "cmake", "-S", ".", "-B", "build", *args, *std_cmake_args
    system "cmake", "--build", "build", "--target", "zarnik", "zk_docs"
    system "cmake", "--install", "build"
  end

  test do
    assert_equal "zarnik #{version}", shell_output("#{bin}/zarnik version").strip
    assert_equal "zarnik #{version}", shell_output("#{bin}/zk version").strip
    assert_predicate man1/"zarnik.1", :exist?
    assert_predicate zsh_completion/"_zarnik", :exist?
  end
end
