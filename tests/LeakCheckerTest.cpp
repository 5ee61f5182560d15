// The sanitized build's leak check at exit survives the software renderer's thread
// storage wherever the heap puts it (see SanitizerOptions.cpp).
#if defined(__SANITIZE_ADDRESS__)

#include "SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char* kDrawingTest = "Trails.CopiesStreakTowardsTheCentre";
constexpr uintptr_t kPage = 4096;

// The drawing test, after `pads` filter patterns that match nothing: each holds one
// more small heap chunk, which moves the chunks allocated after it along the page.
soundtest::ChildResult RunDrawing(int pads, const std::string& options) {
  std::string filter = kDrawingTest;
  for (int i = 0; i < pads; ++i) filter += ":NoSuchSuiteAtAllHere" + std::to_string(i) + ".x";
  return soundtest::RunInChild(filter, {{"ASAN_OPTIONS", options}});
}

// Where the first dynamic thread storage block on the heap begins, as the checker's
// own log has it when it intercepts __tls_get_addr.
std::optional<uintptr_t> FirstHeapBlock(const std::string& log) {
  const std::string mark = "; tls_beg: ";
  for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    const uintptr_t begin = std::strtoull(log.c_str() + at + mark.size(), nullptr, 16);
    if (begin >= 0x600000000000u && begin < 0x640000000000u) return begin;  // the sanitizer's heap
  }
  return std::nullopt;
}

constexpr const char* kIntercepting = "detect_leaks=0:intercept_tls_get_addr=1:verbosity=2";

TEST(LeakChecker, SurvivesAThreadStorageBlockSixteenBytesIntoAPage) {
  const auto first = FirstHeapBlock(RunDrawing(0, kIntercepting).output);
  const auto second = FirstHeapBlock(RunDrawing(1, kIntercepting).output);
  if (!first || !second || *second == *first)
    GTEST_SKIP() << "no dynamic thread storage on the heap that a filter pattern moves";

  // The padding that puts the block 16 bytes into a page.
  const uintptr_t step = *second - *first;
  int pads = -1;
  for (int k = 0; k < int(kPage) && pads < 0; ++k)
    if ((*first + step * uintptr_t(k)) % kPage == 16) pads = k;
  ASSERT_GE(pads, 0) << "a step of " << step << " bytes never reaches 16 bytes into a page";
  const auto placed = FirstHeapBlock(RunDrawing(pads, kIntercepting).output);
  ASSERT_TRUE(placed.has_value());
  ASSERT_EQ(*placed % kPage, 16u) << "with " << pads << " patterns the block moved elsewhere";

  // The hazard is real: intercepting, the checker crashes at exit after the test passed.
  const soundtest::ChildResult crashed = RunDrawing(pads, "detect_leaks=1:intercept_tls_get_addr=1");
  EXPECT_NE(crashed.exitCode, 0);
  EXPECT_NE(crashed.output.find("LeakSanitizer has encountered a fatal error"), std::string::npos)
      << crashed.output;

  // With this program's defaults the same run checks its leaks and passes.
  soundtest::ExpectChildPassed(RunDrawing(pads, "detect_leaks=1"));
}

}  // namespace

#endif
