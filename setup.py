"""The Python package wp4conv (python/wp4conv), with the converter's library built by CMake.

    python3 -m venv --system-site-packages VENV && VENV/bin/pip install .

builds libwp4conv.so and the filter module from this tree (CMake, Ninja and a C++ compiler:
scripts/deps.sh build) and puts them in the package's lib/, with the library's header, which
the package reads its declarations from. Nothing is downloaded: setuptools and cffi are
Debian's (python3-setuptools, python3-cffi), seen through --system-site-packages.

WP4CONV_BUILD_DIR=DIR takes the library from a build tree already configured (cmake --preset
release: build/release), building only what is missing there.
"""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

ROOT = Path(__file__).resolve().parent

# What the package carries from the build tree's lib/: the library, the module it loads from
# beside itself, and the platform libraries the module finds in wp4filter/.
LIBRARIES = ["libwp4conv.so.1", "libwp4filter.so", "wp4filter/liblumautil.so",
             "wp4filter/liblumacore.so", "wp4filter/libkernel32.so"]
TARGETS = ["wp4conv_library", "wp4filter"]


def version() -> str:
    for line in (ROOT / "CMakeLists.txt").read_text().splitlines():
        if line.startswith("project(wp4filter VERSION "):
            return line.split()[2]
    raise RuntimeError("no version in CMakeLists.txt")


class BuildWithLibrary(build_py):
    """build_py, and the converter's library copied into the package."""

    def run(self):
        super().run()
        package = Path(self.build_lib) / "wp4conv"
        given = os.environ.get("WP4CONV_BUILD_DIR")
        if given:
            self.build_library(Path(given).resolve(), package, configure=False)
        else:
            with tempfile.TemporaryDirectory(prefix="wp4conv-build-") as scratch:
                self.build_library(Path(scratch), package, configure=True)
        shutil.copy2(ROOT / "host" / "library" / "wp4conv.h", package / "wp4conv.h")

    def build_library(self, build: Path, package: Path, configure: bool):
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(8, os.cpu_count() or 1)))
        if configure:
            generator = ["-G", "Ninja"] if shutil.which("ninja") else []
            self.spawn(["cmake", "-S", str(ROOT), "-B", str(build), *generator,
                        "-DCMAKE_BUILD_TYPE=Release", "-DWP4_BUILD_TESTS=OFF",
                        "-DWP4_BUILD_BENCH=OFF"])
        self.spawn(["cmake", "--build", str(build), "--target", *TARGETS, "-j", jobs])
        for name in LIBRARIES:
            target = package / "lib" / name
            target.parent.mkdir(parents=True, exist_ok=True)
            # The real file under the name the loader asks for, not a link.
            shutil.copy(build / "lib" / name, target)


class WithLibraries(Distribution):
    """The package carries a compiled library: its wheel is for this platform alone."""

    def has_ext_modules(self):
        return True


setup(
    name="wp4conv",
    version=version(),
    description="WordPerfect 4.x documents to text, HTML, RTF, Markdown, DOCX and ODT",
    long_description=(ROOT / "python" / "README.md").read_text(encoding="utf-8"),
    long_description_content_type="text/markdown",
    python_requires=">=3.9",
    package_dir={"": "python"},
    packages=["wp4conv"],
    package_data={"wp4conv": ["py.typed"]},
    install_requires=["cffi"],
    extras_require={"dask": ["dask", "distributed", "fsspec"]},
    cmdclass={"build_py": BuildWithLibrary},
    # setuptools' own build folder, apart from the CMake presets' in build/.
    options={"build": {"build_base": "build/python-package"}},
    distclass=WithLibraries,
    zip_safe=False,
)
