// Reading a mesh file through Assimp, which knows STL, OBJ, PLY and OFF. Its exceptions and
// messages stop here: the core reports a code and one line.
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>

#include "mesh/mesh.h"

namespace gs {

namespace {
int read_Scene(const std::vector<unsigned char>& bytes, const char* path, std::vector<Vec3>& V,
               std::vector<std::array<int, 3>>& T, std::string& why) {
  Assimp::Importer imp;
  // Points and lines are dropped: only the triangles make the surface. Node transforms are
  // applied so that a file of several parts comes out as it is drawn.
  imp.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  const unsigned flags =
      aiProcess_Triangulate | aiProcess_PreTransformVertices | aiProcess_SortByPType;
  // The extension tells the reader the format where the bytes alone do not (ASCII STL, OFF).
  std::string hint;
  const std::string p(path);
  const size_t dot = p.find_last_of('.'), slash = p.find_last_of('/');
  if (dot != std::string::npos && (slash == std::string::npos || slash < dot))
    hint = p.substr(dot + 1);
  const aiScene* sc = imp.ReadFileFromMemory(bytes.data(), bytes.size(), flags, hint.c_str());
  if (!sc) {
    why = imp.GetErrorString();
    return meshUnreadable;
  }
  for (unsigned i = 0; i < sc->mNumMeshes; i++) {
    const aiMesh* am = sc->mMeshes[i];
    const int base = static_cast<int>(V.size());
    for (unsigned v = 0; v < am->mNumVertices; v++)
      V.push_back({am->mVertices[v].x, am->mVertices[v].y, am->mVertices[v].z});
    for (unsigned f = 0; f < am->mNumFaces; f++) {
      const aiFace& face = am->mFaces[f];
      if (face.mNumIndices != 3) continue;
      T.push_back({base + static_cast<int>(face.mIndices[0]),
                   base + static_cast<int>(face.mIndices[1]),
                   base + static_cast<int>(face.mIndices[2])});
    }
  }
  return meshOK;
}
}  // namespace

int load_Mesh(const char* path, double scale, MeshWork& out, std::string& message) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    message = std::string(path) + ": cannot read the file";
    return meshUnreadable;
  }
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    message = std::string(path) + ": the file is empty";
    return meshEmpty;
  }
  std::vector<Vec3> V;
  std::vector<std::array<int, 3>> T;
  std::string why;
  int code;
  try {
    code = read_Scene(bytes, path, V, T, why);
  } catch (const std::exception& e) {
    why = e.what();
    code = meshUnreadable;
  } catch (...) {
    code = meshUnreadable;
  }
  if (code != meshOK) {
    // The reader's own text can run over several lines: keep the first.
    why = why.substr(0, why.find('\n'));
    message = std::string(path) + ": not a readable mesh" + (why.empty() ? "" : " (" + why + ")");
    return code;
  }
  code = build_Mesh(V, T, scale, out, message);
  if (code != meshOK) {
    message = std::string(path) + ": " + message;
    return code;
  }
  out.path = path;
  out.sha256 = Sha256Hex(bytes.data(), bytes.size());
  return meshOK;
}

}  // namespace gs
