/*
 * Turns command-line text into checked numbers, lists, sweep axes and a scene. The parse functions
 * return "" on success or a message, and test a strict decimal grammar before converting a number.
 * The add functions register options whose checks run these parsers into throwaway variables, so
 * the caller's strings keep the raw text. scene_Of then parses that text again without looking at
 * the messages, so parse_Args must have succeeded first. Messages quote user text through shown,
 * which keeps control characters off the terminal.
 */
#include "common/options.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "quality/quality.h"
#include "run/scene.h"
#include "run/sweep.h"
#include "work/work.h"

namespace gs::cli {

// Quotes text that is empty or holds a blank, a control character or a quote mark, and writes
// control characters as hex: an argument a, newline, b is shown as 'a\x0ab'.
std::string shown(const std::string& text) {
  std::string s;
  bool quote = text.empty();
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and count as
  // control characters.
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f || c == '\'' || c == '"') quote = true;
    if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      s += buf;
    } else {
      s += static_cast<char>(c);
    }
  }
  return quote ? "'" + s + "'" : s;
}

// Finds an argument of the form "--name=" with nothing after the sign and returns true with the
// message in err: "--mu=" gives "--mu: empty value". An argument such as "--x=a=" passes, because
// its first '=' is not its last character.
bool empty_Equals(int argc, char** argv, std::string& err) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    // What follows a bare "--" is positional, so a trailing '=' there is ordinary text.
    if (a == "--") break;
    // The shortest match is "--x=", four characters; "--=" has no name to report and is left to
    // the option parser.
    if (a.size() > 3 && a.compare(0, 2, "--") == 0 && a.back() == '=' &&
        a.find('=') == a.size() - 1) {
      err = a.substr(0, a.size() - 1) + ": empty value";
      return true;
    }
  }
  return false;
}

namespace {

bool digit(char c) {
  return c >= '0' && c <= '9';
}

// [-+]? digits, no leading zero unless the number is 0.
bool is_Integer(const std::string& t, bool sign) {
  size_t i = 0;
  if (sign && i < t.size() && (t[i] == '-' || t[i] == '+')) i++;
  // Also refuses a sign with nothing after it.
  if (i >= t.size()) return false;
  // "0" and "-0" pass, "007" does not.
  if (t[i] == '0') return i + 1 == t.size();
  for (; i < t.size(); i++)
    if (!digit(t[i])) return false;
  return true;
}

// [-+]? (int | int. | int.frac | .frac) ([eE][-+]?digits)?, int without leading zeros.
bool is_Real(const std::string& t) {
  size_t i = 0, n = t.size();
  if (i < n && (t[i] == '-' || t[i] == '+')) i++;
  size_t int_from = i;
  while (i < n && digit(t[i])) i++;
  size_t int_len = i - int_from;
  if (int_len > 1 && t[int_from] == '0') return false;  // 010: an octal form elsewhere
  size_t frac_len = 0;
  if (i < n && t[i] == '.') {
    i++;
    size_t f = i;
    while (i < n && digit(t[i])) i++;
    frac_len = i - f;
  }
  // A lone "." or "-" has no digit on either side of the point.
  if (int_len == 0 && frac_len == 0) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    i++;
    if (i < n && (t[i] == '-' || t[i] == '+')) i++;
    size_t e = i;
    while (i < n && digit(t[i])) i++;
    // "1e" and "1e+" end without an exponent digit.
    if (i == e) return false;
  }
  // Anything left over fails the text, so "1.5mm", "0x10", "inf" and "nan" never reach strtod,
  // which would take them wholly or in part.
  return i == n;
}

// to_chars without a format writes the fewest digits that read back as the same double, so a bound
// of 0.1 stays "0.1" in messages and comparisons. It writes no terminating null, hence the length
// from r.ptr.
std::string shortest(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A real of the form is_Real accepts, as sign, significant digits and the decimal exponent
// of the first of them: value = sign * 0.DIGITS * 10^exp. Zero has no digits.
struct Decimal {
  int sign = 1;
  std::string digits;
  long exp = 0;
};

// Example: "-0.0125e3" collects all = "00125" with point = 1 and e = 3. The first nonzero digit is
// at index 2, so digits = "125" and exp = 1 - 2 + 3 = 2, which is -0.125 * 10^2 = -12.5. The text
// must already have passed is_Real.
Decimal decimal_Of(const std::string& t) {
  Decimal d;
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) d.sign = t[i++] == '-' ? -1 : 1;
  std::string all;
  // The count of digits before the decimal point; -1 until one is seen.
  long point = -1;
  for (; i < t.size() && (digit(t[i]) || t[i] == '.'); i++) {
    if (t[i] == '.')
      point = static_cast<long>(all.size());
    else
      all += t[i];
  }
  // Without a point, it stands after the last digit.
  if (point < 0) point = static_cast<long>(all.size());
  long e = 0;
  // The loop stopped at 'e' or 'E', so the exponent starts one further on. strtol saturates on a
  // huge exponent, and the clamp below then cuts it down.
  if (i < t.size()) e = std::strtol(t.c_str() + i + 1, nullptr, 10);
  constexpr long kExpClamp = 1000000000L;  // far beyond any double; keeps the sum below in range
  if (e > kExpClamp) e = kExpClamp;
  if (e < -kExpClamp) e = -kExpClamp;
  size_t first = all.find_first_not_of('0');
  // A zero drops its sign and exponent, so "-0", "0.00" and "0e5" all compare equal.
  if (first == std::string::npos) return Decimal{};
  // Dropping trailing zeros makes 1.50 and 1.5 the same digits; exp is unaffected because it
  // counts from the first digit.
  size_t last = all.find_last_not_of('0');
  d.digits = all.substr(first, last - first + 1);
  d.exp = point - static_cast<long>(first) + e;
  return d;
}

// <0, 0, >0 as the decimal a is below, equal to or above b.
int decimal_Compare(const std::string& a, const std::string& b) {
  Decimal x = decimal_Of(a), y = decimal_Of(b);
  // Zero gets sign 0, which places it between the negative and the positive numbers.
  int sx = x.digits.empty() ? 0 : x.sign, sy = y.digits.empty() ? 0 : y.sign;
  if (sx != sy) return sx < sy ? -1 : 1;
  if (sx == 0) return 0;
  int mag = 0;
  // The first digit is never 0 here, so the larger exponent is the larger magnitude. With equal
  // exponents the digits order as text: "125" is below "13", as 0.125 is below 0.13.
  if (x.exp != y.exp)
    mag = x.exp < y.exp ? -1 : 1;
  else
    mag = x.digits.compare(y.digits) < 0 ? -1 : (x.digits == y.digits ? 0 : 1);
  // Of two negative numbers the one with the larger magnitude is the lower, so the sign turns the
  // result round.
  return sx * mag;
}

std::string out_Of_Range(const std::string& text, const std::string& lo, const std::string& hi) {
  return shown(text) + " is out of range (" + lo + " to " + hi + ")";
}

// Keeps empty parts, so callers can report them: "1,,2" gives three parts, "1," gives two and ""
// gives one.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    size_t at = text.find(sep, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return parts;
}

}  // namespace

// Both bounds are allowed values, and out is written only on success.
std::string parse_Int(const std::string& text, long long lo, long long hi, long long& out) {
  if (text.empty()) return "empty value";
  if (!is_Integer(text, true)) return shown(text) + " is not a decimal integer";
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would refuse a good
  // number.
  errno = 0;
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || v < lo || v > hi)
    return out_Of_Range(text, std::to_string(lo), std::to_string(hi));
  out = v;
  return "";
}

std::string parse_UInt64(const std::string& text, std::uint64_t lo, std::uint64_t hi,
                         std::uint64_t& out) {
  if (text.empty()) return "empty value";
  // Only a minus sign is let through, so that negative numbers get the range message below; "+5"
  // is refused here, although parse_Int takes it.
  if (!is_Integer(text, text[0] == '-')) return shown(text) + " is not a decimal integer";
  // A negative count is a number, only out of range (strtoull would wrap it around).
  if (text[0] == '-' && text != "-0")
    return out_Of_Range(text, std::to_string(lo), std::to_string(hi));
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE || v < lo || v > hi)
    return out_Of_Range(text, std::to_string(lo), std::to_string(hi));
  out = v;
  return "";
}

std::string parse_Real(const std::string& text, double lo, double hi, double& out) {
  if (text.empty()) return "empty value";
  if (!is_Real(text)) return shown(text) + " is not a decimal number";
  // "1e999" fits the grammar but becomes infinity here, which the finite test below reports as out
  // of range. With an upper bound of 1, "1.00000000000000000001" converts to exactly 1 and is
  // caught only by the decimal comparison.
  double v = std::strtod(text.c_str(), nullptr);
  // Compared as decimals: a text just beyond a bound may round onto it as a double.
  if (!std::isfinite(v) || decimal_Compare(text, shortest(lo)) < 0 ||
      decimal_Compare(text, shortest(hi)) > 0)
    return out_Of_Range(text, shortest(lo), shortest(hi));
  out = v == 0.0 ? 0.0 : v;  // -0 is 0
  return "";
}

// lo, hi and out must each hold count entries. out is filled from left to right, so a failure at a
// later number leaves the earlier ones already written.
std::string parse_Reals(const std::string& text, int count, const double* lo, const double* hi,
                        double* out) {
  if (text.empty()) return "empty value";
  std::vector<std::string> parts = split(text, ',');
  if (static_cast<int>(parts.size()) != count)
    return shown(text) + " has " + std::to_string(parts.size()) + " number" +
           (parts.size() == 1 ? "" : "s") + ", " + std::to_string(count) + " expected";
  for (int i = 0; i < count; i++) {
    std::string e = parse_Real(parts[i], lo[i], hi[i], out[i]);
    // An empty part is reported with the whole list, as in "1,,3 has an empty number", since the
    // part itself has nothing to show.
    if (!e.empty()) return e == "empty value" ? shown(text) + " has an empty number" : e;
  }
  return "";
}

namespace {
// The order sets the numbers: the entry at index i is work i + 1, so cone is 3.
const char* const kWorkNames[] = {"sphere", "cylinder", "cone", "cuboid", "mesh"};
}  // namespace

std::string parse_Work(const std::string& text, int& out) {
  if (text.empty()) return "empty value";
  for (int w = 1; w <= 5; w++)  // mesh (5) is checked against --mesh with the scene
    if (text == kWorkNames[w - 1] || text == std::to_string(w)) {
      // Names and digits are matched as exact text, so "Cone" and "03" are refused.
      out = w;
      return "";
    }
  return shown(text) + " is no work (sphere, cylinder, cone, cuboid or 1..4)";
}

std::string parse_Hand(const std::string& text, int& out) {
  long long v = 0;
  std::string e = parse_Int(text, 1, 4, v);
  if (e.empty()) out = static_cast<int>(v);
  return e;
}

namespace {
// out is cleared for any text that is not empty, and after a failure it holds the items before the
// bad one. The order of the list is kept.
template <typename Parse>
std::string parse_List(const std::string& text, std::vector<int>& out, Parse parse) {
  if (text.empty()) return "empty value";
  out.clear();
  for (const std::string& part : split(text, ',')) {
    if (part.empty()) return shown(text) + " has an empty item";
    int v = 0;
    std::string e = parse(part, v);
    if (!e.empty()) return e;
    // Compares values rather than text, so "cone,3" is refused as naming 3 twice.
    for (int seen : out)
      if (seen == v) return shown(text) + " names " + shown(part) + " twice";
    out.push_back(v);
  }
  return "";
}
}  // namespace

std::string parse_HandList(const std::string& text, std::vector<int>& out) {
  return parse_List(text, out, parse_Hand);
}

std::string parse_WorkList(const std::string& text, std::vector<int>& out) {
  return parse_List(text, out, parse_Work);
}

// The order is three lengths, then three angles, each limited symmetrically about zero.
std::string parse_Pose(const std::string& text, double out[6]) {
  const double L = gs::kPoseLengthMax, A = gs::kPoseAngleMax;
  const double lo[6] = {-L, -L, -L, -A, -A, -A}, hi[6] = {L, L, L, A, A, A};
  return parse_Reals(text, 6, lo, hi, out);
}

std::string parse_Init(const std::string& text, double out[2]) {
  const double lo[2] = {-gs::kInitAngleMax, -gs::kInitAngleMax};
  const double hi[2] = {gs::kInitAngleMax, gs::kInitAngleMax};
  return parse_Reals(text, 2, lo, hi, out);
}

// count is set only on success, and entries of out beyond it keep their values. Whether that many
// numbers suit the shape is not decided here.
std::string parse_Size(const std::string& text, double out[3], int& count) {
  if (text.empty()) return "empty value";
  // Counted first so that parse_Reals is asked for just the count the text has, and so that more
  // than three never reach the three-element arrays.
  const int n = static_cast<int>(split(text, ',').size());
  if (n > 3) return shown(text) + " has " + std::to_string(n) + " numbers, 1 to 3 expected";
  const double lo[3] = {gs::kWorkSizeMin, gs::kWorkSizeMin, gs::kWorkSizeMin};
  const double hi[3] = {gs::kWorkSizeMax, gs::kWorkSizeMax, gs::kWorkSizeMax};
  std::string e = parse_Reals(text, n, lo, hi, out);
  if (e.empty()) count = n;
  return e;
}

std::string parse_Mu(const std::string& text, double& out) {
  return parse_Real(text, 0.0, gs::kQualityMuMax, out);
}

std::string parse_ConeEdges(const std::string& text, int& out) {
  long long v = 0;
  std::string e = parse_Int(text, gs::kQualityEdgesMin, gs::kQualityEdgesMax, v);
  if (e.empty()) out = static_cast<int>(v);
  return e;
}

// Takes A as a fixed value, A:B as a random range or A:B:STEP as a grid. With syntax_only it stops
// after checking the numbers and their limits, leaving a untouched and random unused.
std::string parse_Range(const std::string& text, double lo, double hi, bool random, SweepAxis& a,
                        bool syntax_only) {
  // The step may be as large as twice the larger bound, the width of a symmetric range: bounds of
  // -180 and 180 allow steps from -360 to 360.
  const double limit = std::max(std::fabs(lo), std::fabs(hi));
  if (text.empty()) return "empty value";
  const std::vector<std::string> parts = split(text, ':');
  if (parts.size() > 3) return shown(text) + " is not A, A:B or A:B:STEP";
  double v[3] = {0, 0, 0};
  for (size_t i = 0; i < parts.size(); i++) {
    std::string e = i == 2 ? parse_Real(parts[i], -2 * limit, 2 * limit, v[i])
                           : parse_Real(parts[i], lo, hi, v[i]);
    if (!e.empty()) return e == "empty value" ? shown(text) + " has an empty number" : e;
  }
  if (syntax_only) return "";
  if (parts.size() == 1) {
    a = fixed_Axis(v[0]);
  } else if (random) {
    if (parts.size() == 3) return shown(text) + ": random poses take FROM:TO, without a step";
    // Equal ends pass, so "5:5" is a valid random range.
    if (v[0] > v[1]) return "the range " + shown(text) + " is empty";
    a = random_Axis(v[0], v[1]);
  } else {
    if (parts.size() == 2) return shown(text) + ": a grid takes FROM:TO:STEP (or --random N)";
    // With equal ends the step has no effect on these tests, so "5:5:0" is accepted.
    if (v[0] != v[1]) {
      if (v[2] == 0.0) return "the step of " + shown(text) + " is 0";
      // The step must have the sign of B - A: "10:0:1" is refused, "10:0:-1" is accepted.
      if ((v[1] - v[0] < 0) != (v[2] < 0))
        return "the step of " + shown(text) + " leads away from " + shown(parts[1]);
    }
    a = grid_Axis(v[0], v[1], v[2]);
    // A count of 0 is read as overflow here. a has already been assigned by then, so callers must
    // go by the returned message.
    if (v[0] != v[1] && axis_Points(a) == 0)
      return shown(text) + " has more points than a 64-bit count";
  }
  return "";
}

// k follows the order of parse_Pose: 0 to 2 are lengths, the rest angles.
std::string parse_Axis(const std::string& text, int k, bool random, SweepAxis& a,
                       bool syntax_only) {
  const double limit = k < 3 ? kPoseLengthMax : kPoseAngleMax;
  return parse_Range(text, -limit, limit, random, a, syntax_only);
}

// CLI11 takes a non-empty string from a validator as the failure message, which is what the parse
// functions return. fn is a plain function pointer, so a lambda passed here cannot capture
// anything.
CLI::Validator check(std::string (*fn)(const std::string&), const std::string& what) {
  (void)what;  // the option's type_name shows it; a description would repeat it
  return CLI::Validator([fn](std::string& s) { return fn(s); }, "");
}

// CLI11 writes into text while parsing, so the string must outlive the parse; the same holds for
// the other add functions.
CLI::Option* add_Init(CLI::App& app, std::string& text, const std::string& help) {
  return app.add_option("--init", text, help)
      ->check(check(
          [](const std::string& s) {
            double v[2];
            return parse_Init(s, v);
          },
          "J2,J3"))
      ->type_name("J2,J3");
}

std::string parse_Scale(const std::string& text, double& out) {
  return parse_Real(text, gs::kMeshScaleMin, gs::kMeshScaleMax, out);
}

// Returns the --mesh option so that a caller can tie other options to it, as --scale is tied here.
CLI::Option* add_Mesh(CLI::App& app, std::string& path, std::string& scale) {
  CLI::Option* mesh =
      app.add_option("--mesh", path,
                     "a closed triangle mesh (STL, OBJ, PLY, OFF) as work 5, mesh (W and 5)")
          ->check(check(
              [](const std::string& s) -> std::string { return s.empty() ? "empty value" : ""; },
              "FILE"))
          ->type_name("FILE");
  app.add_option("--scale", scale, "file units to mm for --mesh (default 1)")
      ->check(check(
          [](const std::string& s) {
            double v;
            return parse_Scale(s, v);
          },
          "S"))
      ->type_name("S")
      ->needs(mesh);
  return mesh;
}

// Returns -1 when the mesh is loaded and the tool can go on, or the exit status 2 after printing
// the error.
int load_MeshOption(const std::string& path, const std::string& scale, gs::MeshWork& m,
                    const char* tool) {
  double s = 1.0;
  // The message is not looked at, so scale must have passed the check of --scale; without one, s
  // stays 1.
  if (!scale.empty()) parse_Scale(scale, s);
  std::string err;
  if (gs::load_SceneMesh(path, s, m, err)) return -1;
  std::fprintf(stderr, "%s: %s\n", tool, err.c_str());
  return 2;
}

CLI::Option* add_Size(CLI::App& app, std::string& text) {
  return app
      .add_option("--size", text,
                  "the work's size in mm: R (sphere), R,H (cylinder, cone), A,B,C (cuboid edges "
                  "along its x, y, z); for --work, or the start-up cone")
      ->check(check(
          [](const std::string& s) {
            double v[3];
            int n;
            return parse_Size(s, v, n);
          },
          "SIZE"))
      ->type_name("SIZE");
}

// The returned option lets the caller add conditions, such as needing --quality.
CLI::Option* add_Mu(CLI::App& app, std::string& text) {
  return app.add_option("--mu", text, "friction coefficient (default 0.5)")
      ->check(check(
          [](const std::string& s) {
            double v;
            return parse_Mu(s, v);
          },
          "X"))
      ->type_name("X");
}

CLI::Option* add_ConeEdges(CLI::App& app, std::string& text) {
  return app.add_option("--cone-edges", text, "edges of each friction cone (default 8)")
      ->check(check(
          [](const std::string& s) {
            int v;
            return parse_ConeEdges(s, v);
          },
          "K"))
      ->type_name("K");
}

// Each check sees one value on its own; how the options fit together is left to scene_Of.
void add_Scene(CLI::App& app, SceneText& t) {
  app.add_option("--hand", t.hand, "hand type 1..4 (the keys H and the digit)")
      ->check(check(
          [](const std::string& s) {
            int v;
            return parse_Hand(s, v);
          },
          "1..4"))
      ->type_name("1..4");
  app.add_option("--work", t.work,
                 "sphere, cylinder, cone, cuboid, mesh or 1..5, at its default pose (W and the "
                 "digit; mesh with --mesh)")
      ->check(check(
          [](const std::string& s) {
            int v;
            return parse_Work(s, v);
          },
          "NAME"))
      ->type_name("NAME");
  app.add_option("--pose", t.pose,
                 "the work at X,Y,Z (mm), turned by RX, RY, RZ degrees about its own x, then y, "
                 "then z axis (as the M keys p/P, q/Q, r/R turn it)")
      ->check(check(
          [](const std::string& s) {
            double v[6];
            return parse_Pose(s, v);
          },
          "X,Y,Z,RX,RY,RZ"))
      ->type_name("X,Y,Z,RX,RY,RZ");
  add_Init(app, t.init, "first-joint angles of fingers 2 and 3 (rad; the J keys)");
  add_Size(app, t.size);
  add_Mesh(app, t.mesh, t.scale);
}

// An empty string means the option was not given, since the checks refuse an empty value; the
// matching field of s then keeps what it held. Returns false with err set if the mesh does not
// load or the scene is refused.
bool scene_Of(const SceneText& t, gs::SceneSetup& s, std::string& err) {
  // Every value passed its check when parsed; this converts and checks them together.
  if (!t.hand.empty()) parse_Hand(t.hand, s.hand);
  if (!t.work.empty()) parse_Work(t.work, s.work);
  // The flag records whether a pose was given, which the numbers alone cannot tell: an explicit
  // pose of six zeros is still a pose.
  s.pose_set = !t.pose.empty();
  if (s.pose_set) parse_Pose(t.pose, s.pose);
  s.init_set = !t.init.empty();
  if (s.init_set) parse_Init(t.init, s.init);
  if (!t.size.empty()) parse_Size(t.size, s.size, s.size_count);
  if (!t.mesh.empty()) {
    // A tool reads one scene per run: the mesh stays for the program's whole life.
    static std::vector<std::unique_ptr<gs::MeshWork>> loaded;
    double scale = 1.0;
    if (!t.scale.empty()) parse_Scale(t.scale, scale);
    // Held by pointer so that the MeshWork keeps its address when the vector grows; s.mesh is a
    // plain pointer to it and owns nothing.
    loaded.push_back(std::make_unique<gs::MeshWork>());
    if (!gs::load_SceneMesh(t.mesh, scale, *loaded.back(), err)) return false;
    s.mesh = loaded.back().get();
  }
  // Runs last because it needs every field above filled in.
  return gs::check_Scene(s, err);
}

// Returns -1 when the program should go on, otherwise its exit status: 0 after the help text, 1 if
// that text could not be written, 2 for bad arguments.
int parse_Args(CLI::App& app, int argc, char** argv, const char* tool) {
  std::string msg;
  // Comes before CLI11 sees the arguments, so "--name=" gets the same "empty value" wording as the
  // parsers; its message goes straight to the print at the end.
  if (!empty_Equals(argc, argv, msg)) {
    try {
      app.parse(argc, argv);
      return -1;
    } catch (const CLI::CallForHelp& e) {
      app.exit(e);
      // A help text that did not arrive is a failed run, as for any other output.
      if (flush_Stdout(msg)) return 0;
      std::fprintf(stderr, "%s: %s\n", tool, msg.c_str());
      return 1;
    } catch (const CLI::ExtrasError& e) {
      // CLI11 prints the arguments raw: newlines and terminal escapes included.
      const std::vector<std::string> extra = app.remaining(false);
      msg = extra.size() > 1 ? "The following arguments were not expected:"
                             : "The following argument was not expected:";
      for (const std::string& a : extra) msg += " " + shown(a);
      // Falls back to CLI11's own text when it lists no leftover arguments.
      if (extra.empty()) msg = e.what();
    } catch (const CLI::ParseError& e) {
      // This handler has to come last: the help and extras exceptions derive from ParseError and
      // would be caught here first.
      msg = e.what();
    }
  }
  std::fprintf(stderr, "%s: %s\n", tool, msg.c_str());
  return 2;
}

// Output is buffered, so a full disk may show only at the flush. ferror also catches an earlier
// write that failed even if this flush succeeds.
bool flush_Stdout(std::string& err) {
  // Cleared so that a failure from an earlier write gives "write error" instead of the text of an
  // unrelated old errno.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    err = std::string("cannot write the output: ") + (errno ? std::strerror(errno) : "write error");
    return false;
  }
  return true;
}

}  // namespace gs::cli
