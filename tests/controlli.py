#!/usr/bin/env python3
"""The page's sources as checkers read them: the made page is valid HTML
to the Nu HTML Checker (vnu.jar, run with the system's Java), with no error
and no warning, and the page's script (its parts in web/), their tests in
tests/parti/ and the page's cases have nothing that ESLint's recommended
rules find.  Both are npm packages that tests/package-lock.json pins
(`npm ci` in tests/).

e.g., from the project's folder, after the WASI build and `npm ci` in tests/:
       python3 tests/controlli.py build-wasi/dizionario.html
       DIZIONARIO_CASI=ESLint python3 tests/controlli.py build-wasi/dizionario.html
Cases: DIZIONARIO_CASI=REGEX runs only those whose names it finds, as in
every driver; one that finds none fails.

usage: tests/controlli.py PAGE
"""
import json
import os
import re
import subprocess
import sys

from comune import Conteggio, richiesto

QUI = os.path.dirname(os.path.abspath(__file__))
RADICE = os.path.join(QUI, "..")
sys.path.insert(0, os.path.join(RADICE, "web"))
from componi import impronte  # noqa: E402  (the hashes, as the page is made with them)
MODULI = os.path.join(QUI, "node_modules")
VNU = os.path.join(MODULI, "vnu-jar", "build", "dist", "vnu.jar")
ESLINT = os.path.join(MODULI, "eslint", "bin", "eslint.js")

# The checker cannot tell that the policy lets the page's one script and
# one style in by their hashes (it warns of them as of any inline code
# under a policy without 'unsafe-inline'): such a warning is dropped only
# where the element's hash does stand in the policy's directive.
INLINE = re.compile(r"^Inline (script|style) violates Content Security Policy")


def ammesso(messaggio, pagina):
    m = INLINE.match(messaggio.get("message", ""))
    if not m or messaggio.get("type") != "info" or messaggio.get("subType") != "warning":
        return False
    elemento = m.group(1)
    direttiva = re.search(r"%s-src ([^;\"]*)" % ("script" if elemento == "script" else "style"), pagina)
    return bool(direttiva) and set(impronte(pagina, elemento).split()) <= set(direttiva.group(1).split())


def html_valido(percorso):
    """Problems: what the Nu HTML Checker says of the page, errors and
    warnings, but for the inline code the policy lets in by hash."""
    r = subprocess.run(["java", "-jar", VNU, "--format", "json", "--exit-zero-always", percorso],
                       capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        return ["vnu.jar: status %d: %s" % (r.returncode, r.stderr[-2000:])]
    with open(percorso, encoding="utf-8") as f:
        pagina = f.read()
    messaggi = json.loads(r.stderr)["messages"]
    return ["%s (%s) at line %s: %s" % (m.get("type"), m.get("subType", ""), m.get("lastLine"), m.get("message"))
            for m in messaggi if not ammesso(m, pagina)]


def eslint():
    """Problems: what ESLint's recommended rules find in the page's parts,
    their tests and the page's cases."""
    r = subprocess.run(["node", ESLINT, "--config", os.path.join(QUI, "eslint.config.mjs"), "--max-warnings", "0",
                        "--format", "json", "web/*.js", "tests/parti/*.mjs", "tests/pagina/*.mjs",
                        "tests/pagina.mjs"],
                       cwd=RADICE, capture_output=True, text=True, timeout=300)
    try:
        risultati = json.loads(r.stdout)
    except ValueError:
        return ["eslint: status %d: %s%s" % (r.returncode, r.stdout[-2000:], r.stderr[-2000:])]
    problemi = ["%s:%d: %s (%s)" % (os.path.basename(f["filePath"]), m.get("line", 0), m["message"], m.get("ruleId"))
                for f in risultati for m in f["messages"]]
    if not risultati:
        problemi.append("eslint read no file")
    if r.returncode != 0 and not problemi:
        problemi.append("eslint: status %d: %s" % (r.returncode, r.stderr[-2000:]))
    return problemi


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    pagina = os.path.abspath(sys.argv[1])
    conteggio = Conteggio()
    perche = None
    if not conteggio.elenca and (not os.path.isfile(VNU) or not os.path.isfile(ESLINT)):
        perche = richiesto("the npm packages that check the page are missing: run `npm ci` in tests/")
    with conteggio.saltati(perche, "controlli"):
        conteggio.esito("la pagina fatta e' HTML valido, senza avvisi (Nu HTML Checker)", lambda: html_valido(pagina))
        conteggio.esito("lo script della pagina e le regole raccomandate di ESLint", eslint)
    conteggio.chiudi()


if __name__ == "__main__":
    main()
