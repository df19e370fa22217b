// Parse throughput of the URL parser on the urltestdata.json inputs (web-platform-tests, read from
// the conformance data in tests/data), repeated, beside node's URL on the same inputs in the same
// run. Prints URLs per second for both and their ratio. A benchmark, not a test: nothing is
// asserted.
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/url/url.h"

namespace {

struct Case {
  std::string input;
  std::optional<std::string> base;
};

std::optional<double> node_urls_per_second(const std::string& data_file, int rounds) {
  const std::string node = "/usr/bin/node";
  if (!std::filesystem::exists(node)) return std::nullopt;
  const std::string command =
      node + " " + LRK_NODE_BENCH + " " + data_file + " " + std::to_string(rounds);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return std::nullopt;
  std::array<char, 256> buffer{};
  const size_t n = std::fread(buffer.data(), 1, buffer.size() - 1, pipe.get());
  if (n == 0) return std::nullopt;
  return std::strtod(buffer.data(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::string data_file = std::string(LRK_TESTDATA_DIR) + "/wpt/urltestdata.json";
  std::ifstream in(data_file);
  const auto data = nlohmann::json::parse(in, nullptr, false);
  if (data.is_discarded()) {
    std::fprintf(stderr, "cannot read %s\n", data_file.c_str());
    return 1;
  }
  std::vector<Case> cases;
  for (const auto& c : data) {
    if (!c.is_object()) continue;
    Case one{c["input"].get<std::string>(), std::nullopt};
    if (c["base"].is_string()) one.base = c["base"].get<std::string>();
    cases.push_back(std::move(one));
  }

  size_t sink = 0;
  auto parse_all = [&] {
    for (const auto& c : cases) {
      std::optional<lrk::url::Url> base;
      if (c.base) {
        auto parsed_base = lrk::url::Url::parse(*c.base);
        if (parsed_base) base = std::move(*parsed_base);
      }
      auto url = lrk::url::Url::parse(c.input, base ? &*base : nullptr);
      sink += url ? url->href().size() : 1;
    }
  };
  parse_all();  // warm-up
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) parse_all();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double ours = static_cast<double>(cases.size()) * rounds / elapsed.count();

  std::printf("urltestdata inputs: %zu, rounds: %d (checksum %zu)\n", cases.size(), rounds, sink);
  std::printf("lrk::url::Url::parse  %12.0f URLs/s\n", ours);
  if (auto node = node_urls_per_second(data_file, rounds)) {
    std::printf("node URL              %12.0f URLs/s\n", *node);
    std::printf("ratio (lrk / node)    %12.2f\n", ours / *node);
  } else {
    std::printf("node URL              not available\n");
  }
  return 0;
}
