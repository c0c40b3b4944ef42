#!/usr/bin/env python3
"""The source tarball: made again from a second clone of the same commit, whose
files have other times and modes, it is the same bytes, so it depends on the
commit alone; it holds the tracked files of that commit and nothing else,
under one folder named after the version; and unpacked elsewhere, the
README's command to build and start the program works in it.  The tests are
not run there again: with every tracked file in it, they are the same.

usage: tests/sorgenti.py CMAKE SOURCE_DIR BUILD_DIR VERSION
Alone, as CTest runs it, from the project's folder, after the build:
       ctest --test-dir build -R '^sorgenti$' --output-on-failure
Cases: DIZIONARIO_CASI=REGEX runs only those whose names it finds, as in
every driver; one that finds none fails.  Every case needs the tarball,
which the first makes: any case picked makes it.
"""
import os
import sys
import tarfile
import tempfile

from comune import (ESEMPIO_INGRESSO, ESEMPIO_USCITA, Conteggio, coda, differenza, esegui, fatto_due_volte,
                    salta)
from leggimi import comandi_di_avvio

DUE_VOLTE = "tarball fatto due volte: gli stessi byte"
CONTENUTO = "tarball: i file tracciati e nient'altro"


def in_un_clone(sorgente, cartella):
    """A clone of `sorgente` made with umask 077, its files then dated 2001."""
    clone = os.path.join(cartella, "clone")
    r = esegui(["git", "clone", "-q", sorgente, clone], preexec_fn=lambda: os.umask(0o077))
    if r.returncode != 0:
        return None, "git clone failed: %s" % coda(r)
    for radice, cartelle, file in os.walk(clone):
        cartelle[:] = [c for c in cartelle if c != ".git"]
        for f in file:
            os.utime(os.path.join(radice, f), (1e9, 1e9))
    return clone, None


def fai(cmake, costruzione, tarball):
    """Makes the tarball with the build in `costruzione`; its path, or the
    reason it could not be made."""
    if os.path.exists(tarball):
        os.remove(tarball)
    r = esegui([cmake, "--build", costruzione, "--target", "sorgenti"], attesa=1200)
    if r.returncode != 0 or not os.path.isfile(tarball):
        return None, "cmake --build --target sorgenti failed: %s" % coda(r)
    return tarball, None


def dal_clone(cmake, sorgente, cartella, nome):
    """The tarball made in a second clone of `sorgente`, by a build of its own."""
    clone, errore = in_un_clone(sorgente, cartella)
    if errore:
        return None, errore
    costruzione = os.path.join(cartella, "costruzione")
    r = esegui([cmake, "-S", clone, "-B", costruzione, "-DBUILD_TESTING=OFF"])
    if r.returncode != 0:
        return None, "configuring the clone failed: %s" % coda(r)
    return fai(cmake, costruzione, os.path.join(costruzione, nome))


def contenuto(tarball, sorgente, cima):
    """Problems with what the tarball holds against the commit's tracked files."""
    tracciati = esegui(["git", "-C", sorgente, "ls-tree", "-r", "--name-only", "HEAD"],
                       text=True).stdout.split("\n")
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
    r = esegui(["sh", "-c", avvia], cwd=radice, input=ESEMPIO_INGRESSO, attesa=1200)
    problemi = [] if r.returncode == 0 else ["status %d: %s" % (r.returncode, coda(r))]
    if not r.stdout.endswith(ESEMPIO_USCITA):
        problemi.append("the program's output is not the worked example:\n"
                        + differenza(ESEMPIO_USCITA, r.stdout[-len(ESEMPIO_USCITA):]))
    conteggio.esito("dal tarball: %s" % avvia, problemi)


def main():
    cmake, sorgente, costruzione, versione = sys.argv[1:5]
    if esegui(["git", "-C", sorgente, "log", "-1"]).returncode != 0:
        salta("%s is not a git checkout: the tarball is made from its last commit" % sorgente)
    conteggio = Conteggio()
    # Every case needs the tarball, which the first makes.
    casi = [DUE_VOLTE, CONTENUTO, "dal tarball: %s" % comandi_di_avvio(sorgente)[0]]
    if not [nome for nome in casi if conteggio.scelto(nome)]:
        conteggio.chiudi()
    cima = "dizionario-%s" % versione
    nome = cima + ".tar.gz"
    with tempfile.TemporaryDirectory() as cartella:
        def qui_poi_nel_clone(volta):
            if volta == 0:
                return fai(cmake, costruzione, os.path.join(costruzione, nome))
            return dal_clone(cmake, sorgente, cartella, nome)

        problemi, tarball = fatto_due_volte(
            qui_poi_nel_clone, "the tarball, here and in a clone with other file times and modes,")
        conteggio.esito(DUE_VOLTE, problemi)
        if tarball:
            conteggio.esito(CONTENUTO, contenuto(tarball, sorgente, cima))
            with tempfile.TemporaryDirectory() as altrove:
                in_un_altro_posto(tarball, cima, altrove, conteggio)
    conteggio.chiudi()


if __name__ == "__main__":
    main()
