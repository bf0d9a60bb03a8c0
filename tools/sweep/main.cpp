// graspsim-sweep: many scenes (poses x works x hands) through the grasp planner and the
// grasp quality on every core, streamed one scene a line in scene order.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "base/version.h"
#include "common/options.h"
#include "run/rows.h"
#include "run/sweep.h"
#include "work/work.h"

namespace {

using gs::cli::shown;

constexpr int kThreadsMax = 1024;
// Memory the allocator keeps instead of handing it back after each grasp quality: giving it
// back makes the kernel flush the other cores' address translations every time, which cost a
// sixth of a quality sweep's time on 16 threads.
constexpr int kMallocKeep = 256 << 20;     // bytes
constexpr int kMallocMmapFrom = 32 << 20;  // bytes: smaller blocks come from the heap
constexpr double kProgressPeriod = 0.25;   // seconds between progress line updates

// --size: a RANGE for each dimension of the works, separated by commas.
std::string parse_SizeRanges(const std::string& text, bool random, gs::SweepAxis a[3], int& count,
                             bool syntax_only = false) {
  // Splits the text at its commas, then reads each piece as a RANGE. count is set only when all
  // pieces are good, though a may be partly filled by then.
  if (text.empty()) return "empty value";
  std::vector<std::string> parts;
  size_t from = 0;
  // The piece after the last comma is kept even when empty, so "10," gives "10" and "" and is
  // refused below instead of passing as one range. "10,20:40" gives "10" and, from position 3,
  // "20:40".
  for (;;) {
    size_t at = text.find(',', from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  // Must come before the loop below, which writes a[i] for each piece: the callers' arrays hold
  // three axes.
  if (parts.size() > 3)
    return shown(text) + " has " + std::to_string(parts.size()) + " ranges, 1 to 3 expected";
  for (size_t i = 0; i < parts.size(); i++) {
    std::string e = gs::cli::parse_Range(parts[i], gs::kWorkSizeMin, gs::kWorkSizeMax, random, a[i],
                                         syntax_only);
    if (!e.empty()) return e == "empty value" ? shown(text) + " has an empty range" : e;
  }
  count = static_cast<int>(parts.size());
  return "";
}

// Reads K/N and sets both numbers. The split is at the first slash, so in "1/2/3" the second
// number would be "2/3", which the strict parser refuses.
std::string parse_Shard(const std::string& text, std::uint64_t& k, std::uint64_t& n) {
  if (text.empty()) return "empty value";
  size_t at = text.find('/');
  if (at == std::string::npos) return shown(text) + " is not K/N";
  const std::uint64_t big = ~std::uint64_t{0};
  std::string e = gs::cli::parse_UInt64(text.substr(0, at), 0, big, k);
  // N starts at 1, so a shard count of zero is refused here. N is read only when K was good, which
  // keeps the first error as the message.
  if (e.empty()) e = gs::cli::parse_UInt64(text.substr(at + 1), 1, big, n);
  // "/4" and "3/" have one side empty; the bare "empty value" would suggest that the whole option
  // was empty.
  if (!e.empty()) return e == "empty value" ? shown(text) + " is not K/N" : e;
  // K counts from 0: "0/4" to "3/4" are the four shards of a sweep, "0/1" is all of it, and "4/4"
  // is refused.
  if (k >= n) return shown(text) + ": K must be below N";
  return "";
}

// Rounds to the nearest second, for times that are not negative, and shows hours only when there
// are some: 59.6 becomes 60 and prints "1:00"; 3725.2 becomes 3725 and prints "1:02:05".
std::string fmt_Time(double s) {
  char buf[32];
  long t = static_cast<long>(s + 0.5);
  if (t >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", t / 60, t % 60);
  return buf;
}

// Prints the one line and returns the status unchanged; the stop message in main uses it for the
// printing alone.
int fail(const std::string& msg, int status) {
  std::fprintf(stderr, "graspsim-sweep: %s\n", msg.c_str());
  return status;
}

// The signal that asked the sweep to stop, 0 while none has. The row being written is
// finished and the sweep stops before the next; a second signal ends the process at once.
volatile std::sig_atomic_t g_stop_signal = 0;

// Only stores the number, since little else is allowed inside a signal handler. The deliver
// callback in main reads it before each row.
void on_Stop(int sig) {
  g_stop_signal = sig;
}

void catch_Stops() {
  struct sigaction sa {};
  sa.sa_handler = on_Stop;
  sigemptyset(&sa.sa_mask);
  // SA_RESETHAND restores the default action of a signal once it has been caught, so a second
  // Ctrl-C ends the process even if the current scene takes long. SA_RESTART lets an interrupted
  // write carry on.
  sa.sa_flags = SA_RESTART | SA_RESETHAND;  // no write cut short by EINTR
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

const char* signal_Name(int sig) {
  return sig == SIGINT    ? "SIGINT"
         : sig == SIGTERM ? "SIGTERM"
         : sig == SIGHUP  ? "SIGHUP"
                          : "a signal";
}

// --output: the rows go to a temporary file beside the target, renamed onto it only when the
// sweep is whole, so that a cut file never has the name of a finished one.
struct OutputFile {
  // temp first holds the pattern; mkstemp then puts the real name in its place, and later messages
  // and the rename use that.
  std::string path, temp;
  // Null when --output was not given, and again after commit or discard; main tests it to tell a
  // file from standard output. There is no destructor, so each way out of main has to commit,
  // discard or close it.
  std::FILE* f = nullptr;

  bool open(const std::string& target, std::string& err) {
    path = target;
    // Being in the target's own directory keeps the later rename within one file system, where it
    // replaces the name in a single step. mkstemp needs the six X at the end.
    temp = target + ".part-XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) {
      err = "--output: cannot create " + shown(temp) + ": " + std::strerror(errno);
      return false;
    }
    // The mask can be read only by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process, so this has to run before the worker threads start. mkstemp makes the
    // file private to its owner; with a mask of 022 the next step gives it 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);  // as a file the tool created itself
    f = fdopen(fd, "w");
    if (!f) {
      err = "--output: cannot open " + shown(temp) + ": " + std::strerror(errno);
      // When fdopen fails the descriptor still belongs to this function. The message is built
      // first, because close and remove may change errno.
      close(fd);
      std::remove(temp.c_str());
    }
    return f != nullptr;
  }

  // Flushed to the disk and renamed: false with the reason in err.
  bool commit(std::string& err) {
    // Cleared so that an old errno is not given as the reason; if it is still 0 after a failure,
    // the message says just "write error".
    errno = 0;
    // ferror also catches a row that failed earlier, as the mark stays on the stream. fsync comes
    // before the rename, so the final name is not given to data that has yet to reach the disk.
    bool ok = std::fflush(f) == 0 && !std::ferror(f) && fsync(fileno(f)) == 0;
    // Closed even after a failure, to release the stream; f is then cleared so that discard does
    // not close it a second time.
    if (std::fclose(f) != 0) ok = false;
    f = nullptr;
    if (!ok) {
      err =
          std::string("cannot write the output: ") + (errno ? std::strerror(errno) : "write error");
      discard();
      return false;
    }
    // An existing target is replaced here and not before, so a sweep that fails or is stopped
    // leaves the earlier file as it was.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
      err = "cannot rename " + shown(temp) + " to " + shown(path) + ": " + std::strerror(errno);
      discard();
      return false;
    }
    return true;
  }

  // Gives up the rows written so far. The stop path in main does not call this, because there the
  // partial file is kept for a resume.
  void discard() {
    if (f) std::fclose(f);
    f = nullptr;
    std::remove(temp.c_str());
  }
};

}  // namespace

// Options go through the same two passes of their parsers as text, first as checks and then into
// SweepOptions. run_Sweep then hands each row to deliver, which writes it or returns false to
// stop. The code after the run finds out why it ended, in a fixed order: signal, failed write, the
// model's own exit, and only then the commit of the file.
int main(int argc, char** argv) {
  std::string axis_text[6], random_text, seed_text, hands_text, works_text, init_text, mesh_path,
      scale_text;
  std::string mu_text, edges_text, threads_text, format_text = "jsonl", shard_text;
  std::string skip_text, output_path, size_text;
  bool no_quality = false, volume = false, no_header = false, count_only = false;
  bool summary = false, version = false;

  CLI::App app{"graspsim-sweep: grasps of many scenes on every core, one scene a line"};
  const char* axis_name[6] = {"--x", "--y", "--z", "--rx", "--ry", "--rz"};
  const char* axis_help[6] = {
      ("work position x (mm): A, A:B:STEP (grid) or A:B (with --random); default: each "
       "work's default pose"),
      "work position y (mm), as --x",
      "work position z (mm), as --x",
      "first turn, about the work's x axis (degrees), as --x",
      "second turn, about its y axis (degrees), as --x",
      "third turn, about its z axis (degrees), as --x"};
  for (int k = 0; k < 6; k++)
    app.add_option(axis_name[k], axis_text[k], axis_help[k])
        ->check(CLI::Validator(
            [k](std::string& s) {
              gs::SweepAxis a;
              // Checks the syntax only: options may come in any order, so whether --random was
              // given is not known yet. The conversion below parses again with the real mode.
              return gs::cli::parse_Axis(s, k, false, a, true);
            },
            ""))
        ->type_name("RANGE");
  // Kept so that --seed can require it; a seed without --random is refused by CLI11.
  CLI::Option* random_opt =
      app.add_option("--random", random_text, "N random poses instead of a grid")
          ->check(gs::cli::check(
              [](const std::string& s) {
                std::uint64_t v;
                return gs::cli::parse_UInt64(s, 1, ~std::uint64_t{0}, v);
              },
              "N"))
          ->type_name("N");
  app.add_option("--seed", seed_text, "seed of the random poses (default 1)")
      ->needs(random_opt)
      ->check(gs::cli::check(
          [](const std::string& s) {
            std::uint64_t v;
            return gs::cli::parse_UInt64(s, 0, ~std::uint64_t{0}, v);
          },
          "S"))
      ->type_name("S");
  app.add_option("--hands", hands_text, "hands, e.g. 1,3 (default 1,2,3,4)")
      ->check(gs::cli::check(
          [](const std::string& s) {
            std::vector<int> v;
            return gs::cli::parse_HandList(s, v);
          },
          "LIST"))
      ->type_name("LIST");
  app.add_option("--works", works_text,
                 "works by name or number, e.g. sphere,cuboid (default all four; with --mesh "
                 "the mesh alone)")
      ->check(gs::cli::check(
          [](const std::string& s) {
            std::vector<int> v;
            return gs::cli::parse_WorkList(s, v);
          },
          "LIST"))
      ->type_name("LIST");
  gs::cli::add_Init(app, init_text, "first-joint angles of fingers 2 and 3 (rad), every scene");
  gs::cli::add_Mesh(app, mesh_path, scale_text);
  app.add_option("--size", size_text,
                 "the works' size (mm), a RANGE per dimension as --x: R (sphere), R,H (cylinder, "
                 "cone), A,B,C (cuboid); the unset pose axes follow it; default: each work's "
                 "start-up size")
      ->check(CLI::Validator(
          [](std::string& s) {
            gs::SweepAxis a[3];
            int n;
            return parse_SizeRanges(s, false, a, n, true);
          },
          ""))
      ->type_name("RANGES");
  // Kept so that --mu, --cone-edges and --volume can exclude it: they set up a quality that would
  // not be computed.
  CLI::Option* noq_opt = app.add_flag("--no-quality", no_quality, "grasps only, no quality");
  gs::cli::add_Mu(app, mu_text)->excludes(noq_opt);
  gs::cli::add_ConeEdges(app, edges_text)->excludes(noq_opt);
  app.add_flag("--volume", volume, "also the wrench hull volume")->excludes(noq_opt);
  app.add_option("--threads", threads_text, "worker threads (default: one per core)")
      ->check(gs::cli::check(
          [](const std::string& s) {
            long long v;
            return gs::cli::parse_Int(s, 1, kThreadsMax, v);
          },
          "T"))
      ->type_name("T");
  app.add_option("--format", format_text, "jsonl (default) or csv")
      ->check(gs::cli::check(
          [](const std::string& s) -> std::string {
            if (s == "jsonl" || s == "csv") return "";
            return s.empty() ? "empty value" : shown(s) + " is neither jsonl nor csv";
          },
          "FORMAT"))
      ->type_name("FORMAT");
  app.add_flag("--no-header", no_header, "CSV without its header line");
  app.add_option("--shard", shard_text, "keep every N-th scene from the K-th (0 <= K < N)")
      ->check(gs::cli::check(
          [](const std::string& s) {
            std::uint64_t k, n;
            return parse_Shard(s, k, n);
          },
          "K/N"))
      ->type_name("K/N");
  app.add_option("--skip", skip_text,
                 "leave out the first J scenes (of this shard): resumes a stopped sweep")
      ->check(gs::cli::check(
          [](const std::string& s) {
            std::uint64_t v;
            return gs::cli::parse_UInt64(s, 0, ~std::uint64_t{0}, v);
          },
          "J"))
      ->type_name("J");
  app.add_option("--output", output_path,
                 "write the rows to FILE, through a temporary file beside it that takes the "
                 "name once the sweep is whole (SIGINT, SIGTERM, SIGHUP: whole rows, then stop)")
      ->check(gs::cli::check(
          [](const std::string& s) -> std::string { return s.empty() ? "empty value" : ""; },
          "FILE"))
      ->type_name("FILE");
  app.add_flag("--count", count_only, "print the number of scenes (of this shard) and stop");
  app.add_flag("--summary", summary, "a closing line on standard error: scenes, time, rate");
  app.add_flag("--version", version, "print the version and stop");
  if (int status = gs::cli::parse_Args(app, argc, argv, "graspsim-sweep"); status >= 0)
    return status;
  if (version) {
    std::printf("graspsim-sweep %s\n", gs::version_String());
    std::string err;
    return gs::cli::flush_Stdout(err) ? 0 : fail(err, 1);
  }

  // Every value passed its check above; this only converts.
  gs::SweepOptions o;
  // The presence of --random alone chooses the mode. It has to be set before the axes and sizes
  // below, which are parsed according to it.
  o.random = !random_text.empty();
  if (o.random) gs::cli::parse_UInt64(random_text, 1, ~std::uint64_t{0}, o.random_count);
  if (!seed_text.empty()) gs::cli::parse_UInt64(seed_text, 0, ~std::uint64_t{0}, o.seed);
  for (int k = 0; k < 6; k++) {
    if (axis_text[k].empty()) continue;
    // Unlike most conversions here this one can still fail, as the check looked at syntax only.
    // CLI11 is no longer there to name the option, so the message adds the name itself.
    std::string e = gs::cli::parse_Axis(axis_text[k], k, o.random, o.axis[k]);
    if (!e.empty()) return fail(std::string(axis_name[k]) + ": " + e, 2);
  }
  if (!size_text.empty()) {
    std::string e = parse_SizeRanges(size_text, o.random, o.size, o.size_count);
    if (!e.empty()) return fail("--size: " + e, 2);
  }
  if (!hands_text.empty()) gs::cli::parse_HandList(hands_text, o.hands);
  if (!works_text.empty())
    gs::cli::parse_WorkList(works_text, o.works);
  else if (!mesh_path.empty())
    o.works = {5};
  gs::MeshWork mesh;  // read by every worker thread, for the whole sweep
  if (!init_text.empty()) gs::cli::parse_Init(init_text, o.init);
  o.quality.on = !no_quality;
  o.quality.options.volume = volume;
  if (!mu_text.empty()) gs::cli::parse_Mu(mu_text, o.quality.options.mu);
  if (!edges_text.empty()) gs::cli::parse_ConeEdges(edges_text, o.quality.options.cone_edges);
  if (!shard_text.empty()) parse_Shard(shard_text, o.shard_k, o.shard_n);
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (!threads_text.empty()) {
    long long t = 0;
    gs::cli::parse_Int(threads_text, 1, kThreadsMax, t);
    threads = static_cast<int>(t);
  }
  const bool csv = format_text == "csv";
  std::uint64_t skip = 0;
  if (!skip_text.empty()) gs::cli::parse_UInt64(skip_text, 0, ~std::uint64_t{0}, skip);

  std::string err;
  if (!mesh_path.empty()) {
    if (int status = gs::cli::load_MeshOption(mesh_path, scale_text, mesh, "graspsim-sweep");
        status >= 0)
      return status;
    o.mesh = &mesh;
  }
  // Needs the finished options, the mesh included, and comes before the count and before any
  // output file is made.
  if (!gs::check_Sweep(o, err)) return fail(err, 2);
  const std::uint64_t shard_count = gs::sweep_Count(o);
  // Keeps the subtraction below from wrapping round: with 100 scenes and --skip 250, skip becomes
  // 100 and count 0.
  skip = std::min(skip, shard_count);
  const std::uint64_t count = shard_count - skip;
  // Prints what is left after --skip, so 100 scenes with --skip 30 give 70.
  if (count_only) {
    std::printf("%llu\n", static_cast<unsigned long long>(count));
    return gs::cli::flush_Stdout(err) ? 0 : fail(err, 1);
  }

#ifdef __GLIBC__
  // Set before the workers start allocating. Setting either value also turns off glibc's own
  // adjustment of the mmap threshold while the program runs.
  mallopt(M_TRIM_THRESHOLD, kMallocKeep);
  mallopt(M_MMAP_THRESHOLD, kMallocMmapFrom);
#endif
  OutputFile file;
  std::FILE* out = stdout;
  if (!output_path.empty()) {
    if (!file.open(output_path, err)) return fail(err, 2);
    out = file.f;
  }
  // Static because the stream uses the buffer until it is closed, which for standard output is
  // after main has returned. setvbuf must come before the first write to the stream, so the header
  // follows it.
  static char outbuf[1 << 20];
  std::setvbuf(out, outbuf, _IOFBF, sizeof outbuf);
  catch_Stops();
  if (csv && !no_header) {
    std::string h = gs::csv_Header(o);
    std::fwrite(h.data(), 1, h.size(), out);
  }

  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point last = start;
  const bool progress = isatty(STDERR_FILENO);
  std::uint64_t done = 0;
  // -1 and not 0 marks "no failure", because a failed write may leave errno at 0.
  int write_errno = -1;  // set when a write failed
  int model_exit = 0;
  std::uint64_t model_exit_scene = 0;

  auto show = [&](bool final) {
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    // The rate is the mean since the start: 500 of 2000 scenes in 10 s is 50/s, which leaves 1500
    // / 50 = 30 s, shown as "0:30". Before the first row the rate is 0 and the time left is "?".
    const double rate = t > 0 ? done / t : 0.0;
    std::string left = rate > 0 ? fmt_Time((count - done) / rate) : "?";
    if (final) {
      std::fprintf(stderr, "\r\x1b[K");
      return;
    }
    std::fprintf(stderr, "\r\x1b[Kgraspsim-sweep: %llu/%llu scenes  %.0f/s  %s left",
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(count),
                 rate, left.c_str());
    std::fflush(stderr);
  };

  // Only turns a row into text and touches none of the counters that deliver changes.
  gs::SweepFormat format = [&o, csv](const gs::SweepRow& r, std::string& text) {
    if (csv)
      gs::row_Csv(o, r, text);
    else
      gs::row_Jsonl(o, r, text);
  };
  gs::SweepDeliver deliver = [&](const gs::SweepRow& r, const std::string& text) {
    // Tested before the row is written, so a row refused here is not in done and a resumed sweep
    // will produce it.
    if (g_stop_signal) return false;
    if (r.exit_status != 0) {
      model_exit = r.exit_status;
      model_exit_scene = r.scene.index;
      return false;
    }
    // The stream is buffered, so an error may show only many rows after the one that caused it;
    // errno is saved at once, before another call can change it.
    std::fwrite(text.data(), 1, text.size(), out);
    if (std::ferror(out)) {
      write_errno = errno;
      return false;
    }
    done++;
    // Reads the clock only at every 256th row, to keep fast sweeps cheap, and then draws only if
    // the period has passed. At 100 rows a second the line therefore changes about every 2.6 s.
    if (progress && (done & 255) == 0) {
      const Clock::time_point now = Clock::now();
      if (std::chrono::duration<double>(now - last).count() >= kProgressPeriod) {
        last = now;
        show(false);
      }
    }
    return true;
  };

  try {
    // With nothing left to do the run is skipped, but the steps below still apply: an output file
    // is committed, holding at most the CSV header.
    if (count > 0) gs::run_Sweep(o, skip, count, threads, deliver, format);
  } catch (const std::bad_alloc&) {
    file.discard();
    return fail("out of memory", 1);
  } catch (const std::exception& e) {
    file.discard();
    return fail(e.what(), 1);
  }
  if (progress) show(true);
  // A signal after the last row stops nothing: the sweep is whole.
  if (const int sig = done < count ? g_stop_signal : 0) {
    // Whole rows so far, and how to go on from them.
    std::fflush(out);
    // The partial file is closed but neither renamed nor removed, and the message names it so that
    // its rows can be used.
    std::string where;
    if (file.f) {
      std::fclose(file.f);
      file.f = nullptr;
      where = ", rows in " + shown(file.temp);
    }
    // Counted within the shard, like --skip itself: a run with --skip 1000 that stopped after 250
    // rows goes on from 1250. The hint repeats --shard, without which that number would mean other
    // scenes, and adds --no-header so that joined CSV parts have one header.
    const std::string next = std::to_string(skip + done);
    fail("stopped by " + std::string(signal_Name(sig)) + " after " + std::to_string(done) + " of " +
             std::to_string(count) + " scenes" + where + "; resume with --skip " + next +
             (shard_text.empty() ? "" : " --shard " + shard_text) +
             (csv && !no_header ? " --no-header" : ""),
         0);
    // The shell's convention for a process ended by a signal: 130 for SIGINT, 143 for SIGTERM.
    return 128 + sig;
  }
  // A file is left to commit, which flushes it itself; only standard output is flushed here, so
  // rows before a model exit still get out.
  const bool flushed = file.f || gs::cli::flush_Stdout(err);
  // Comes before the test of flushed, because the reason saved at the failing row is closer to the
  // cause than that of a later flush.
  if (write_errno >= 0) {
    file.discard();
    return fail(std::string("cannot write the output: ") +
                    (write_errno ? std::strerror(write_errno) : "write error"),
                1);
  }
  if (!flushed) return fail(err, 1);
  // The model's own status becomes that of the tool. An output file is dropped, while rows already
  // sent to standard output stay.
  if (model_exit != 0) {
    file.discard();
    return fail(
        "scene " + std::to_string(model_exit_scene) + ": the model ended itself (memory overflow)",
        model_exit);
  }
  // Reached only when no stop, write error or model exit ended the sweep, which is what lets the
  // file take its final name.
  if (file.f && !file.commit(err)) return fail(err, 1);
  if (summary) {
    // Measured after the commit, so the time and the rate include the flush to disk.
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    std::fprintf(stderr, "graspsim-sweep: %llu scenes in %.3f s, %.0f scenes/s, %d threads\n",
                 static_cast<unsigned long long>(done), t, t > 0 ? done / t : 0.0, threads);
  }
  return 0;
}
