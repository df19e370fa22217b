// Benchmark, not a test: signature verification and unpacking of a 64 MiB update package, each
// beside the reference tool on the same file (`minisign -Vm`, `tar -xzf`), as ratios of medians.
//   bench_updates [runs]
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/updates/minisign.h"
#include "gtk/update_installer/package_unpack.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string read_file(const fs::path& path) {
  std::string bytes(fs::file_size(path), '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::uintmax_t tree_bytes(const fs::path& root) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

double median_ms(int runs, const std::function<void()>& setup, const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    if (setup) setup();
    const auto start = Clock::now();
    body();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// A bundle whose gzip-compressed tar archive is about 64 MiB: files of incompressible bytes
// beside files of text-like bytes, as an application bundle mixes binaries and resources.
void make_bundle(const fs::path& root) {
  std::mt19937_64 rng(42);
  fs::create_directories(root / "lib");
  fs::create_directories(root / "share");
  std::string data;
  for (int i = 0; i < 58; ++i) {
    data.resize(1 << 20);
    for (std::size_t j = 0; j < data.size(); j += 8) {
      const auto word = rng();
      std::memcpy(data.data() + j, &word, 8);
    }
    std::ofstream(root / "lib" / ("part" + std::to_string(i) + ".so"), std::ios::binary) << data;
  }
  static constexpr std::string_view kWords[] = {"larkfold ",  "window ", "update ",  "bundle ",
                                                "signature ", "\n",      "{\"k\": ", "0.3.0 "};
  for (int i = 0; i < 64; ++i) {
    data.clear();
    while (data.size() < (1 << 20)) data += kWords[rng() % std::size(kWords)];
    std::ofstream(root / "share" / ("res" + std::to_string(i) + ".txt"), std::ios::binary) << data;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (sodium_init() < 0) return 1;
  const fs::path dir =
      fs::temp_directory_path() / ("lrk-bench-updates-" + std::to_string(getpid()));
  fs::create_directories(dir / "src");
  make_bundle(dir / "src" / "larkfold");
  const fs::path pkg = dir / "larkfold.tar.gz";
  run("tar -czf " + pkg.string() + " -C " + (dir / "src").string() + " larkfold");
  const std::string keys = LRK_TEST_KEYS_DIR;
  run(std::string(LRK_MINISIGN) + " -S -s " + keys + "/test.key -m " + pkg.string() +
      " </dev/null >/dev/null");
  const std::string pubkey_b64 = base64(read_file(keys + "/test.pub"));
  const std::string sig_b64 = base64(read_file(pkg.string() + ".minisig"));
  std::printf("package: %.1f MiB, %d runs each, median times\n",
              static_cast<double>(fs::file_size(pkg)) / (1 << 20), runs);

  // 1. Verification of the hashed signature. larkfold verifies the package where the download put
  //    it, in memory; minisign streams the file from the page cache. Reading the file into memory
  //    first is shown as well.
  const double ours_read_verify = median_ms(runs, {}, [&] {
    const std::string package = read_file(pkg);
    auto ok = lrk::updates::minisign::verify_base64(
        pubkey_b64, sig_b64,
        {reinterpret_cast<const std::uint8_t*>(package.data()), package.size()});
    if (!ok) std::exit(1);
  });
  const double tool_verify = median_ms(runs, {}, [&] {
    run(std::string(LRK_MINISIGN) + " -Vm " + pkg.string() + " -p " + keys + "/test.pub -q");
  });

  // 2. Unpacking into a fresh folder: ours from memory (as after the download), tar from the file.
  const std::string package = read_file(pkg);
  const fs::path out = dir / "out";
  auto fresh = [&] {
    fs::remove_all(out);
    fs::create_directories(out);
    sync();
  };
  const double ours_unpack = median_ms(runs, fresh, [&] {
    auto ok = lrk::update_installer::unpack_package(
        {reinterpret_cast<const std::uint8_t*>(package.data()), package.size()},
        fs::canonical(out));
    if (!ok) {
      std::fprintf(stderr, "%s\n", ok.error().text.c_str());
      std::exit(1);
    }
  });
  if (tree_bytes(out) != tree_bytes(dir / "src" / "larkfold")) {
    std::fprintf(stderr, "unpacked tree differs in size from the source\n");
    return 1;
  }
  const double tool_unpack =
      median_ms(runs, fresh, [&] { run("tar -xzf " + pkg.string() + " -C " + out.string()); });

  const double ours_verify = median_ms(runs, {}, [&] {
    auto ok = lrk::updates::minisign::verify_base64(
        pubkey_b64, sig_b64,
        {reinterpret_cast<const std::uint8_t*>(package.data()), package.size()});
    if (!ok) std::exit(1);
  });
  std::printf("verify:  larkfold %8.1f ms   minisign -Vm %8.1f ms   ratio %.2f\n", ours_verify,
              tool_verify, ours_verify / tool_verify);
  std::printf("read file + verify: larkfold %8.1f ms   ratio %.2f\n", ours_read_verify,
              ours_read_verify / tool_verify);
  std::printf("unpack:  larkfold %8.1f ms   tar -xzf     %8.1f ms   ratio %.2f\n", ours_unpack,
              tool_unpack, ours_unpack / tool_unpack);
  fs::remove_all(dir);
  return 0;
}
