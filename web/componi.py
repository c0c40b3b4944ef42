#!/usr/bin/env python3
"""Makes the page: one HTML file holding its style, its script, the program
as WebAssembly and the word list, both in base64.  One file, with a
policy that forbids every request, opens the same from disk and from a
server and reaches nothing beyond itself.  The policy lets in the page's
one script and one style by their SHA-256, as they stand in the made page,
and nothing else inline: a script changed after the page was made does not
run.  The program runs in a worker made from the page's own script, allowed
by the policy's worker-src blob:, and waits for input by asyncify's
unwinding (web/pagina.js), not blocked on a SharedArrayBuffer, which would
need cross-origin isolation that a file opened from disk does not have.

usage: web/componi.py PROGRAM.wasm WORD_LIST OUTPUT.html
"""
import base64
import hashlib
import os
import re
import sys

QUI = os.path.dirname(os.path.abspath(__file__))


def testo(nome):
    with open(os.path.join(QUI, nome), encoding="utf-8") as f:
        return f.read().rstrip("\n")


def in_base64(percorso):
    with open(percorso, "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


def impronta(pagina, elemento):
    """The policy's source for the one `elemento` (script or style) of the
    page: the SHA-256 of its text, as the browser hashes it."""
    testi = re.findall(r"<%s>(.*?)</%s>" % (elemento, elemento), pagina, re.S)
    assert len(testi) == 1, elemento
    return "'sha256-%s'" % base64.b64encode(hashlib.sha256(testi[0].encode("utf-8")).digest()).decode("ascii")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    programma, elenco, uscita = sys.argv[1:]
    pagina = testo("pagina.html")
    for segnaposto, valore in (("@STILE@", testo("pagina.css")), ("@SCRIPT@", testo("pagina.js")),
                               ("@PROGRAMMA@", in_base64(programma)), ("@ELENCO@", in_base64(elenco))):
        assert pagina.count(segnaposto) == 1, segnaposto
        pagina = pagina.replace(segnaposto, valore)
    for segnaposto, elemento in (("@IMPRONTA_SCRIPT@", "script"), ("@IMPRONTA_STILE@", "style")):
        assert pagina.count(segnaposto) == 1, segnaposto
        pagina = pagina.replace(segnaposto, impronta(pagina, elemento))
    with open(uscita, "w", encoding="utf-8", newline="\n") as f:
        f.write(pagina)


if __name__ == "__main__":
    main()
