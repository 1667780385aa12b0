#include "common/error.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

const Error ErrNamed = Error::New("named: failed");

TEST(ErrorTest, IsFindsTheCauseThroughWrapsByIdentityNotText) {
  Error e = Wrap("outer: ", Wrap("inner: ", ErrNamed));
  EXPECT_EQ(e.Message(), "outer: inner: named: failed");
  EXPECT_TRUE(e.Is(ErrNamed));
  EXPECT_FALSE(e.Is(Error::New("named: failed")));  // same text, other error
  EXPECT_FALSE(ErrNamed.Is(e));
}

TEST(ErrorTest, JoinPrintsOnePerLineAndKeepsBothCauses) {
  const Error other = Error::New("second");
  Error j = Join(Wrap("first: ", ErrNamed), other);
  EXPECT_EQ(j.Message(), "first: named: failed\nsecond");
  EXPECT_TRUE(j.Is(ErrNamed));
  EXPECT_TRUE(j.Is(other));
  EXPECT_TRUE(Wrap("x: ", j).Is(other));
  // Its parts stay a list, a message with a line feed of its own included;
  // a wrapped join is one part.
  EXPECT_EQ(Join(j, Error::New("third\nline")).Parts(),
            (std::vector<std::string>{"first: named: failed", "second",
                                      "third\nline"}));
  EXPECT_EQ(Wrap("x: ", j).Parts(),
            std::vector<std::string>{"x: first: named: failed\nsecond"});
}

TEST(ErrorTest, ResultHoldsValueOrError) {
  Result<int> good = 3;
  ASSERT_TRUE(good.Ok());
  EXPECT_EQ(*good, 3);
  Result<int> bad = ErrNamed;
  ASSERT_FALSE(bad.Ok());
  EXPECT_TRUE(bad.Error().Is(ErrNamed));
  Result<void> v = Ok();
  EXPECT_TRUE(v.Ok());
  Result<void> w = ErrNamed;
  EXPECT_TRUE(w.Error().Is(ErrNamed));
}

}  // namespace
}  // namespace zk
