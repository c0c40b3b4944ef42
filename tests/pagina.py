#!/usr/bin/env python3
"""The page in a real browser, one engine a run: Chromium, Firefox ESR or
WebKitGTK's MiniBrowser (under xvfb-run).  The sessions are tests/pagina.mjs,
driven through tests/navigatori.mjs with the npm packages that
tests/package-lock.json pins (`npm ci` in tests/); this hands it the texts
the page must show, spelled out in comune.py and the README, so that the two
cannot drift apart.  Nothing is needed on its standard input.

e.g., from the project's folder, after the WASI build and `npm ci` in tests/:
       python3 tests/pagina.py firefox build-wasi/dizionario.html
       DIZIONARIO_CASI=storia python3 tests/pagina.py chromium build-wasi/dizionario.html
Cases: DIZIONARIO_CASI=REGEX runs only those whose names it finds, as in
every driver; one that finds none fails.  DIZIONARIO_PRIMO_ERRORE=1
stops at the first failing case.

usage: tests/pagina.py ENGINE PAGE    (ENGINE: chromium, firefox or webkit)
"""
import json
import os
import subprocess
import sys

import comune
from comune import richiesto, salta
from leggimi import blocchi, sessione_del_leggimi

QUI = os.path.dirname(os.path.abspath(__file__))
RADICE = os.path.join(QUI, "..")
ELENCO = os.path.join(RADICE, "dati", "parole-italiano-inglese.txt")


def testi(pagina):
    """What the sessions compare against: the program's texts, the page's,
    the README's session and the word list's pairs; and the page's path."""
    nomi = ["SEPARATORE", "CARICA", "RICERCA", "PAROLA", "TRADUZIONE", "PRIMA", "ALTRA", "NON_TROVATO"]
    t = {n: getattr(comune, n).decode() for n in nomi}
    t.update({n: getattr(comune, n) for n in dir(comune) if n.startswith("PAGINA_")})
    # A write that fails as on a full disk: WASI's code for it, and the line.
    t["WASI_ENOSPC"] = 51
    t["ERRORE_DI_SCRITTURA"] = comune.riga_di_errore("errore di scrittura", "ENOSPC").decode()
    parole, _ = sessione_del_leggimi()
    t["LEGGIMI_RIGHE"] = parole.decode().splitlines()
    t["LEGGIMI_SCHERMO"] = next(testo for _, _, testo in blocchi(RADICE, "text") if testo.startswith(t["CARICA"]))
    with open(ELENCO, encoding="utf-8") as f:
        coppie = [r.split() for r in f.read().split("\n*\n")[0].splitlines()]
    t["ELENCO"] = dict(coppie)
    t["PAGINA_FILE"] = os.path.abspath(pagina)
    t["MEMORIA_ESAURITA"] = comune.riga_di_errore("memoria esaurita").decode()
    # The program with 64 MiB of memory of its own, made able to wait, which
    # the WASI build makes beside the page; the case that needs it is
    # skipped without it, where not every check is asked for.
    poca = os.path.join(os.path.dirname(os.path.abspath(pagina)), "dizionario-64mib-asincrono.wasm")
    t["PROGRAMMA_64MIB"] = poca if os.path.exists(poca) else None
    t["SENZA_64MIB"] = richiesto(None if os.path.exists(poca) else "no " + poca + " beside the page")
    return t


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    motore, pagina = sys.argv[1:]
    if not os.path.isdir(os.path.join(QUI, "node_modules", "puppeteer-core")):
        salta(richiesto("the npm packages that drive the browsers are missing: run `npm ci` in tests/"))
    comando = ["node", os.path.join(QUI, "pagina.mjs"), motore, os.path.abspath(pagina)]
    if motore == "webkit":
        # MiniBrowser has no headless mode: it gets a display of its own.
        comando = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"] + comando
    r = subprocess.run(comando, input=json.dumps(testi(pagina)).encode())
    sys.exit(r.returncode)


if __name__ == "__main__":
    main()
