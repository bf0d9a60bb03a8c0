"""Where the package is installed below a prefix, and pip installing it into a fresh
virtual environment."""

import os
import subprocess
import sys
import sysconfig

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
SITE_DIR = os.path.join(HERE, "..", "site_dir.py")
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
VER = f"python{sys.version_info.major}.{sys.version_info.minor}"
# Debian's interpreter looks in dist-packages below /usr/local; others have no such folder.
DEBIAN = f"/usr/local/lib/{VER}/dist-packages" in sys.path


def site_dir(prefix, **env):
    e = {k: v for k, v in os.environ.items() if not k.startswith("PYTHON")}
    e.update(env)
    p = subprocess.run([sys.executable, SITE_DIR, prefix], capture_output=True, text=True,
                       env=e, check=True)
    return p.stdout.strip()


@pytest.mark.parametrize("name, prefix, env, want, debian_only", [
    ("the user's ~/.local", "{tmp}/home/.local", {"HOME": "{tmp}/home"},
     f"lib/{VER}/site-packages", False),
    ("a user base set by name", "{tmp}/base", {"PYTHONUSERBASE": "{tmp}/base"},
     f"lib/{VER}/site-packages", False),
    ("a prefix nobody looks in", "{tmp}/opt", {}, f"lib/{VER}/site-packages", False),
    ("Debian's /usr/local", "/usr/local", {}, f"lib/{VER}/dist-packages", True),
    ("Debian's /usr", "/usr", {}, "lib/python3/dist-packages", True),
])
def test_site_dir(tmp_path, name, prefix, env, want, debian_only):
    if debian_only and not DEBIAN:
        pytest.skip("not Debian's interpreter")
    env = {k: v.format(tmp=tmp_path) for k, v in env.items()}
    env.setdefault("HOME", str(tmp_path / "elsewhere"))
    assert site_dir(prefix.format(tmp=tmp_path), **env) == want, name


def test_site_dir_is_where_the_interpreter_looks(tmp_path):
    home = tmp_path / "home"
    rel = site_dir(str(home / ".local"), HOME=str(home))
    (home / ".local" / rel / "probe_module.py").parent.mkdir(parents=True)
    (home / ".local" / rel / "probe_module.py").write_text("")
    e = {k: v for k, v in os.environ.items() if not k.startswith("PYTHON")}
    e["HOME"] = str(home)
    subprocess.run([sys.executable, "-c", "import probe_module"], env=e, check=True)


def test_pip_install_into_a_venv(tmp_path):
    """pip builds the module from the source folder, with Debian's build tools and without
    a network, into a throw-away environment; the package imports from there."""
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True)
    py = str(venv / "bin" / "python")
    e = {k: v for k, v in os.environ.items() if not k.startswith("PYTHON")}
    e["CMAKE_BUILD_PARALLEL_LEVEL"] = "4"
    e["GRASPSIM_PIP_BUILD_DIR"] = str(tmp_path / "build")
    p = subprocess.run([py, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                        "--no-cache-dir", "-q", SOURCE], capture_output=True, text=True, env=e,
                       timeout=1200)
    assert p.returncode == 0, p.stdout + p.stderr
    p = subprocess.run([py, "-c", "import graspsim; print(graspsim.__file__); "
                        "print(graspsim.replay('W1Assssss').cntCONTACT)"],
                       capture_output=True, text=True, env=e, cwd=tmp_path, check=True)
    where, contacts = p.stdout.split()
    site = sysconfig.get_path("purelib", "venv", vars={"base": str(venv)})
    assert where.startswith(site + os.sep), where
    assert contacts == "6"
