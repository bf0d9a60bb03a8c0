// The program's version, as every tool prints it for --version.
#pragma once

namespace gs {
const char* version_String();  // "MAJOR.MINOR.PATCH"
}  // namespace gs
