"""Sessions typed at a Windows console: wine's, on a pseudo-terminal, set to
code page 65001 and to 850 by `chcp`, with standard output sent to a file.
The words must reach the program in the console's code page, and the program
must read the console as UTF-16 (wine's trace shows each ReadConsoleW): read
byte by byte, Windows 10's console loses every non-ASCII letter at code page
65001, which wine's console does not, so the bytes alone cannot tell.

usage: console.py --windows --emulatore=WINE PROGRAM
"""
import os
import pty
import select
import shutil
import subprocess
import tempfile
import time
import tty

import comune
from comune import Conteggio, carica, differenza, opzioni, ricerca, sul_terminale

ATTESA = 30.0  # seconds for a whole session

ACCENTI = [("città", "city"), ("cittá", "città"), ("è", "is"), ("perché", "why"),
           ("così", "così"), ("però", "but"), ("più", "più")]
CERCATE = ["città", "cittá", "è", "perché", "così", "però", "più", "citta", "cittâ", "city"]
# Wine's console takes lines of up to about 4,000 characters: not one longer
# than one of the program's reads.
LUNGA = "a" * 3000 + "\U0001F600" + "ù" * 50

# name, code pages, lines typed, pairs stored, the translation of each word
# looked up (None: not found)
SESSIONI = [
    ("accenti", ("65001", "850"),
     ["%s %s" % c for c in ACCENTI] + ["*"] + CERCATE + ["*"], len(ACCENTI),
     [dict(ACCENTI).get(p) for p in CERCATE]),
    ("parole su una riga", ("65001", "850"),
     [" ".join("%s %s" % c for c in ACCENTI) + " *", " ".join(CERCATE) + " *"], len(ACCENTI),
     [dict(ACCENTI).get(p) for p in CERCATE]),
    ("riga lunga con un carattere fuori dal piano di base", ("65001",),
     [LUNGA + " lunga", "*", LUNGA, LUNGA[:3000], "*"], 1, ["lunga", None]),
]


def percorso_windows(percorso):
    """Where wine's drive Z:, the Unix root, shows a Unix path."""
    return "Z:" + percorso.replace("/", "\\")


def digita(madre, testo, processo, traccia):
    """Once the program waits at the console, as a person would, types `testo`
    while reading what it echoes, so that neither side of the terminal fills
    up; returns once the session ends.  Wine's console trace names each read
    it serves, whichever call asked for it."""
    fine = time.monotonic() + ATTESA
    while processo.poll() is None and time.monotonic() < fine:
        pronto = testo and b":trace:console:read_console" in open(traccia, "rb").read()
        leggibili, scrivibili, _ = select.select([madre], [madre] if pronto else [], [], 0.05)
        if leggibili:
            try:
                os.read(madre, 65536)
            except OSError:  # the terminal's last user has gone
                break
        if scrivibili:
            testo = testo[os.write(madre, testo[:512]):]
    try:
        processo.wait(timeout=max(fine - time.monotonic(), 1))
    except subprocess.TimeoutExpired:
        processo.kill()
        processo.wait()
        return "the session did not end within %d s" % ATTESA
    return None


def sessione(codepage, righe):
    """Runs the program at a console set to that code page, types the lines;
    returns its status, its output and wine's trace of the console."""
    with tempfile.TemporaryDirectory() as cartella:
        uscita = os.path.join(cartella, "uscita")
        percorsi = [percorso_windows(os.path.abspath(p)) for p in (comune.COMANDO[-1], uscita)]
        # Wine's cmd.exe takes a quoted path in this line for a missing one.
        if any(" " in p for p in percorsi):
            return None, "a path holds a blank: %s" % percorsi, b"", []
        comando = "chcp %s >nul & %s > %s" % (codepage, *percorsi)
        ambiente = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", WINEDEBUG="trace+console")
        madre, figlia = pty.openpty()
        # Raw from the start, as wine's console sets it only once it runs: else
        # a carriage return typed before that would arrive as a line feed,
        # which the console takes for a character, not for Enter.
        tty.setraw(figlia)
        with open(os.path.join(cartella, "traccia"), "w+b") as traccia:
            processo = subprocess.Popen(comune.EMULATORE + ["cmd", "/c", comando], stdin=figlia,
                                        stdout=figlia, stderr=traccia, env=ambiente, cwd=cartella)
            os.close(figlia)
            try:
                # Enter at a console is a carriage return.
                errore = digita(madre, "".join(r + "\r" for r in righe).encode(), processo, traccia.name)
            finally:
                os.close(madre)
            traccia.seek(0)
            righe_traccia = traccia.read().splitlines()
        scritto = open(uscita, "rb").read() if os.path.exists(uscita) else b""
    return processo.returncode, errore, scritto, righe_traccia


def esegui(codepage, righe, coppie, traduzioni):
    codifica = "utf-8" if codepage == "65001" else "cp" + codepage
    atteso = sul_terminale(carica(coppie) + ricerca(
        *[None if t is None else t.encode(codifica) for t in traduzioni]))
    stato, errore, scritto, traccia = sessione(codepage, righe)
    problemi = [errore] if errore else []
    if stato not in (0, None):
        problemi.append("exit status %d, expected 0" % stato)
    if scritto != atteso:
        problemi.append("the output file differs:\n" + differenza(atteso, scritto))
    if not any(b":trace:console:ReadConsoleW " in r for r in traccia):
        problemi.append("the console was not read with ReadConsoleW (%d lines of wine's console trace)"
                        % len(traccia))
    return problemi


def main():
    opzioni()
    if not comune.WINDOWS or not comune.EMULATORE or "wine" not in os.path.basename(comune.EMULATORE[0]):
        comune.salta("a Windows console needs a Windows build run under wine")
    if not shutil.which(comune.EMULATORE[0]):
        comune.salta("%s is not installed" % comune.EMULATORE[0])
    conteggio = Conteggio()
    for nome, pagine, righe, coppie, traduzioni in SESSIONI:
        for codepage in pagine:
            conteggio.esito("%s, code page %s" % (nome, codepage), esegui(codepage, righe, coppie, traduzioni))
    conteggio.chiudi()


if __name__ == "__main__":
    main()
