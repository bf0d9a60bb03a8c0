"""Where below PREFIX this interpreter looks for packages: prints the folder relative to PREFIX.

usage: python3 site_dir.py PREFIX

A folder on the interpreter's path below PREFIX wins (Debian's /usr/local/lib/python3.X/
dist-packages); the user's site folder counts even before it exists (~/.local gives
lib/python3.X/site-packages); any other prefix gets the plain layout, found through
PYTHONPATH.
"""
import os
import site
import sys
import sysconfig


def site_dir(prefix):
    prefix = os.path.abspath(prefix)
    seen = list(sys.path)
    if site.ENABLE_USER_SITE is not False:
        seen.insert(0, site.getusersitepackages())
    for d in seen:
        if not d:
            continue
        rel = os.path.relpath(os.path.abspath(d), prefix)
        # (below lib/: /usr/local's folder is not /usr's)
        if rel.split("/")[0] in ("lib", "lib64") and os.path.basename(rel) in (
                "site-packages", "dist-packages"):
            return rel
    plain = sysconfig.get_path("purelib", "posix_prefix", vars={"base": prefix,
                                                                 "platbase": prefix})
    return os.path.relpath(plain, prefix)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: site_dir.py PREFIX", file=sys.stderr)
        sys.exit(2)
    print(site_dir(sys.argv[1]))
