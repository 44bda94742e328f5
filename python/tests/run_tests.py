"""Runs one test module for ctest: status 0 when every test passed, 77 (ctest's skip) when none
failed but some were skipped, with the reasons printed, 1 otherwise."""

import sys
import unittest

SKIPPED = 77

if __name__ == "__main__":
    suite = unittest.defaultTestLoader.loadTestsFromName(sys.argv[1])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped:
        for test, reason in result.skipped:
            print(f"SKIPPED {test.id()}: {reason}")
        sys.exit(SKIPPED)
