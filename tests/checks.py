"""The tally of a test script run by ctest: check() each expectation, then finish() prints the
closing line ("N passed, N failed") and exits with 1 when anything failed."""
import sys

_count = {"passed": 0, "failed": 0}


def check(ok, what):
    _count["passed" if ok else "failed"] += 1
    if not ok:
        print("FAILED:", what)


def finish():
    print(f"{_count['passed']} passed, {_count['failed']} failed")
    sys.exit(1 if _count["failed"] else 0)
