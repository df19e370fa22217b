// Benchmark, not a test: the update flow from a package file of 8, 64 and 256 MiB, beside the
// reference tools on the same files: signature verification against `minisign -Vm`, unpacking
// against `tar -xzf`, both in turn against the two tools in turn, and the peak resident memory of
// each (ru_maxrss, see peak_rss.cpp). Every measurement runs as a process of its own, larkfold's
// and the tool's in alternating order; figures are medians with their spread (min-max).
//   bench_updates [rounds] [sizes in MiB...]
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "core/updates/minisign.h"
#include "gtk/update_installer/package_unpack.h"

#include <fcntl.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

void run_shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

struct Sample {
  double ms;
  double peak_mib;
};

// Runs argv as a child process (through bench_peak_rss): wall time and peak resident memory.
Sample measure(const std::vector<std::string>& argv, const fs::path& rss_file) {
  std::vector<std::string> full = {LRK_PEAK_RSS, rss_file.string()};
  full.insert(full.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (const auto& a : full) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) std::exit(1);
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", argv[0].c_str());
    std::exit(1);
  }
  const double kib = std::strtod(read_file(rss_file).c_str(), nullptr);
  return {ms, kib / 1024.0};
}

std::uintmax_t tree_bytes(const fs::path& root) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

struct Stats {
  double median, low, high;
};
Stats stats(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

// A bundle whose gzip-compressed tar archive is about `mib` MiB: incompressible files beside
// text-like files, as an application bundle mixes binaries and resources.
void make_bundle(const fs::path& root, int mib) {
  std::mt19937_64 rng(42);
  fs::create_directories(root / "lib");
  fs::create_directories(root / "share");
  std::ofstream(root / ".larkfold-bundle") << "app.larkfold.desktop\n";
  std::string data;
  for (int i = 0; i < mib * 58 / 64; ++i) {
    data.resize(1 << 20);
    for (std::size_t j = 0; j < data.size(); j += 8) {
      const auto word = rng();
      std::memcpy(data.data() + j, &word, 8);
    }
    std::ofstream(root / "lib" / ("part" + std::to_string(i) + ".so"), std::ios::binary) << data;
  }
  static constexpr std::string_view kWords[] = {"larkfold ",  "window ", "update ",  "bundle ",
                                                "signature ", "\n",      "{\"k\": ", "0.3.0 "};
  for (int i = 0; i < mib; ++i) {
    data.clear();
    while (data.size() < (1 << 20)) data += kWords[rng() % std::size(kWords)];
    std::ofstream(root / "share" / ("res" + std::to_string(i) + ".txt"), std::ios::binary) << data;
  }
}

// The child processes: larkfold's verification of a package file as the download streams it (in
// 64 KiB pieces), its unpacking from the open file, and both in turn (the flow after a download).
int child_verify(const char* pubkey_b64, const char* sig_b64, const char* package) {
  namespace minisign = lrk::updates::minisign;
  auto key = minisign::parse_public_key(*minisign::decode_base64(pubkey_b64));
  auto sig = minisign::parse_signature(*minisign::decode_base64(sig_b64));
  if (!key || !sig) return 1;
  auto verifier = minisign::PackageVerifier::start(*key, *sig);
  if (!verifier || !minisign::verify_trusted_comment(*key, *sig)) return 1;
  const int fd = open(package, O_RDONLY | O_CLOEXEC);
  std::vector<std::uint8_t> piece(64 * 1024);
  ssize_t n = 0;
  while ((n = read(fd, piece.data(), piece.size())) > 0)
    verifier->update({piece.data(), static_cast<std::size_t>(n)});
  close(fd);
  return n == 0 && verifier->finish() ? 0 : 1;
}

int child_unpack(const char* package, const char* out) {
  const int fd = open(package, O_RDONLY | O_CLOEXEC);
  auto done = lrk::update_installer::unpack_package(fd, fs::canonical(out));
  close(fd);
  if (!done) std::fprintf(stderr, "%s\n", done.error().text.c_str());
  return done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  lrk::ProgramState state;
  if (argc == 5 && std::strcmp(argv[1], "--verify") == 0)
    return child_verify(argv[2], argv[3], argv[4]);
  if (argc == 4 && std::strcmp(argv[1], "--unpack") == 0) return child_unpack(argv[2], argv[3]);
  if (argc == 6 && std::strcmp(argv[1], "--flow") == 0)
    return child_verify(argv[2], argv[3], argv[4]) || child_unpack(argv[4], argv[5]);

  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {8, 64, 256};
  if (sodium_init() < 0) return 1;
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string keys = LRK_TEST_KEYS_DIR;
  const std::string pubkey_b64 = base64(read_file(keys + "/test.pub"));

  std::printf("%d rounds per size, alternating order; median [min-max]\n", rounds);
  std::printf("%-8s %-8s %-28s %-28s %-7s %-18s %-18s\n", "package", "step", "larkfold ms",
              "tool ms", "ratio", "larkfold peak MiB", "tool peak MiB");
  for (int mib : sizes) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("lrk-bench-updates-" + std::to_string(getpid()) + "-" + std::to_string(mib));
    fs::create_directories(dir / "src");
    make_bundle(dir / "src" / "larkfold", mib);
    const fs::path pkg = dir / "larkfold.tar.gz";
    run_shell("tar -czf " + pkg.string() + " -C " + (dir / "src").string() + " larkfold");
    fs::remove_all(dir / "src");
    run_shell(std::string(LRK_MINISIGN) + " -S -s " + keys + "/test.key -m " + pkg.string() +
              " </dev/null >/dev/null");
    const std::string sig_b64 = base64(read_file(pkg.string() + ".minisig"));
    const double package_mib = static_cast<double>(fs::file_size(pkg)) / (1 << 20);

    const fs::path out = dir / "out";
    auto fresh = [&] {
      fs::remove_all(out);
      fs::create_directories(out);
      sync();
    };
    struct Step {
      const char* name;
      std::vector<std::string> ours, tool;
      bool needs_fresh;
    } steps[] = {
        {"verify",
         {self, "--verify", pubkey_b64, sig_b64, pkg.string()},
         {LRK_MINISIGN, "-Vm", pkg.string(), "-p", keys + "/test.pub", "-q"},
         false},
        {"unpack",
         {self, "--unpack", pkg.string(), out.string()},
         {"tar", "-xzf", pkg.string(), "-C", out.string()},
         true},
        {"flow",
         {self, "--flow", pubkey_b64, sig_b64, pkg.string(), out.string()},
         {"/bin/sh", "-c",
          std::string(LRK_MINISIGN) + " -Vm " + pkg.string() + " -p " + keys +
              "/test.pub -q && tar -xzf " + pkg.string() + " -C " + out.string()},
         true},
    };
    for (const auto& step : steps) {
      std::vector<double> ours_ms, tool_ms, ours_mib, tool_mib;
      for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
          const bool ours_turn = (round + turn) % 2 == 0;
          if (step.needs_fresh) fresh();
          const Sample s = measure(ours_turn ? step.ours : step.tool, dir / "rss");
          (ours_turn ? ours_ms : tool_ms).push_back(s.ms);
          (ours_turn ? ours_mib : tool_mib).push_back(s.peak_mib);
        }
      }
      if (step.needs_fresh) {  // both unpack the same tree
        fresh();
        (void)measure(step.ours, dir / "rss");
        const auto ours_bytes = tree_bytes(out);
        fresh();
        run_shell("tar -xzf " + pkg.string() + " -C " + out.string());
        if (ours_bytes != tree_bytes(out / "larkfold")) {
          std::fprintf(stderr, "unpacked tree differs in size from tar's\n");
          return 1;
        }
      }
      const Stats o = stats(ours_ms), t = stats(tool_ms), om = stats(ours_mib),
                  tm = stats(tool_mib);
      char label[32];
      std::snprintf(label, sizeof label, "%.0f MiB", package_mib);
      std::printf(
          "%-8s %-8s %7.1f [%7.1f-%7.1f]    %7.1f [%7.1f-%7.1f]    %5.2f   %5.1f [%.1f-%.1f]   "
          "%5.1f [%.1f-%.1f]\n",
          label, step.name, o.median, o.low, o.high, t.median, t.low, t.high, o.median / t.median,
          om.median, om.low, om.high, tm.median, tm.low, tm.high);
      std::fflush(stdout);
    }
    fs::remove_all(dir);
  }
  return 0;
}
