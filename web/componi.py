#!/usr/bin/env python3
"""Makes the page: one HTML file holding its style, its script, the program
as WebAssembly and the word list, both in base64.  One file, with a
policy that forbids every request, opens the same from disk and from a
server and reaches nothing beyond itself.  The program runs in a worker
made from the page's own script, allowed by the policy's worker-src blob:,
and waits for input by asyncify's unwinding (web/pagina.js), not blocked on
a SharedArrayBuffer, which would need cross-origin isolation that a file
opened from disk does not have.

usage: web/componi.py PROGRAM.wasm WORD_LIST OUTPUT.html
"""
import base64
import os
import sys

QUI = os.path.dirname(os.path.abspath(__file__))


def testo(nome):
    with open(os.path.join(QUI, nome), encoding="utf-8") as f:
        return f.read().rstrip("\n")


def in_base64(percorso):
    with open(percorso, "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    programma, elenco, uscita = sys.argv[1:]
    pagina = testo("pagina.html")
    for segnaposto, valore in (("@STILE@", testo("pagina.css")), ("@SCRIPT@", testo("pagina.js")),
                               ("@PROGRAMMA@", in_base64(programma)), ("@ELENCO@", in_base64(elenco))):
        assert pagina.count(segnaposto) == 1, segnaposto
        pagina = pagina.replace(segnaposto, valore)
    with open(uscita, "w", encoding="utf-8", newline="\n") as f:
        f.write(pagina)


if __name__ == "__main__":
    main()
