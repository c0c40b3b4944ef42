"""Installation and packaging: an install into a DESTDIR holds the program and
its manual page, the installed program runs the worked example byte for byte,
groff finds nothing to warn about in the page, and the Debian package holds
both files and fills its fields.

usage: installazione.py CMAKE CPACK BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

from comune import Conteggio, differenza
from dialoghi import ESEMPIO

INGRESSO = b"casa\nhouse\ncane\ndog\ncasa\nhome\n*\ncane\ngatto\n*\n"
PROGRAMMA = "usr/bin/dizionario"
PAGINA = "usr/share/man/man1/dizionario.1"


def esegui(comando, **altro):
    return subprocess.run(comando, capture_output=True, timeout=300, **altro)


def installa(cmake, costruzione, destinazione, conteggio):
    r = esegui([cmake, "--install", costruzione, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=destinazione))
    problemi = [] if r.returncode == 0 else ["cmake --install failed: %s" % r.stderr.decode(errors="replace")]
    problemi += ["%s not installed" % f for f in (PROGRAMMA, PAGINA)
                 if not os.path.isfile(os.path.join(destinazione, f))]
    conteggio.esito("installazione in DESTDIR", problemi)
    return not problemi


def esempio_installato(destinazione, conteggio):
    r = esegui([os.path.join(destinazione, PROGRAMMA)], input=INGRESSO)
    problemi = []
    if r.returncode != 0 or r.stderr:
        problemi.append("status %d, stderr %r" % (r.returncode, r.stderr[:300]))
    if r.stdout != ESEMPIO:
        problemi.append("stdout differs:\n" + differenza(ESEMPIO, r.stdout))
    conteggio.esito("il programma installato e l'esempio", problemi)


def pagina_pulita(destinazione, conteggio):
    if not shutil.which("groff"):
        conteggio.esito("groff sulla pagina", ["groff is missing: apt-get install groff-base"])
        return
    r = esegui(["groff", "-man", "-ww", "-z", os.path.join(destinazione, PAGINA)])
    problemi = [] if r.returncode == 0 and not r.stderr else [
        "groff: status %d: %s" % (r.returncode, r.stderr.decode(errors="replace"))]
    conteggio.esito("groff sulla pagina", problemi)


def pacchetto(cpack, costruzione, cartella, conteggio):
    r = esegui([cpack, "-G", "DEB", "--config", os.path.join(costruzione, "CPackConfig.cmake"), "-B", cartella])
    pacchetti = [f for f in os.listdir(cartella) if f.endswith(".deb")]
    if r.returncode != 0 or len(pacchetti) != 1:
        conteggio.esito("pacchetto Debian", ["cpack failed: %s" % (r.stdout + r.stderr).decode(errors="replace")[-2000:]])
        return
    deb = os.path.join(cartella, pacchetti[0])
    elenco = esegui(["dpkg-deb", "-c", deb]).stdout.decode()
    problemi = ["%s missing from the package" % f for f in (PROGRAMMA, PAGINA) if " ./%s" % f not in elenco]
    for campo in ("Package", "Version", "Description", "Maintainer", "Section"):
        valore = esegui(["dpkg-deb", "-f", deb, campo]).stdout.decode().strip()
        if not valore:
            problemi.append("field %s is empty" % campo)
    conteggio.esito("pacchetto Debian", problemi)


def main():
    cmake, cpack, costruzione = sys.argv[1:4]
    conteggio = Conteggio()
    with tempfile.TemporaryDirectory() as cartella:
        destinazione = os.path.join(cartella, "radice")
        if installa(cmake, costruzione, destinazione, conteggio):
            esempio_installato(destinazione, conteggio)
            pagina_pulita(destinazione, conteggio)
        pacchetto(cpack, costruzione, os.path.join(cartella, "pacchetto"), conteggio)
    conteggio.chiudi()


if __name__ == "__main__":
    main()
