"""Failures the program must report rather than hide: each one ends the run with
status 1 and a single line on stderr naming the program and the system's reason.
Also: arguments are ignored.

usage: guasti.py PROGRAM
"""
import errno
import os
import resource
import subprocess
import sys
import tempfile

from comune import Conteggio, carica, differenza, ricerca

ESEMPIO = b"casa\nhouse\ncane\ndog\ncasa\nhome\n*\ncane\ngatto\n*\n"


def riga_di_errore(stderr, ragione):
    """Problems with stderr, which must be one line ending in the system's reason."""
    testo = stderr.decode(errors="replace")
    if not (testo.startswith("dizionario: ") and testo.endswith(": %s\n" % ragione)
            and testo.count("\n") == 1):
        return ["stderr is not one line ending in %r: %r" % (ragione, testo[:300])]
    return []


def controlla(nome, r, stato, stdout, ragione, conteggio):
    problemi = []
    if r.returncode != stato:
        problemi.append("exit status %d, expected %d" % (r.returncode, stato))
    if stdout is not None and r.stdout != stdout:
        problemi.append("stdout differs:\n" + differenza(stdout, r.stdout))
    if ragione is None:
        if r.stderr:
            problemi.append("stderr: %r" % r.stderr[:300])
    else:
        problemi += riga_di_errore(r.stderr, ragione)
    conteggio.esito(nome, problemi)


def uscita_piena(programma, conteggio):
    with open("/dev/full", "wb") as piena:
        r = subprocess.run([programma], input=ESEMPIO, stdout=piena, stderr=subprocess.PIPE, timeout=30)
    controlla("standard output su /dev/full", r, 1, None, os.strerror(errno.ENOSPC), conteggio)


def uscita_chiusa(programma, conteggio):
    r = subprocess.run(["sh", "-c", 'exec "$0" >&-', programma], input=ESEMPIO,
                       stderr=subprocess.PIPE, timeout=30)
    controlla("standard output chiuso", r, 1, None, os.strerror(errno.EBADF), conteggio)


def ingresso_cartella(programma, conteggio):
    with tempfile.TemporaryDirectory() as cartella:
        fd = os.open(cartella, os.O_RDONLY)
        try:
            r = subprocess.run([programma], stdin=fd, capture_output=True, timeout=30)
        finally:
            os.close(fd)
    # What was written before the failed read has been delivered.
    controlla("standard input e' una cartella", r, 1, carica(0), os.strerror(errno.EISDIR), conteggio)


def memoria_esaurita(programma, conteggio):
    if os.environ.get("DIZIONARIO_SANITIZZATO"):
        return  # the sanitizers' shadow memory does not fit under a small limit
    limite = 64 << 20

    def limita():
        resource.setrlimit(resource.RLIMIT_AS, (limite, limite))

    parola = b"x" * (limite * 2)
    r = subprocess.run([programma], input=parola + b" y\n*\n", capture_output=True,
                       preexec_fn=limita, timeout=60)
    controlla("memoria esaurita", r, 1, None, os.strerror(errno.ENOMEM), conteggio)


def argomenti_ignorati(programma, conteggio):
    atteso = carica(3) + ricerca(b"dog", None)
    for argomenti in (["--help"], ["-"], ["*", "casa", "parole.txt"]):
        r = subprocess.run([programma] + argomenti, input=ESEMPIO, capture_output=True, timeout=30)
        controlla("argomenti ignorati: %s" % " ".join(argomenti), r, 0, atteso, None, conteggio)


def main():
    programma = sys.argv[1]
    conteggio = Conteggio()
    for prova in (uscita_piena, uscita_chiusa, ingresso_cartella, memoria_esaurita, argomenti_ignorati):
        prova(programma, conteggio)
    conteggio.chiudi()


if __name__ == "__main__":
    main()
