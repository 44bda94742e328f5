#!/usr/bin/env bash
# `pip install .` from the source tree into a new virtual environment of Debian's Python, with
# no package index (pip's isolated build environment gets nothing, so the build must need
# nothing from it), then the installed module converts from there.
# Usage: pip_install_test.sh SOURCE_TREE PYTHON WORK_FOLDER
set -euo pipefail
src=$1 python=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
unset PYTHONPATH
"$python" -m venv "$work/env"
"$work/env/bin/pip" install --no-index --no-cache-dir --disable-pip-version-check "$src"
cd "$work"
"$work/env/bin/python" - "$work/env" <<'PYTHON'
import os, sys
import parafold
assert parafold.__file__.startswith(sys.argv[1]), parafold.__file__
assert parafold.restore("A line\ncut short.\n") == "A line cut short.\n"
print("installed", parafold.__version__, "in", os.path.dirname(parafold.__file__))
PYTHON
"$work/env/bin/pip" uninstall --yes parafold
"$work/env/bin/python" -c 'import parafold' 2>/dev/null && { echo "still importable"; exit 1; }
echo "pip install . and uninstall: ok"
