// Strict option values for the command-line tools: decimal numbers only (no empty value,
// no trailing junk, no octal, hex, inf or nan forms), ranges checked against the value as
// the user wrote it, and messages of one line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "mesh/mesh.h"
#include "run/scene.h"
#include "run/sweep.h"

namespace gs::cli {

using gs::SweepAxis;

// The value as given, fit for a one-line message: control bytes become \xNN, and a value
// with blanks, quotes or control bytes (or none at all) is put in single quotes.
std::string shown(const std::string& text);

// An argument "--name=" with nothing after the sign, which CLI11 would report as a missing
// value: true with "--name: empty value" in err.
bool empty_Equals(int argc, char** argv, std::string& err);

// Each returns an empty string on success, else the message without the option's name.
std::string parse_Int(const std::string& text, long long lo, long long hi, long long& out);
std::string parse_UInt64(const std::string& text, std::uint64_t lo, std::uint64_t hi,
                         std::uint64_t& out);
std::string parse_Real(const std::string& text, double lo, double hi, double& out);
// count numbers separated by commas, number i within lo[i]..hi[i].
std::string parse_Reals(const std::string& text, int count, const double* lo, const double* hi,
                        double* out);
// A work by name (sphere, cylinder, cone, cuboid, mesh) or digit 1..5; out is 1..5.
std::string parse_Work(const std::string& text, int& out);
// Comma lists of hands (1..4) or works, no repeats, in the order given.
std::string parse_HandList(const std::string& text, std::vector<int>& out);
std::string parse_WorkList(const std::string& text, std::vector<int>& out);

// A pose axis of the sweep or the plan, k = 0..5 for x, y, z, rx, ry, rz: "A" one value,
// "A:B" a random range (or the plan's bounds), "A:B:STEP" a grid. With syntax_only the
// numbers are checked but not their fit to grid or random poses.
std::string parse_Axis(const std::string& text, int k, bool random, SweepAxis& a,
                       bool syntax_only = false);
// The same forms with the numbers within lo..hi (a step within twice the larger bound).
std::string parse_Range(const std::string& text, double lo, double hi, bool random, SweepAxis& a,
                        bool syntax_only = false);

// A CLI11 check that runs one of the parsers above and discards the value; CLI11 puts the
// option's name in front of the message.
CLI::Validator check(std::string (*fn)(const std::string&), const std::string& what);

// The scene's values, within the ranges of scene.h.
std::string parse_Hand(const std::string& text, int& out);
std::string parse_Pose(const std::string& text, double out[6]);
std::string parse_Init(const std::string& text, double out[2]);
// A work's size: one to three numbers (mm) within the work size range; count gets how many
// (whether they fit the work is checked with the scene).
std::string parse_Size(const std::string& text, double out[3], int& count);
std::string parse_Mu(const std::string& text, double& out);
std::string parse_ConeEdges(const std::string& text, int& out);

// The options both tools take, each with its strict check (the caller adds needs/excludes).
CLI::Option* add_Init(CLI::App& app, std::string& text, const std::string& help);
CLI::Option* add_Mu(CLI::App& app, std::string& text);
// --size for one scene (a RANGE per dimension in the sweep tool is its own).
CLI::Option* add_Size(CLI::App& app, std::string& text);
CLI::Option* add_ConeEdges(CLI::App& app, std::string& text);

// --mesh FILE and --scale S (which needs --mesh); the mesh itself is read after parsing.
std::string parse_Scale(const std::string& text, double& out);
CLI::Option* add_Mesh(CLI::App& app, std::string& path, std::string& scale);
// Reads the mesh of those options: -1 on success, else 2 after the one line "TOOL: message".
int load_MeshOption(const std::string& path, const std::string& scale, gs::MeshWork& m,
                    const char* tool);
// The options that set a scene, as the batch tool and the window program take them.
struct SceneText {
  std::string hand, work, pose, init, size, mesh, scale;
};
void add_Scene(CLI::App& app, SceneText& t);  // --hand --work --pose --init --size --mesh --scale
// The scene of those options, the mesh read (it lives as long as the program); false with a
// one-line message when its parts do not fit or the mesh cannot be used.
bool scene_Of(const SceneText& t, gs::SceneSetup& s, std::string& err);

// Parses the command line strictly, an empty "--name=" included. -1: go on; otherwise the
// status to exit with (0 after the help text, 1 when it could not be written; 2 after the
// one line "TOOL: message").
int parse_Args(CLI::App& app, int argc, char** argv, const char* tool);

// Flushes standard output; false (with the reason in err) when anything written to it failed.
bool flush_Stdout(std::string& err);

}  // namespace gs::cli
