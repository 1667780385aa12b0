#include "apps/desktop/features/outbox/outbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/support.h"

namespace zk::outbox {
namespace {

using zk::testing::ReadAll;
using zk::testing::TempDir;
using zk::testing::WriteAll;

class OutboxTest : public ::testing::Test {
 protected:
  std::unique_ptr<Outbox> open(const std::string& key = std::string(32, 'k')) {
    Result<std::unique_ptr<Outbox>> box =
        Outbox::Open(dir_ / "outbox", Key::FromBytes(key).Value());
    EXPECT_TRUE(box.Ok()) << box.Error().Message();
    return std::move(*box);
  }
  std::string path(std::uint64_t id) {
    return dir_ / ("outbox/" + Outbox::FileName(id));
  }
  TempDir dir_;
};

TEST_F(OutboxTest, PutGetConfirmRoundTrip) {
  auto box = open();
  const std::string data("secret text\0with nul", 20);
  Result<std::uint64_t> id = box->Put("whatsapp-batch", data);
  ASSERT_TRUE(id.Ok());
  EXPECT_EQ(*id, 1u);
  EXPECT_TRUE(
      std::filesystem::exists(dir_ / "outbox/00000000000000000001.item"));
  Result<Item> item = box->Get(1);
  ASSERT_TRUE(item.Ok()) << item.Error().Message();
  EXPECT_EQ(item->label, "whatsapp-batch");
  EXPECT_EQ(item->data, data);
  // Nothing of the text lies in the clear.
  EXPECT_EQ(ReadAll(path(1)).find("secret"), std::string::npos);
  EXPECT_EQ(ReadAll(path(1)).substr(0, 8), "ZKOUTBX1");
  struct stat st {};
  ASSERT_EQ(stat(path(1).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir_ / "outbox").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(box->Confirm(1).Ok());
  ASSERT_TRUE(box->Confirm(1).Ok());  // already gone
  Result<Item> gone = box->Get(1);
  ASSERT_FALSE(gone.Ok());
  EXPECT_TRUE(gone.Error().Is(ErrNotFound));
  EXPECT_EQ(gone.Error().Message(), "outbox: item not found: 1");
}

TEST_F(OutboxTest, AnItemIsNeverReplaced) {
  // Two openings that both think ID 1 is free: the second Put fails and the
  // first item stays as it was, with no temporary file left.
  auto first = open();
  auto second = open();
  ASSERT_TRUE(first->Put("a", "first").Ok());
  Result<std::uint64_t> again = second->Put("b", "second");
  ASSERT_FALSE(again.Ok());
  EXPECT_NE(again.Error().Message().find("File exists"), std::string::npos)
      << again.Error().Message();
  EXPECT_EQ(first->Get(1)->data, "first");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "outbox")) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{Outbox::FileName(1)});
}

TEST_F(OutboxTest, KeyLengthIsCheckedBeforeTheDisk) {
  for (std::size_t n : {31u, 33u}) {
    Result<Key> key = Key::FromBytes(std::string(n, 'k'));
    ASSERT_FALSE(key.Ok());
    EXPECT_EQ(key.Error().Message(),
              "outbox: key is " + std::to_string(n) + " bytes, want 32");
  }
  // A key made from neither text nor bytes opens nothing.
  Result<std::unique_ptr<Outbox>> box = Outbox::Open(dir_ / "outbox", Key());
  ASSERT_FALSE(box.Ok());
  EXPECT_EQ(box.Error().Message(), "outbox: key is 0 bytes, want 32");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "outbox"));
  EXPECT_EQ(Key::FromText(std::string(43, 'A') + "=")->Bytes(),
            std::string(32, '\0'));
  EXPECT_FALSE(Key::FromText("AAAA").has_value());
}

TEST_F(OutboxTest, IDsContinueAfterTheHighestAndStrayFilesAreIgnored) {
  {
    auto box = open();
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(box->Put("l", "d").Ok());
    for (std::uint64_t id = 1; id <= 12; ++id) {
      if (id != 3 && id != 12) {
        ASSERT_TRUE(box->Confirm(id).Ok());
      }
    }
  }
  std::filesystem::create_directory(dir_ / "outbox/5.item");
  WriteAll(dir_ / "outbox/abc.item", "x");
  WriteAll(dir_ / "outbox/12.tmp", "x");
  WriteAll(dir_ / "outbox/.tmp-123", "x");
  WriteAll(path(13) + ".part-a1b2c3", "x");  // a write killed midway
  WriteAll(dir_ / "outbox/7.item", "x");
  auto box = open();
  EXPECT_EQ(*box->Ids(), (std::vector<std::uint64_t>{3, 7, 12}));
  EXPECT_EQ(*box->Put("l", "d"), 13u);
  Result<Item> seven = box->Get(7);  // looks for the zero-padded name
  EXPECT_TRUE(seven.Error().Is(ErrNotFound));
}

TEST_F(OutboxTest, DamagedMovedOrForeignItemsDoNotOpenAndStay) {
  auto box = open();
  ASSERT_TRUE(box->Put("a", "one").Ok());
  ASSERT_TRUE(box->Put("b", "two").Ok());
  std::filesystem::rename(path(1), path(5));
  Result<Item> moved = box->Get(5);
  ASSERT_FALSE(moved.Ok());
  EXPECT_TRUE(moved.Error().Is(ErrDecrypt));
  EXPECT_EQ(moved.Error().Message(),
            "outbox: item cannot be decrypted with this key: item 5");
  auto other = open(std::string(32, 'x'));
  EXPECT_TRUE(other->Get(2).Error().Is(ErrDecrypt));
  std::string bytes = ReadAll(path(2));
  bytes[30] ^= 1;
  WriteAll(path(2), bytes);
  EXPECT_TRUE(box->Get(2).Error().Is(ErrDecrypt));
  WriteAll(path(3), std::string(19, 'Z'));
  EXPECT_EQ(box->Get(3).Error().Message(),
            "outbox: item cannot be decrypted with this key: item 3 has no "
            "outbox header");
  WriteAll(path(4), "ZKOUTBY1" + std::string(40, 'x'));
  EXPECT_NE(box->Get(4).Error().Message().find("no outbox header"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(path(2)));
  EXPECT_TRUE(std::filesystem::exists(path(5)));
}

// A run stopped between the link into the set-aside folder and the unlink
// from the outbox leaves one item in both: the next set-aside finishes the
// move. Other bytes under the name there keep both, nothing lost.
TEST_F(OutboxTest, AnInterruptedSetAsideFinishes) {
  auto other = open(std::string(32, 'x'));
  ASSERT_TRUE(other->Put("a", "one").Ok());
  ASSERT_TRUE(other->Put("b", "two").Ok());
  auto box = open();
  Result<std::vector<std::uint64_t>> unopened = box->Unopened();
  ASSERT_TRUE(unopened.Ok());
  EXPECT_EQ(*unopened, (std::vector<std::uint64_t>{1, 2}));
  const std::string aside = box->AsideDir() + "/";
  std::filesystem::create_directories(aside);
  std::filesystem::create_hard_link(path(1), aside + Outbox::FileName(1));
  WriteAll(aside + Outbox::FileName(2), "someone else's bytes");
  ASSERT_TRUE(box->SetAside(1).Ok());
  ASSERT_TRUE(box->SetAside(2).Ok());
  EXPECT_TRUE(box->Ids()->empty());
  EXPECT_EQ(ReadAll(aside + Outbox::FileName(2)), "someone else's bytes");
  EXPECT_TRUE(std::filesystem::exists(aside + Outbox::FileName(2) + ".2"));
  // Both still open under the key they were sealed with.
  auto back = Outbox::Open(box->AsideDir(),
                           Key::FromBytes(std::string(32, 'x')).Value());
  ASSERT_TRUE(back.Ok());
  EXPECT_EQ((*back)->Get(1)->data, "one");
}

// An item that cannot be read is neither taken for one sealed under
// another key nor passed over.
TEST_F(OutboxTest, AnItemThatCannotBeReadStopsTheSetAside) {
  auto box = open();
  ASSERT_TRUE(box->Put("a", "one").Ok());
  std::filesystem::remove(path(1));
  std::filesystem::create_directory(path(1) + ".d");
  std::filesystem::create_symlink(path(1) + ".d", path(1));
  EXPECT_FALSE(box->Unopened().Ok());
}

TEST_F(OutboxTest, LabelsOfAnyLength) {
  auto box = open();
  const std::string long_label(200, 'L');
  const std::uint64_t a = *box->Put(long_label, "x");
  const std::uint64_t b = *box->Put("", "");
  EXPECT_EQ(box->Get(a)->label, long_label);
  EXPECT_EQ(box->Get(a)->data, "x");
  EXPECT_EQ(box->Get(b)->label, "");
  EXPECT_EQ(box->Get(b)->data, "");
  // 8 magic + 12 nonce + 2 length bytes + 200 label + 1 data + 16 tag.
  EXPECT_EQ(ReadAll(path(a)).size(), 8u + 12 + 2 + 200 + 1 + 16);
}

TEST_F(OutboxTest, AFailedWriteLeavesNoPartialItem) {
  auto box = open();
  // A folder where the item's file would go makes its creation fail.
  std::filesystem::create_directories(path(1) + "/x");
  Result<std::uint64_t> id = box->Put("l", "data");
  ASSERT_FALSE(id.Ok());
  EXPECT_EQ(id.Error().Message().rfind("outbox: create ", 0), 0u);
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "outbox")) {
    EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos)
        << e.path();
  }
  EXPECT_EQ(*box->Put("l", "data"), 2u);  // the failed ID stays used
}

}  // namespace
}  // namespace zk::outbox
