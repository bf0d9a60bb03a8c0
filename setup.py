"""The build of the Python module for pip: CMake builds the extension alone (no window, no
tests) in build-pip/, or in $GRASPSIM_PIP_BUILD_DIR, and setuptools packs it with the
package folder python/graspsim."""
import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(os.environ.get("GRASPSIM_PIP_BUILD_DIR") or
                        os.path.join(ROOT, "build-pip"))


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(graspsim VERSION ([0-9.]+)", f.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        # This interpreter's headers and suffix, whichever python runs pip.
        subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                        "-DGRASPSIM_GUI=OFF", "-DGRASPSIM_TESTS=OFF", "-DGRASPSIM_PYTHON=ON",
                        f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", BUILD, "--target", "_graspsim"], check=True)
        built = glob.glob(os.path.join(BUILD, "python", "graspsim", "_graspsim*.so"))
        if len(built) != 1:
            sys.exit(f"graspsim: no single extension in {BUILD}/python/graspsim: {built}")
        dest = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        shutil.copyfile(built[0], dest)


setup(
    version=version(),
    packages=["graspsim"],
    package_dir={"": "python"},
    ext_modules=[Extension("graspsim._graspsim", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # setuptools' own files go beside CMake's, not into the source folders.
    options={"build": {"build_base": os.path.join(BUILD, "setuptools")},
             "egg_info": {"egg_base": BUILD}},
)
