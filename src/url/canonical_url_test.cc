/*
 * Exercises CanonicalUrl through its public interface, from text to validity, spans, port and
 * inner URL. The filesystem tests follow the inner URL through construction, copying and
 * reassignment, and show that an invalid outer URL has none. The port table runs through each
 * fallback of EffectivePort(), and the last test separates empty components from absent ones.
 */
#include "url/canonical_url.h"

#include <string>

#include "gtest/gtest.h"

namespace url {
namespace {

TEST(CanonicalUrlTest, DefaultIsEmptyAndInvalid) {
  const CanonicalUrl url;
  EXPECT_EQ(url.Spec(), "");
  EXPECT_FALSE(url.IsValid());
  EXPECT_FALSE(url.Layout().scheme.is_present());
  EXPECT_EQ(url.InnerUrl(), nullptr);
  EXPECT_EQ(url.EffectivePort(), -1);
}

TEST(CanonicalUrlTest, FileSystemUrlHoldsItsInnerUrl) {
  const CanonicalUrl url("filesystem:http://host/temporary/a");
  ASSERT_TRUE(url.IsValid());
  EXPECT_EQ(url.ComponentText(url.Layout().path), "/a");
  const CanonicalUrl* inner = url.InnerUrl();
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->IsValid());
  // Both hold the same full text; only the layouts differ, so the inner scheme span starts after
  // "filesystem:" and reads "http".
  EXPECT_EQ(inner->Spec(), url.Spec());
  EXPECT_EQ(inner->ComponentText(inner->Layout().scheme), "http");
  EXPECT_EQ(inner->ComponentText(inner->Layout().host), "host");
  EXPECT_EQ(inner->ComponentText(inner->Layout().path), "/temporary");
  EXPECT_EQ(inner->EffectivePort(), 80);
  EXPECT_EQ(inner->InnerUrl(), nullptr);

  // Copies are deep and keep the inner URL.
  CanonicalUrl copy = url;
  ASSERT_NE(copy.InnerUrl(), nullptr);
  EXPECT_NE(copy.InnerUrl(), inner);
  EXPECT_EQ(copy.InnerUrl()->Spec(), inner->Spec());
  // Assigning a URL without an inner one must drop the copy's, while the original keeps its own.
  copy = CanonicalUrl("http://x/");
  EXPECT_EQ(copy.InnerUrl(), nullptr);
  EXPECT_NE(url.InnerUrl(), nullptr);
}

TEST(CanonicalUrlTest, InvalidFileSystemUrlHasNoInnerUrl) {
  const CanonicalUrl url("filesystem:http://host/");
  EXPECT_FALSE(url.IsValid());
  EXPECT_EQ(url.InnerUrl(), nullptr);
}

TEST(CanonicalUrlTest, EffectivePort) {
  const struct {
    std::string text;
    int port;
  } kCases[] = {
      {"http://h/", 80},       {"http://h:8080/", 8080},
      {"https://h/", 443},     {"ftp://h/", 21},
      {"gopher://h/", 70},     {"ws://h:0/", 0},
      {"file:///x", -1},       {"quic-transport://h/", -1},
      {"ssh://host:22/x", -1}, {"mailto:a", -1},
      {"http://", 80},         {"http://h:99999/", -2},
      {"host/path", -1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CanonicalUrl(c.text).EffectivePort(), c.port) << c.text;
  }
}

TEST(CanonicalUrlTest, ComponentTextOfAbsentAndEmptySpans) {
  const CanonicalUrl url("http://h/?#");
  // An empty query and an absent port both read as "", so only is_present() tells them apart.
  EXPECT_EQ(url.ComponentText(url.Layout().query), "");
  EXPECT_TRUE(url.Layout().query.is_present());
  EXPECT_EQ(url.ComponentText(url.Layout().port), "");
  EXPECT_FALSE(url.Layout().port.is_present());
}

}  // namespace
}  // namespace url
