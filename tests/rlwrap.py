#!/usr/bin/env python3
"""Line editing at a terminal with rlwrap, as the README suggests: a word
looked up, then recalled with the Up arrow and looked up again.  rlwrap
echoes and redraws the line as it edits, so only the answers are counted.

usage: tests/rlwrap.py PROGRAM
e.g., from the project's folder, after the build, with rlwrap installed:
       python3 tests/rlwrap.py build/dizionario
Cases: DIZIONARIO_CASI=REGEX runs only those whose names it finds, as in
every driver; one that finds none fails.
"""
import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

from comune import Conteggio

ATTESA = 10.0  # seconds for the whole session
QUIETE = 0.3   # seconds without output: the program waits at its prompt
SU = b"\x1b[A"
# Typed one at a time, each once the program waits: a pair loaded, a word
# found, another not, the first recalled by two Ups; the end comes last.
PEZZI = [b"casa house\r", b"*\r", b"casa\r", b"gatto\r", SU + SU + b"\r"]
RISPOSTA = b"Traduzione: house"


def leggi(madre, uscita, finche):
    """Reads what comes until finche() holds or ATTESA has passed."""
    fine = time.monotonic() + ATTESA
    while not finche() and time.monotonic() < fine:
        if select.select([madre], [], [], 0.05)[0]:
            try:
                uscita += os.read(madre, 65536)
            except OSError:  # the terminal's other side has gone
                return


def quieto(madre, uscita):
    """Reads until nothing more has come for QUIETE seconds."""
    ultimo = [time.monotonic(), len(uscita)]

    def fermo():
        if len(uscita) != ultimo[1]:
            ultimo[:] = [time.monotonic(), len(uscita)]
        return len(uscita) and time.monotonic() - ultimo[0] > QUIETE

    leggi(madre, uscita, fermo)


def sessione(programma):
    madre, figlia = pty.openpty()
    fcntl.ioctl(figlia, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    with tempfile.TemporaryDirectory() as casa:
        p = subprocess.Popen(["rlwrap", programma], stdin=figlia, stdout=figlia, stderr=figlia,
                             start_new_session=True, env=dict(os.environ, TERM="xterm", RLWRAP_HOME=casa))
        os.close(figlia)
        uscita = bytearray()
        try:
            for pezzo in PEZZI:
                quieto(madre, uscita)
                os.write(madre, pezzo)
            leggi(madre, uscita, lambda: uscita.count(RISPOSTA) >= 2)
            if uscita.count(RISPOSTA) != 2:
                return ["the word recalled with Up was not looked up again: %r" % bytes(uscita[-600:])]
            os.write(madre, b"*\r")
            stato = p.wait(timeout=ATTESA)
            return [] if stato == 0 else ["exit status %d" % stato]
        except subprocess.TimeoutExpired:
            return ["rlwrap did not end after the last '*'"]
        finally:
            p.kill()
            p.wait()
            os.close(madre)


def main():
    conteggio = Conteggio()
    conteggio.esito("rlwrap: una parola richiamata con la freccia in su", lambda: sessione(sys.argv[1]))
    conteggio.chiudi()


if __name__ == "__main__":
    main()
