#!/usr/bin/env python3
"""The page in a real browser, one engine a run: Chromium, Firefox ESR or
WebKitGTK's MiniBrowser (under xvfb-run).  The cases are tests/pagina.mjs
and tests/pagina/, driven through tests/navigatori.mjs with the npm
packages that tests/package-lock.json pins (`npm ci` in tests/); this hands
them the texts the page must show, spelled out in comune.py and the README,
so that the two cannot drift apart, and the pages they serve: the page, and
pages of its own made from it with web/componi.py's hash.  Nothing is
needed on its standard input.

e.g., from the project's folder, after the WASI build and `npm ci` in tests/:
       python3 tests/pagina.py firefox build-wasi/dizionario.html
       DIZIONARIO_CASI=storia python3 tests/pagina.py chromium build-wasi/dizionario.html
Cases: DIZIONARIO_CASI=REGEX runs only those whose names it finds, as in
every driver; one that finds none fails.  DIZIONARIO_PRIMO_ERRORE=1
stops at the first failing case.

usage: tests/pagina.py ENGINE PAGE    (ENGINE: chromium, firefox or webkit)
"""
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import comune
from comune import richiesto, salta
from leggimi import blocchi, sessione_del_leggimi

QUI = os.path.dirname(os.path.abspath(__file__))
RADICE = os.path.join(QUI, "..")
WASI_ENOSPC = 51
ELENCO = os.path.join(RADICE, "dati", "parole-italiano-inglese.txt")
sys.path.insert(0, os.path.join(RADICE, "web"))
from componi import impronte  # noqa: E402  (the hashes, as the page is made with them)

# In the page whose program's second write to standard output (the first
# after a word is read) does %s, a statement in the worker that runs it;
# the writes after it are as they were.
GUASTO = """
if (typeof document === "undefined") {
	const scrivi = Programma.prototype.scrivi;
	let volte = 0;
	Programma.prototype.scrivi = function (fd, ...resto) {
		if (fd === 1 && ++volte === 2) {
			%s;
		}
		return scrivi.call(this, fd, ...resto);
	};
}
"""
# In the page that keeps its Trusted Types policy where a case can reach it,
# as window.politica.
CATTURA = """
if (typeof document !== "undefined" && window.trustedTypes) {
	const crea = trustedTypes.createPolicy.bind(trustedTypes);
	trustedTypes.createPolicy = (nome, regole) => (window.politica = crea(nome, regole));
}
"""
# In the page whose program takes three seconds to compile, as on a slow
# device: the page's WebAssembly.compile waits first.
LENTA = """
if (typeof document !== "undefined") {
	const compila = WebAssembly.compile;
	WebAssembly.compile = byte => new Promise(fatto => setTimeout(fatto, 3000)).then(() => compila(byte));
}
"""


def cambiata(html, vecchio, nuovo):
    """`html` with `vecchio` made `nuovo`, once; it must be there."""
    assert html.count(vecchio) >= 1, "the page has no %r to change" % vecchio
    return html.replace(vecchio, nuovo, 1)


def con_impronte(html):
    """The page changed here, with the hashes of its script and style made
    again in its policy, as web/componi.py makes them."""
    for direttiva, elemento in (("script-src", "script"), ("style-src", "style")):
        html, fatte = re.subn(r"%s( 'sha256-[^']*')+" % direttiva, lambda _: "%s %s" % (direttiva, impronte(html, elemento)),
                              html)
        assert fatte == 1, "the page's policy has no hash of its %s" % elemento
    return html


def con_codice(html, codice, dopo):
    """The page with `codice` in its script just after `dopo`."""
    return con_impronte(cambiata(html, dopo, dopo + codice))


def varianti(pagina, poca):
    """The pages the cases open from the server, by name: the page, and
    pages of its own for the cases that need them."""
    with open(pagina, encoding="utf-8") as f:
        html = f.read()
    fine_script = html[:html.rindex("</script>")]
    pagine = {
        "dizionario.html": html,
        "senza-wasm.html": cambiata(html, " 'wasm-unsafe-eval'", ""),
        "guasto-scrittura.html": con_impronte(fine_script + GUASTO % ("return %d" % WASI_ENOSPC) + html[len(fine_script):]),
        "trappola.html": con_impronte(fine_script + GUASTO % "throw new WebAssembly.RuntimeError('guasto di prova')"
                                      + html[len(fine_script):]),
        "compilazione-lenta.html": con_codice(html, LENTA, '"use strict";\n'),
        "politica-in-vista.html": con_codice(html, CATTURA, '"use strict";\n'),
        # One byte of the script changed, its hash not.
        "cambiata.html": cambiata(html, "// web/limiti.js", "// web/Limiti.js"),
    }
    if poca:
        with open(poca, "rb") as f:
            programma = base64.b64encode(f.read()).decode("ascii")
        pagine["poca-memoria.html"] = con_impronte(re.sub(r'const PROGRAMMA = "[^"]*";',
                                                          lambda _: 'const PROGRAMMA = "%s";' % programma, html, count=1))
    return pagine


def testi(pagina):
    """What the sessions compare against: the program's texts, the page's,
    the README's session and the word list's pairs; and the page's path."""
    nomi = ["SEPARATORE", "CARICA", "RICERCA", "PAROLA", "TRADUZIONE", "PRIMA", "ALTRA", "NON_TROVATO"]
    t = {n: getattr(comune, n).decode() for n in nomi}
    t.update({n: getattr(comune, n) for n in dir(comune) if n.startswith("PAGINA_")})
    # A write that fails as on a full disk: WASI's code for it, and the line.
    t["WASI_ENOSPC"] = WASI_ENOSPC
    t["ERRORE_DI_SCRITTURA"] = comune.riga_di_errore("errore di scrittura", "ENOSPC").decode()
    parole, _ = sessione_del_leggimi()
    t["LEGGIMI_RIGHE"] = parole.decode().splitlines()
    t["LEGGIMI_SCHERMO"] = next(testo for _, _, testo in blocchi(RADICE, "text") if testo.startswith(t["CARICA"]))
    with open(ELENCO, encoding="utf-8") as f:
        coppie = [r.split() for r in f.read().split("\n*\n")[0].splitlines()]
    t["ELENCO"] = dict(coppie)
    t["PAGINA_FILE"] = os.path.abspath(pagina)
    with open(os.path.join(RADICE, "CMakeLists.txt"), encoding="utf-8") as f:
        t["VERSIONE"] = re.search(r"^project\(\w+ VERSION ([\d.]+)", f.read(), re.M).group(1)
    t["MEMORIA_ESAURITA"] = comune.riga_di_errore("memoria esaurita").decode()
    # The program with 64 MiB of memory of its own, made able to wait, which
    # the WASI build makes beside the page; the case that needs it is
    # skipped without it, where not every check is asked for.
    poca = os.path.join(os.path.dirname(os.path.abspath(pagina)), "dizionario-64mib-asincrono.wasm")
    t["PROGRAMMA_64MIB"] = poca if os.path.exists(poca) else None
    t["SENZA_64MIB"] = richiesto(None if os.path.exists(poca) else "no " + poca + " beside the page")
    return t, varianti(pagina, t["PROGRAMMA_64MIB"])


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
    t, pagine = testi(pagina)
    cartella = tempfile.mkdtemp(prefix="pagine-")
    try:
        t["PAGINE"] = {}
        for nome, html in pagine.items():
            t["PAGINE"][nome] = os.path.join(cartella, nome)
            with open(t["PAGINE"][nome], "w", encoding="utf-8", newline="\n") as f:
                f.write(html)
        r = subprocess.run(comando, input=json.dumps(t).encode())
    finally:
        shutil.rmtree(cartella, ignore_errors=True)
    sys.exit(r.returncode)


if __name__ == "__main__":
    main()
