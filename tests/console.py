#!/usr/bin/env python3
"""Sessions typed at a Windows console: wine's, on a pseudo-terminal, set to
code page 65001 and to 850 by `chcp`, with standard output sent to a file.
The words must reach the program in the console's code page, and the program
must read the console as UTF-16 (wine's trace shows each ReadConsoleW): read
byte by byte, Windows 10's console loses every non-ASCII letter at code page
65001, which wine's console does not, so the bytes alone cannot tell.

usage: tests/console.py --windows --emulatore=WINE PROGRAM
Alone, as CTest runs it, in the Windows build with wine's prefix as
cmake/mingw-w64.cmake's header sets it up:
       WINEPREFIX=$PWD/build-windows/wine ctest --test-dir build-windows -R '^console$' --output-on-failure
       DIZIONARIO_CASI='Ctrl-Z' WINEPREFIX=$PWD/build-windows/wine ctest --test-dir build-windows -R '^console$' --output-on-failure
A session's name is its own and its code page ("Ctrl-Z e Invio, code page 850").
Cases: DIZIONARIO_CASI=REGEX runs only those whose names it finds, as in
every driver; one that finds none fails.
"""
import fcntl
import os
import pty
import select
import shutil
import struct
import subprocess
import tempfile
import termios
import time
import tty

import comune
from comune import TRADUZIONE, Conteggio, carica, esito, opzioni, ricerca, riga_di_errore, sul_terminale

ATTESA = 30.0  # seconds for a whole session
# A console's edit line holds no more than its window: this one takes a line
# longer than one of the program's reads (16,384 UTF-16 units).
RIGHE, COLONNE = 250, 200

ACCENTI = [("città", "city"), ("cittá", "città"), ("è", "is"), ("perché", "why"),
           ("così", "così"), ("però", "but"), ("più", "più")]
CERCATE = ["città", "cittá", "è", "perché", "così", "però", "più", "citta", "cittâ", "city"]
TROVATE = [dict(ACCENTI).get(p) for p in CERCATE]
# Lines longer than one read: a surrogate pair, of the first character
# beyond the Basic Multilingual Plane (D800 DC00) or of the last (DBFF DFFF),
# stands across the end of the first read of the line, or ends just at it.
LETTURA = 16384
LUNGHE = [("coppia surrogata %s %s" % (dove, nome), lettera * (LETTURA - n - len("lunga ")) + c + "ù" * 50)
          for nome, c in (("U+10000", "\U00010000"), ("U+10FFFF", "\U0010FFFF"))
          for dove, n, lettera in (("a cavallo", 1, "a"), ("dentro", 2, "b"))]


def dialogo(coppie, *traduzioni, ancora=b""):
    """What the program writes: `coppie` pairs loaded, `ancora` after them,
    then the answers to the words looked up; in a code page, given later."""
    return lambda codifica: carica(coppie) + ancora + ricerca(
        *[None if t is None else t.encode(codifica) for t in traduzioni])


# name, code pages, what is typed (a carriage return is Enter; a tuple's
# pieces each at the program's next read of the console), what the program
# must write, its status; the terminal is closed once it has written that
# when the status is 1
SESSIONI = [
    "Parole accentate",
    ("una coppia per riga", ("65001", "850"),
     "".join("%s %s\r" % c for c in ACCENTI) + "*\r" + "\r".join(CERCATE) + "\r*\r",
     dialogo(len(ACCENTI), *TROVATE), 0),
    ("tutto su due righe", ("65001", "850"),
     " ".join("%s %s" % c for c in ACCENTI) + " *\r" + " ".join(CERCATE) + " *\r",
     dialogo(len(ACCENTI), *TROVATE), 0),
] + [
    ("riga piu' lunga di una lettura, %s" % nome, ("65001",),
     "lunga %s\r*\rlunga\r%s\r*\r" % (testo, testo), dialogo(1, testo, None), 0)
    for nome, testo in LUNGHE
] + [

    "Fine dell'input",
    ("Ctrl-Z e Invio", ("65001", "850"), "casa house\r\x1a\rcane dog\r*\rcasa\r*\r",
     dialogo(1), 0),
    ("Ctrl-Z dentro una riga", ("65001", "850"), "casa house cane\x1adog\r*\rcasa\r*\r",
     dialogo(1, ancora=TRADUZIONE), 0),
    # The read before the Ctrl-Z gives a single byte.
    ("Ctrl-Z subito dopo una parola cercata", ("65001",), "a house\r*\ra\x1a\r",
     dialogo(1, "house"), 0),
    ("terminale chiuso", ("65001",), "casa house\r", lambda _: carica(1), 1),

    "Ctrl-C, ignorato da wine come da chi lo ignora",
    ("Ctrl-C all'inizio di una riga", ("65001", "850"),
     ("casa house\r", "\x03", "cane dog\r*\rcasa\rcane\r*\r"), dialogo(2, "house", "dog"), 0),
]


def percorso_windows(percorso):
    """Where wine's drive Z:, the Unix root, shows a Unix path."""
    return "Z:" + percorso.replace("/", "\\")


def digita(madre, pezzi, processo, traccia, uscita, chiudi_dopo):
    """Types `pezzi` as a person would: each piece once the program waits at
    the console for one more read than the piece before (wine's console trace
    names each read it serves, whichever call asked for it), while reading
    what the terminal echoes, so that neither side of it fills up; returns
    once the session ends.  With `chiudi_dopo`, the terminal goes away once
    all is typed and the output file holds that many bytes."""
    fine = time.monotonic() + ATTESA
    testo, dati = b"", 0
    while processo.poll() is None and time.monotonic() < fine:
        if dati < len(pezzi) and open(traccia, "rb").read().count(b":trace:console:read_console") > dati:
            testo += pezzi[dati]
            dati += 1
        if chiudi_dopo is not None and dati == len(pezzi) and not testo \
                and os.path.getsize(uscita) >= chiudi_dopo:
            break
        leggibili, scrivibili, _ = select.select([madre], [madre] if testo else [], [], 0.05)
        if leggibili:
            try:
                os.read(madre, 65536)
            except OSError:  # the terminal's last user has gone
                break
        if scrivibili:
            testo = testo[os.write(madre, testo[:512]):]
    os.close(madre)
    try:
        processo.wait(timeout=max(fine - time.monotonic(), 1))
    except subprocess.TimeoutExpired:
        processo.kill()
        processo.wait()
        return "the session did not end within %d s" % ATTESA
    return None


def sessione(codepage, pezzi, chiudi_dopo):
    """Runs the program at a console set to that code page and types `pezzi`;
    returns its status, a problem with the session or None, its standard
    output and error, and wine's trace of the console."""
    with tempfile.TemporaryDirectory() as cartella:
        uscita, errori = os.path.join(cartella, "uscita"), os.path.join(cartella, "errori")
        percorsi = [percorso_windows(os.path.abspath(p)) for p in (comune.COMANDO[-1], uscita, errori)]
        # Wine's cmd.exe takes a quoted path in this line for a missing one.
        if any(" " in p for p in percorsi):
            return None, "a path holds a blank: %s" % percorsi, b"", b"", []
        comando = "chcp %s >nul & %s > %s 2> %s" % (codepage, *percorsi)
        ambiente = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", WINEDEBUG="trace+console")
        madre, figlia = pty.openpty()
        # Raw from the start, as wine's console sets it only once it runs: else
        # a carriage return typed before that would arrive as a line feed,
        # which the console takes for a character, not for Enter.
        tty.setraw(figlia)
        fcntl.ioctl(figlia, termios.TIOCSWINSZ, struct.pack("HHHH", RIGHE, COLONNE, 0, 0))
        with open(os.path.join(cartella, "traccia"), "w+b") as traccia:
            processo = subprocess.Popen(comune.EMULATORE + ["cmd", "/c", comando], stdin=figlia,
                                        stdout=figlia, stderr=traccia, env=ambiente, cwd=cartella)
            os.close(figlia)
            errore = digita(madre, [p.encode() for p in pezzi], processo, traccia.name, uscita, chiudi_dopo)
            traccia.seek(0)
            righe_traccia = traccia.read().splitlines()
        scritto, scritto_errori = [open(f, "rb").read() if os.path.exists(f) else b"" for f in (uscita, errori)]
    return processo.returncode, errore, scritto, scritto_errori, righe_traccia


def controlla_sessione(codepage, pezzi, atteso, stato_atteso):
    """Problems with the session typed at a console set to `codepage`: its
    status, its output file, exactly the bytes expected in that code page,
    its standard error, and the console read as UTF-16."""
    atteso = atteso("utf-8" if codepage == "65001" else "cp" + codepage)
    chiudi_dopo = len(sul_terminale(atteso)) if stato_atteso else None
    stato, errore, scritto, errori, traccia = sessione(codepage, pezzi, chiudi_dopo)
    problemi = [errore] if errore else []
    if not scritto:
        # Nothing written: what wine said may tell why.
        detto = [r.decode(errors="replace") for r in traccia if b":trace:console:" not in r]
        problemi.append("wine said: %r" % detto[-10:])
    riga = riga_di_errore("errore di lettura", "EIO") if stato_atteso else b""
    r = subprocess.CompletedProcess(comune.COMANDO, stato_atteso if stato is None else stato, scritto, errori)
    problemi += esito(r, atteso, stato_atteso, riga)
    if not any(b":trace:console:ReadConsoleW " in r for r in traccia):
        problemi.append("the console was not read with ReadConsoleW (%d lines of wine's console trace)"
                        % len(traccia))
    return problemi


def impedimento():
    """Why no console session can run here, or None."""
    # wine, or setarch running it
    if not comune.WINDOWS or not any("wine" in os.path.basename(p) for p in comune.EMULATORE):
        return "a Windows console needs a Windows build run under wine"
    if not shutil.which(comune.EMULATORE[0]):
        return "%s is not installed" % comune.EMULATORE[0]
    return None


def sessioni(conteggio):
    for riga in SESSIONI:
        if isinstance(riga, str):
            continue
        nome, pagine, testo, atteso, stato = riga
        pezzi = [testo] if isinstance(testo, str) else testo
        for codepage in pagine:
            conteggio.esito("%s, code page %s" % (nome, codepage),
                            lambda: controlla_sessione(codepage, pezzi, atteso, stato))


def main():
    opzioni()
    conteggio = Conteggio()
    with conteggio.saltati(None if conteggio.elenca else impedimento(), "console"):
        sessioni(conteggio)
    conteggio.chiudi()


if __name__ == "__main__":
    main()
