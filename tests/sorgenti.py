#!/usr/bin/env python3
"""The source tarball: made twice with SOURCE_DATE_EPOCH from the last commit
it is the same bytes; it holds the tracked files of that commit and nothing
else, under one folder named after the version; and unpacked elsewhere, the
README's command to build and start the program works in it.  The tests are
not run there again: with every tracked file in it, they are the same.

usage: tests/sorgenti.py CMAKE SOURCE_DIR BUILD_DIR VERSION
"""
import os
import subprocess
import sys
import tarfile
import tempfile

from comune import ESEMPIO_INGRESSO, ESEMPIO_USCITA, Conteggio, differenza, salta
from leggimi import comandi_di_avvio


def esegui(comando, **altro):
    return subprocess.run(comando, capture_output=True, timeout=1200, **altro)


def coda(r):
    return (r.stdout + r.stderr)[-3000:].decode(errors="replace")


def fai_due_volte(cmake, costruzione, tarball, epoca):
    """The tarball's bytes, made twice; or the reason it could not be made."""
    copie = []
    for _ in range(2):
        if os.path.exists(tarball):
            os.remove(tarball)
        r = esegui([cmake, "--build", costruzione, "--target", "sorgenti"],
                   env=dict(os.environ, SOURCE_DATE_EPOCH=epoca))
        if r.returncode != 0 or not os.path.isfile(tarball):
            return None, "cmake --build --target sorgenti failed: %s" % coda(r)
        copie.append(open(tarball, "rb").read())
    return copie, None


def contenuto(tarball, sorgente, cima):
    """Problems with what the tarball holds against the commit's tracked files."""
    tracciati = esegui(["git", "-C", sorgente, "ls-tree", "-r", "--name-only", "HEAD"]).stdout.decode().split("\n")
    attesi = sorted(cima + "/" + f for f in tracciati if f)
    with tarfile.open(tarball) as archivio:
        file = sorted(m.name for m in archivio.getmembers() if not m.isdir())
    if file == attesi:
        return []
    return ["the tarball differs from the tracked files:\n" + differenza(
        "\n".join(attesi).encode() + b"\n", "\n".join(file).encode() + b"\n")]


def in_un_altro_posto(tarball, cima, cartella, conteggio):
    """Unpacks the tarball where no checkout is, and builds and starts the
    program there, as someone with nothing but the tarball would."""
    with tarfile.open(tarball) as archivio:
        archivio.extractall(cartella)
    radice = os.path.join(cartella, cima)
    avvia = comandi_di_avvio(radice)[0]
    r = esegui(["sh", "-c", avvia], cwd=radice, input=ESEMPIO_INGRESSO)
    problemi = [] if r.returncode == 0 else ["status %d: %s" % (r.returncode, coda(r))]
    if not r.stdout.endswith(ESEMPIO_USCITA):
        problemi.append("the program's output is not the worked example:\n"
                        + differenza(ESEMPIO_USCITA, r.stdout[-len(ESEMPIO_USCITA):]))
    conteggio.esito("dal tarball: %s" % avvia, problemi)


def main():
    cmake, sorgente, costruzione, versione = sys.argv[1:5]
    r = esegui(["git", "-C", sorgente, "log", "-1", "--format=%ct"])
    if r.returncode != 0:
        salta("%s is not a git checkout: the tarball is made from its last commit" % sorgente)
    conteggio = Conteggio()
    cima = "dizionario-%s" % versione
    tarball = os.path.join(costruzione, cima + ".tar.gz")
    copie, errore = fai_due_volte(cmake, costruzione, tarball, r.stdout.decode().strip())
    if errore:
        conteggio.esito("tarball", [errore])
        conteggio.chiudi()
    conteggio.esito("tarball fatto due volte: gli stessi byte",
                    [] if copie[0] == copie[1] else ["the two tarballs differ"])
    conteggio.esito("tarball: i file tracciati e nient'altro", contenuto(tarball, sorgente, cima))
    with tempfile.TemporaryDirectory() as cartella:
        in_un_altro_posto(tarball, cima, cartella, conteggio)
    conteggio.chiudi()


if __name__ == "__main__":
    main()
