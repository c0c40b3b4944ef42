#!/usr/bin/env python3
"""Runs a check only where the tools it needs beyond a compiler, CMake and
Python are installed.  Where one is missing the check does not run: this
says which tool and where it comes from, and exits 77, which CTest reports as
skipped.  With DIZIONARIO_PROVE_COMPLETE=1 in the environment, as in CI, a
missing tool fails the check instead.

usage: tests/strumenti.py TOOL... -- COMMAND...
"""
import os
import shutil
import subprocess
import sys

from comune import salta

# The Debian package of each tool that has a name of its own.
PACCHETTO = {
    "dpkg-shlibdeps": "dpkg-dev",
    "groff": "groff-base",
    "node": "nodejs",
    "WebKitWebDriver": "webkit2gtk-driver",
    "xvfb-run": "xvfb xauth",
    "rpmbuild": "rpm",
    "wasm-opt": "binaryen",
}


def main():
    separa = sys.argv.index("--")
    strumenti, comando = sys.argv[1:separa], sys.argv[separa + 1:]
    mancanti = [s for s in strumenti if not shutil.which(s)]
    if not mancanti:
        sys.exit(subprocess.run(comando).returncode)
    elenco = ", ".join("%s (Debian: apt-get install %s)" % (s, PACCHETTO.get(s, s)) for s in mancanti)
    if os.environ.get("DIZIONARIO_PROVE_COMPLETE") == "1":
        print("FAIL: missing %s, and DIZIONARIO_PROVE_COMPLETE=1 asks for every check" % elenco)
        sys.exit(1)
    salta("not run, missing %s" % elenco)


if __name__ == "__main__":
    main()
