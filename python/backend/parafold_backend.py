"""Builds the Python module parafold for pip (PEP 517) with the project's own CMake build.

It needs nothing that pip would have to fetch: CMake, a C++ compiler, Python's headers and
pybind11 come from Debian (scripts/deps.sh build python). The wheel holds the package folder that
`cmake --install --component python` puts out, and the metadata written here.

Settings (pip install --config-settings KEY=VALUE .):
  build-dir  the CMake build folder, kept between runs (by default a temporary one, removed)
"""

import base64
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

_TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
_NAME = "parafold"


def _version():
    with open(os.path.join(_TOP, "CMakeLists.txt"), encoding="utf-8") as lists:
        match = re.search(r"project\(Parafold VERSION (\d+\.\d+\.\d+)", lists.read())
    if not match:
        raise RuntimeError("no project version in CMakeLists.txt")
    return match.group(1)


def _metadata():
    return (
        "Metadata-Version: 2.1\n"
        f"Name: {_NAME}\n"
        f"Version: {_version()}\n"
        "Summary: Joins the lines of text that were cut short, as text from PDF is\n"
        "License: MIT\n"
        "Requires-Python: >=3.9\n"
    )


def _wheel_tag():
    # The module is built for this interpreter alone: CPython's ABI of this version, on this
    # platform (linux_x86_64 here).
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    abi = interpreter + sys.abiflags
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    return f"{interpreter}-{abi}-{platform}"


def _dist_info():
    return f"{_NAME}-{_version()}.dist-info"


def _write_dist_info(folder):
    info = os.path.join(folder, _dist_info())
    os.makedirs(info, exist_ok=True)
    with open(os.path.join(info, "METADATA"), "w", encoding="utf-8") as out:
        out.write(_metadata())
    with open(os.path.join(info, "WHEEL"), "w", encoding="utf-8") as out:
        out.write(
            "Wheel-Version: 1.0\n"
            "Generator: parafold_backend\n"
            "Root-Is-Purelib: false\n"
            f"Tag: {_wheel_tag()}\n"
        )
    shutil.copyfile(os.path.join(_TOP, "LICENSE"), os.path.join(info, "LICENSE"))
    return info


def _run(command):
    print("+", " ".join(command), file=sys.stderr, flush=True)
    subprocess.run(command, check=True, stdout=sys.stderr)


def _build_package(build_dir, stage):
    """Configures and builds the module and installs its package folder under `stage`."""
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    _run(
        ["cmake", "-S", _TOP, "-B", build_dir, *generator,
         "-DCMAKE_BUILD_TYPE=Release",
         "-DPARAFOLD_BUILD_TESTS=OFF", "-DPARAFOLD_BUILD_QT=OFF",
         "-DPARAFOLD_BUILD_PYTHON=ON",
         f"-DPython_EXECUTABLE={sys.executable}",
         "-DPARAFOLD_PYTHON_INSTALL_DIR=."]
    )
    jobs = str(os.cpu_count() or 1)
    _run(["cmake", "--build", build_dir, "--target", "parafold_python", "-j", jobs])
    _run(["cmake", "--install", build_dir, "--component", "python", "--prefix", stage])


def _record_line(root, relative):
    with open(os.path.join(root, relative), "rb") as data:
        content = data.read()
    digest = base64.urlsafe_b64encode(hashlib.sha256(content).digest()).rstrip(b"=").decode()
    return f"{relative},sha256={digest},{len(content)}\n"


def _zip_wheel(stage, wheel_path):
    info = _write_dist_info(stage)
    files = []
    for folder, _, names in os.walk(stage):
        for name in names:
            files.append(os.path.relpath(os.path.join(folder, name), stage))
    # The metadata goes last, as the format recommends.
    files.sort(key=lambda name: (name.startswith(_dist_info()), name))
    record = os.path.join(info, "RECORD")
    with open(record, "w", encoding="utf-8") as out:
        for name in files:
            out.write(_record_line(stage, name))
        out.write(f"{_dist_info()}/RECORD,,\n")
    with zipfile.ZipFile(wheel_path, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name in files + [os.path.relpath(record, stage)]:
            wheel.write(os.path.join(stage, name), name)


# PEP 517 hooks.


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    return os.path.basename(_write_dist_info(metadata_directory))


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    settings = config_settings or {}
    with tempfile.TemporaryDirectory(prefix="parafold-wheel-") as work:
        build_dir = settings.get("build-dir") or os.path.join(work, "build")
        stage = os.path.join(work, "stage")
        _build_package(os.path.abspath(build_dir), stage)
        name = f"{_NAME}-{_version()}-{_wheel_tag()}.whl"
        _zip_wheel(stage, os.path.join(wheel_directory, name))
    return name


def build_sdist(sdist_directory, config_settings=None):
    """The source tree as git tracks it, or without build folders where there is no git."""
    base = f"{_NAME}-{_version()}"
    try:
        listed = subprocess.run(["git", "-C", _TOP, "ls-files", "-z"], check=True,
                                capture_output=True).stdout
        files = [name for name in listed.decode().split("\0") if name]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for folder, folders, names in os.walk(_TOP):
            folders[:] = [f for f in folders if not (f.startswith("build") or f.startswith("."))]
            files += [os.path.relpath(os.path.join(folder, n), _TOP) for n in names]
    name = base + ".tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz") as sdist:
        for relative in sorted(files):
            sdist.add(os.path.join(_TOP, relative), f"{base}/{relative}", recursive=False)
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        data = _metadata().encode()
        info.size = len(data)
        sdist.addfile(info, io.BytesIO(data))
    return name
