/*
 * Checks that create_app_context returns the built-in identity, default icon, updater settings,
 * deep-link schemes and embedded pages. It also checks that run_on_thread_with_stack runs its
 * callback on a thread whose stack is at least the size asked for. Each AppContext test builds its
 * own context, so the tests share no state.
 */
#include "app/embedded_context.h"

#include <gtest/gtest.h>

#include "app/context_thread.h"
#include "core/context/asset_lookup.h"

namespace lrk::app {
namespace {

TEST(AppContext, HoldsTheIdentityPagesIconAndSettings) {
  auto context = create_app_context();
  // The error text is streamed so that a failed context says why.
  ASSERT_TRUE(context.has_value()) << context.error().text;
  EXPECT_EQ(context->identity.product_name, "larkfold");
  // The version this build was configured with (the project's, or a release's own).
  EXPECT_EQ(context->identity.version, LRK_BUILT_VERSION);
  EXPECT_EQ(context->identity.description, "larkfold desktop shell");
  EXPECT_EQ(context->identity.package_name, "larkfold-desktop");
  EXPECT_TRUE(context->identity.authors.empty());

  EXPECT_EQ(context->default_icon.width, 32u);
  EXPECT_EQ(context->default_icon.height, 32u);
  // Each pixel takes four bytes, so 32 * 32 * 4 = 4096, and the fourth byte of each pixel is read
  // as its alpha.
  ASSERT_EQ(context->default_icon.pixels.size(), 4096u);
  // Transparent corners around a near-black square.
  EXPECT_EQ(context->default_icon.pixels[3], 0);
  // Pixel 4 * 32 + 16 = 144 starts at byte 576, so adding 3 reads its alpha at byte 579.
  const auto centre_row = 4 * (32 * 4 + 16);
  EXPECT_EQ(context->default_icon.pixels[centre_row + 3], 255);

  ASSERT_EQ(context->updater.endpoints.size(), 1u);  // one update source, no other is tried
  EXPECT_EQ(context->updater.pubkey.size(), 152u);
  EXPECT_EQ(context->deep_link_schemes, std::vector<std::string>{"larkfold"});
}

TEST(AppContext, EveryPathOfTheLocalOriginYieldsTheSplashPage) {
  auto context = create_app_context();
  ASSERT_TRUE(context.has_value());
  // The empty path and a path ending in a slash are included, and every one must resolve to
  // /index.html rather than to nullptr.
  for (const char* path : {"/", "/index.html", "/index", "/settings", "/a/b/", ""}) {
    SCOPED_TRACE(path);
    const EmbeddedAsset* asset = find_asset(context->assets, path);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->path, "/index.html");
    EXPECT_NE(asset->bytes.find("<title>larkfold</title>"), std::string_view::npos);
  }
}

TEST(ContextThread, RunsWithTheRequestedStack) {
  std::size_t stack = 0;
  auto ran = run_on_thread_with_stack(kContextThreadStack, [&stack] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(ran.has_value());
  // The check is GE rather than EQ because the reported size may be larger than the one asked for;
  // if the callback never ran, stack stays 0 and this fails.
  EXPECT_GE(stack, kContextThreadStack);
}

}  // namespace
}  // namespace lrk::app
