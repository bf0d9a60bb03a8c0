// graspsim-batch: replays keystrokes through the keyboard handler from the
// start-up state and prints the resulting model state as text or JSON.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include <CLI/CLI.hpp>

#include "base/console.h"
#include "base/version.h"
#include "batch/keys.h"
#include "run/document.h"
#include "common/options.h"

namespace {

// A keys file beyond this is refused: every computing 's' in it keeps a step of the document.
constexpr size_t kKeysFileMax = 1 << 20;  // bytes

int fail(const std::string& msg, int status) {
  std::fprintf(stderr, "graspsim-batch: %s\n", msg.c_str());
  return status;
}

// The whole of a file, or of standard input for "-", up to max bytes.
bool read_All(const std::string& path, size_t max, std::string& text, std::string& error) {
  std::FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open " + gs::cli::shown(path) + ": " + std::strerror(errno);
    return false;
  }
  char buf[65536];
  size_t k;
  while (text.size() <= max && (k = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, k);
  const bool bad = std::ferror(f);
  const int err = errno;
  if (f != stdin) std::fclose(f);
  if (bad) {
    error = "cannot read " + gs::cli::shown(path) + ": " + std::strerror(err);
    return false;
  }
  if (text.size() > max) {
    error = gs::cli::shown(path) + " is longer than " + std::to_string(max) +
            " bytes, the limit of a keys file";
    return false;
  }
  return true;
}

// The document with its steps written one at a time: the steps' JSON tree would take
// several times the document's own size.
void write_Document(gs::GraspResult& run, std::FILE* out) {
  const std::vector<gs::GraspStep> steps = std::move(run.steps);
  run.steps.clear();
  const std::string doc = gs::document_Json(run).dump(2);
  const std::string empty = "\n  \"steps\": []";
  const size_t at = doc.find(empty);
  size_t from = 0;
  if (!steps.empty() && at != std::string::npos) {
    const size_t open = at + empty.size() - 1;  // the ']'
    std::fwrite(doc.data(), 1, open, out);
    gs::GraspResult one;  // a step's document, without the model around it
    for (size_t i = 0; i < steps.size(); i++) {
      one.steps.assign(1, steps[i]);
      one.mesh_elements.assign(
          1, i < run.mesh_elements.size() ? run.mesh_elements[i] : gs::MeshElement{});
      const std::string text = gs::document_Json(one)["steps"][0].dump(2);
      std::string nested = i ? ",\n    " : "\n    ";
      for (char c : text) nested += c == '\n' ? std::string("\n    ") : std::string(1, c);
      std::fwrite(nested.data(), 1, nested.size(), out);
    }
    std::fputs("\n  ", out);
    from = open;
  }
  std::fwrite(doc.data() + from, 1, doc.size() - from, out);
  std::fputc('\n', out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string keys_arg, keys_file, mu_text, edges_text;
  gs::cli::SceneText scene_text;
  bool json_out = false, quiet = false, quality = false, grasp = false, version = false,
       volume = false;

  CLI::App app{"graspsim-batch: the grasp planner without a window"};
  CLI::Option* keys_opt =
      app.add_option("--keys", keys_arg, "keystrokes to replay (\\e is ESC, \\\\ a backslash)")
          ->check(gs::cli::check(gsbatch::check_Keys, "KEYS"))
          ->type_name("KEYS");
  app.add_option("--keys-file", keys_file,
                 "keystrokes from a file (- for standard input), as --keys; line breaks are "
                 "skipped; at most 1 MiB")
      ->excludes(keys_opt)
      ->check(gs::cli::check(
          [](const std::string& s) -> std::string { return s.empty() ? "empty value" : ""; },
          "FILE"))
      ->type_name("FILE");
  gs::cli::add_Scene(app, scene_text);
  app.add_flag("--grasp", grasp, "compute all six links (A and six s) before --keys");
  app.add_flag("--json", json_out, "print the final state as one JSON document");
  app.add_flag("--quiet", quiet, "discard the program's own console lines");
  CLI::Option* q_opt = app.add_flag("--quality", quality, "evaluate the grasp after the replay");
  gs::cli::add_Mu(app, mu_text)->needs(q_opt);
  gs::cli::add_ConeEdges(app, edges_text)->needs(q_opt);
  app.add_flag("--volume", volume, "also the wrench hull's volume (builds the whole hull)")
      ->needs(q_opt);
  app.add_flag("--version", version, "print the version and stop");
  if (int status = gs::cli::parse_Args(app, argc, argv, "graspsim-batch"); status >= 0)
    return status;
  std::string err;
  if (version) {
    std::printf("graspsim-batch %s\n", gs::version_String());
    return gs::cli::flush_Stdout(err) ? 0 : fail(err, 1);
  }

  // Every value passed its check above; this only converts.
  gs::GraspRequest req;
  if (!gs::cli::scene_Of(scene_text, req.scene, err)) return fail(err, 2);
  req.grasp = grasp;
  // A console pause waits for a key on a terminal; with the console discarded there is no
  // prompt to answer, so none may wait.
  req.pauses = !quiet;
  req.quality.on = quality;
  req.quality.options.volume = volume;
  if (!mu_text.empty()) gs::cli::parse_Mu(mu_text, req.quality.options.mu);
  if (!edges_text.empty()) gs::cli::parse_ConeEdges(edges_text, req.quality.options.cone_edges);

  if (!keys_file.empty()) {
    std::string text;
    if (!read_All(keys_file, kKeysFileMax, text, err)) return fail("--keys-file: " + err, 2);
    if (!gsbatch::decode_KeysFile(text, req.keys, err)) return fail(err, 2);
  } else if (!gsbatch::decode_Keys(keys_arg, req.keys, err)) {
    return fail(err, 2);
  }

  try {
    if (quiet)
      gs::set_ConsoleStream(nullptr);
    else
      gs::set_ConsoleStream(json_out ? stderr : stdout);

    gs::GraspResult run = gs::replay(req);
    std::fflush(stderr);
    if (json_out) {
      write_Document(run, stdout);
    } else {
      if (!quiet) std::fputc('\n', stdout);
      const std::string text = gs::state_Text(run);
      std::fwrite(text.data(), 1, text.size(), stdout);
    }
    if (!gs::cli::flush_Stdout(err)) return fail(err, 1);
    return run.exited ? run.exit_status : 0;
  } catch (const std::exception& e) {
    return fail(e.what(), 1);
  }
}
