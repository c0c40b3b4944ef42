#!/usr/bin/env python3
"""Installation: an install into a DESTDIR holds the program, its manual
page and the word list beside the documentation, and the installed program
runs the worked example byte for byte; or, given a page, groff finds nothing
to warn about in it, and no word of it is hyphenated at the end of a line, at
any width a terminal may have.

usage: tests/installazione.py CMAKE BUILD_DIR
       tests/installazione.py --manuale MANUAL_PAGE
e.g.   python3 tests/installazione.py cmake build
       python3 tests/installazione.py --manuale build/dizionario.1
Cases are picked by name with DIZIONARIO_CASI=REGEX, as in every driver.
"""
import os
import sys
import tempfile

from comune import ESEMPIO_INGRESSO, ESEMPIO_USCITA, Conteggio, esegui, esito

PROGRAMMA = "usr/bin/dizionario"
PAGINA = "usr/share/man/man1/dizionario.1"
ELENCO = "usr/share/doc/dizionario/parole-italiano-inglese.txt"
# The cases.
INSTALLATA = "installazione in DESTDIR"
ESEMPIO = "il programma installato e l'esempio"
PULITA = "groff sulla pagina"


def installa(cmake, costruzione, destinazione, conteggio):
    r = esegui([cmake, "--install", costruzione, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=destinazione))
    problemi = [] if r.returncode == 0 else ["cmake --install failed: %s" % r.stderr.decode(errors="replace")]
    problemi += ["%s not installed" % f for f in (PROGRAMMA, PAGINA, ELENCO)
                 if not os.path.isfile(os.path.join(destinazione, f))]
    conteggio.esito(INSTALLATA, problemi)
    return not problemi


def esempio_installato(destinazione, conteggio):
    r = esegui([os.path.join(destinazione, PROGRAMMA)], input=ESEMPIO_INGRESSO)
    conteggio.esito(ESEMPIO, esito(r, ESEMPIO_USCITA))


def pagina_pulita(pagina, conteggio):
    r = esegui(["groff", "-man", "-ww", "-z", pagina])
    problemi = [] if r.returncode == 0 and not r.stderr else [
        "groff: status %d: %s" % (r.returncode, r.stderr.decode(errors="replace"))]
    conteggio.esito(PULITA, problemi)


# Widths in columns, as man gives groff for terminals of that many: a few
# spread from narrow to wide.  A page that lets groff hyphenate breaks words
# at each of them.
LARGHEZZE = (40, 52, 65, 80, 99, 120, 140, 160)
SILLABAZIONE = "la pagina senza parole sillabate, da %d a %d colonne" % (LARGHEZZE[0], LARGHEZZE[-1])


def senza_sillabazione(pagina, conteggio):
    """groff marks a word it breaks with U+2010; the page's own dashes are
    minus signs, \\-, which it renders as U+2212."""
    problemi = []
    for larghezza in LARGHEZZE:
        r = esegui(["groff", "-man", "-Tutf8", "-rLL=%dn" % larghezza, "-P-cbou", pagina])
        testo = r.stdout.decode("utf-8", errors="replace")
        spezzate = [riga.strip() for riga in testo.splitlines() if riga.endswith("\u2010")]
        if r.returncode != 0 or spezzate:
            problemi.append("%d columns: status %d, words broken at %s"
                            % (larghezza, r.returncode, [riga.rpartition(" ")[2] for riga in spezzate]))
    if len(problemi) > 5:
        problemi[5:] = ["and at %d more widths" % (len(problemi) - 5)]
    conteggio.esito(SILLABAZIONE, problemi)


def main():
    conteggio = Conteggio()
    if sys.argv[1] == "--manuale":
        if conteggio.scelto(PULITA):
            pagina_pulita(sys.argv[2], conteggio)
        if conteggio.scelto(SILLABAZIONE):
            senza_sillabazione(sys.argv[2], conteggio)
    else:
        cmake, costruzione = sys.argv[1:3]
        # The example needs the install: either case picked makes it.
        if not any([conteggio.scelto(INSTALLATA), conteggio.scelto(ESEMPIO)]):
            conteggio.chiudi()
        with tempfile.TemporaryDirectory() as cartella:
            destinazione = os.path.join(cartella, "radice")
            if installa(cmake, costruzione, destinazione, conteggio):
                esempio_installato(destinazione, conteggio)
    conteggio.chiudi()


if __name__ == "__main__":
    main()
