#!/usr/bin/env python3
"""Interactive dialogues: each word is typed only once the output so far, up to
the prompt that asks for it, has arrived.  A prompt the program has not
delivered before it waits shows up as a timeout, so this never hangs.  Every
dialogue runs over pipes and over a pseudo-terminal with echo off, each also
left non-blocking, as a program may inherit them.  Then sessions that arrive
a few bytes at a time, with pauses, over a pipe and over a non-blocking one;
a large answer written to a non-blocking pipe that is read slowly; and waits
on an empty non-blocking input, a full non-blocking output, and a
non-blocking terminal whose poll() refuses devices as macOS's does
(tests/pollmacos.cpp, named by DIZIONARIO_POLLMACOS), none of which may
spin.  Where the build makes tests/interrompi.cpp (DIZIONARIO_INTERROMPI
names it), all of that runs again with the program's calls on its standard
input and output interrupted.

usage: tests/interattivo.py [--windows] [--emulatore=CMD]... PROGRAM
e.g., from the project's folder, after the build:
       python3 tests/interattivo.py build/dizionario
       DIZIONARIO_CASI='^terminale: ' python3 tests/interattivo.py build/dizionario
Run alone, without the preloaded libraries that CTest names, the runs that
need them say SKIP.  A session's name is its channel, a colon and its own
name.
Cases: DIZIONARIO_CASI=REGEX runs only those whose names it finds, as in
every driver; one that finds none fails.
"""
import fcntl
import itertools
import os
import pty
import random
import re
import select
import signal
import subprocess
import tempfile
import termios
import time

import comune
from comune import (ALTRA, CARICA, NON_TROVATO, PAROLA, PRIMA, RICERCA, TRADUZIONE, Conteggio, ambiente, carica,
                    differenza, esito, impedimento_precarico, opzioni, risposta, senza_terminale, sul_terminale,
                    tempo_di_processore)
from differenziale import modello
from leggimi import blocchi

ATTESA = 10.0  # seconds for one piece of output to arrive
FINE = None    # end of input: Ctrl-D on a terminal, the pipe closed

# name, steps of (output that must arrive, then what is typed), output after the last step
DIALOGHI = [
    ("esempio una parola per volta", [
        (CARICA + PAROLA, b"casa\n"), (TRADUZIONE, b"house\n"),
        (PAROLA, b"cane\n"), (TRADUZIONE, b"dog\n"),
        (PAROLA, b"casa\n"), (TRADUZIONE, b"home\n"),
        (PAROLA, b"*\n"),
        (RICERCA + PRIMA, b"cane\n"), (risposta(b"dog") + ALTRA, b"gatto\n"),
        (NON_TROVATO + ALTRA, b"casa\n"), (risposta(b"home") + ALTRA, b"*\n"),
    ], b""),
    ("coppia su una riga", [
        (CARICA + PAROLA, b"casa house\n"), (TRADUZIONE + PAROLA, b"*\n"),
        (RICERCA + PRIMA, b"casa gatto\n"), (risposta(b"house") + ALTRA + NON_TROVATO + ALTRA, b"*\n"),
    ], b""),
    ("righe vuote", [
        (CARICA + PAROLA, b"\n"), (b"", b"   \n"), (b"", b"casa\n"), (TRADUZIONE, b"\n"),
        (b"", b"house\n"), (PAROLA, b"\t*\n"), (RICERCA + PRIMA, b"\n"), (b"", b"casa *\n"),
    ], risposta(b"house") + ALTRA),
    ("accenti in UTF-8", [
        (CARICA + PAROLA, "città\n".encode()), (TRADUZIONE, "ciudad\n".encode()),
        (PAROLA, b"*\n"), (RICERCA + PRIMA, "città\n".encode()),
        (risposta("ciudad".encode()) + ALTRA, b"citta\n"), (NON_TROVATO + ALTRA, b"*\n"),
    ], b""),
    ("fine dell'input alla richiesta della parola", [
        (CARICA + PAROLA, FINE),
    ], RICERCA + PRIMA),
    ("fine dell'input alla richiesta della traduzione", [
        (CARICA + PAROLA, b"casa\n"), (TRADUZIONE, FINE),
    ], RICERCA + PRIMA),
    ("fine dell'input nella ricerca", [
        (CARICA + PAROLA, b"casa\n"), (TRADUZIONE, b"house\n"), (PAROLA, b"*\n"),
        (RICERCA + PRIMA, b"casa\n"), (risposta(b"house") + ALTRA, FINE),
    ], b""),
]

# At a terminal only: a Ctrl-D after a word typed without Enter hands the
# word over without ending it; what is typed next makes it longer, and a
# second Ctrl-D ends the word and the input.
DIALOGHI_TERMINALE = [
    ("Ctrl-D dopo una parola, poi un altro Ctrl-D", [
        (CARICA + PAROLA, b"casa house\n"), (TRADUZIONE + PAROLA, b"*\n"),
        (RICERCA + PRIMA, b"casa"), (b"", FINE), (b"", FINE),
    ], risposta(b"house") + ALTRA),
    ("Ctrl-D dopo una parola, poi altre lettere", [
        (CARICA + PAROLA, b"casax lunga\n"), (TRADUZIONE + PAROLA, b"*\n"),
        (RICERCA + PRIMA, b"casa"), (b"", FINE), (b"", b"x\n"),
        (risposta(b"lunga") + ALTRA, b"*\n"),
    ], b""),
]


class Fallito(Exception):
    pass


# Libraries preloaded into every program started; with the interrupting one,
# its calls on standard input and output are interrupted every other time.
PRECARICATE = []


def avvia(altre=(), davanti=(), **altro):
    """Starts the program, with `altre` preloaded as well, as the last
    arguments of the command `davanti` where one is given."""
    return subprocess.Popen(list(davanti) + comune.COMANDO, env=ambiente(PRECARICATE + list(altre)), **altro)


def nome_del_canale(Canale, non_bloccante):
    return Canale.TIPO + (" non bloccante" if non_bloccante else "")


class Pipe:
    """Standard input and output on pipes, left non-blocking if asked, as a
    program may inherit them."""
    TIPO = "pipe"

    def __init__(self, non_bloccante):
        self.nome = nome_del_canale(Pipe, non_bloccante)
        lettura, self.ingresso = os.pipe()
        self.uscita, scrittura = os.pipe()
        for fd in (lettura, scrittura):
            os.set_blocking(fd, not non_bloccante)
        self.p = avvia(stdin=lettura, stdout=scrittura, stderr=subprocess.PIPE)
        os.close(lettura)
        os.close(scrittura)

    def scrivi(self, dati):
        if dati is FINE:
            os.close(self.ingresso)
            self.ingresso = None
        else:
            try:
                os.write(self.ingresso, dati)
            except BrokenPipeError:
                raise Fallito("the program stopped reading")

    def leggi(self):
        return os.read(self.uscita, 65536)

    def chiudi(self):
        for fd in (self.ingresso, self.uscita):
            if fd is not None:
                os.close(fd)


class Terminale:
    """A pseudo-terminal, left non-blocking if asked: then standard input and
    output, one open terminal, are both non-blocking."""
    TIPO = "terminale"

    def __init__(self, non_bloccante, altre=(), davanti=(), di_controllo=False):
        self.nome = nome_del_canale(Terminale, non_bloccante)
        self.uscita, slave = pty.openpty()
        modo = termios.tcgetattr(slave)
        modo[1] &= ~termios.ONLCR  # compare the program's own line breaks
        modo[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, modo)
        os.set_blocking(slave, not non_bloccante)
        # The program's controlling terminal, where asked: then Ctrl-C
        # typed there sends it SIGINT.
        controlla = (lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0)) if di_controllo else None
        self.p = avvia(altre, davanti, stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                       start_new_session=True, preexec_fn=controlla)
        os.close(slave)

    def scrivi(self, dati):
        os.write(self.uscita, b"\x04" if dati is FINE else dati)

    def leggi(self):
        try:
            return os.read(self.uscita, 65536)
        except OSError:  # the terminal's other side is closed
            return b""

    def chiudi(self):
        os.close(self.uscita)


def attendi(canale, scadenza, atteso, ricevuto):
    """The next piece of output, or b"" at its end; fails on a timeout."""
    resta = scadenza - time.monotonic()
    if resta <= 0 or not select.select([canale.uscita], [], [], resta)[0]:
        raise Fallito("timeout: the output stopped short of what was expected\n"
                      + differenza(atteso, bytes(ricevuto)))
    return canale.leggi()


def ricevi(canale, ricevuto, atteso):
    """Reads until exactly `atteso` has arrived."""
    scadenza = time.monotonic() + ATTESA
    while bytes(ricevuto) != atteso:
        if not atteso.startswith(bytes(ricevuto)):
            raise Fallito("output differs\n" + differenza(atteso, bytes(ricevuto)))
        dati = attendi(canale, scadenza, atteso, ricevuto)
        if not dati:
            raise Fallito("output ended early\n" + differenza(atteso, bytes(ricevuto)))
        ricevuto += dati


def nientaltro(canale, ricevuto, atteso):
    """Waits for the end of output, which must bring nothing more."""
    scadenza = time.monotonic() + ATTESA
    dati = attendi(canale, scadenza, atteso, ricevuto)
    if dati:
        ricevuto += dati
        raise Fallito("output after the end\n" + differenza(atteso, bytes(ricevuto)))


def dialoga(canale, passi, coda):
    atteso = b""
    ricevuto = bytearray()
    for uscita, ingresso in passi:
        atteso += sul_terminale(uscita)
        ricevi(canale, ricevuto, atteso)
        if isinstance(ingresso, float):  # a pause, with the program waiting at its prompt
            time.sleep(ingresso)
        else:
            canale.scrivi(ingresso)
    atteso += sul_terminale(coda)
    ricevi(canale, ricevuto, atteso)
    nientaltro(canale, ricevuto, atteso)
    try:
        stato = canale.p.wait(timeout=ATTESA)
    except subprocess.TimeoutExpired:
        raise Fallito("the program did not end")
    errori = canale.p.stderr.read()
    if stato != 0:
        raise Fallito("exit status %d" % stato)
    if errori:
        raise Fallito("stderr: %r" % errori[:300])


def sul_canale(canale, svolgi):
    """Problems with svolgi(canale), which raises Fallito for one; the
    channel is closed afterwards."""
    try:
        svolgi(canale)
        return []
    except Fallito as e:
        canale.p.kill()
        return [str(e)]
    except subprocess.TimeoutExpired:
        canale.p.kill()
        return ["the program did not end"]
    finally:
        canale.chiudi()
        canale.p.wait()
        canale.p.stderr.close()


def in_dialogo(canale, passi, coda):
    """Problems with the dialogue over `canale`, which is closed afterwards."""
    return sul_canale(canale, lambda c: dialoga(c, passi, coda))


def a_pezzetti(sessione, rng):
    """The session cut into pieces of one to three bytes."""
    pezzi = []
    while sessione:
        n = rng.randint(1, 3)
        pezzi.append(sessione[:n])
        sessione = sessione[n:]
    return pezzi


# Pieces written one by one, each after a pause long enough for the program
# to have taken what came before and to be waiting for more.
PAUSA = 0.02
A_PEZZI = [
    ("un byte alla volta tra le attese", [b"", b"a", b" b\n*\n", b"a\n*\n"]),
    ("fine dell'input dopo una riga vuota", [b"a b\n", b"\n"]),
    ("esempio da uno a tre byte alla volta",
     a_pezzetti(b"casa\nhouse\ncane\ndog\ncasa\nhome\n*\ncane\ngatto\ncasa\n*\n", random.Random(1))),
    ("parole lunghe da uno a tre byte alla volta",
     a_pezzetti(b"abcdefghij klmnopqrst\tabcdefghi\r\n*\nabcdefghij abcdefghi\n*\n", random.Random(2))),
]


def pezzo_per_pezzo(pezzi, non_bloccante=False, pausa=PAUSA):
    """Problems with the session sent in those pieces, each after a pause,
    then the input closed; a non-blocking input pipe is often empty."""
    lettura, scrittura = os.pipe()
    os.set_blocking(lettura, not non_bloccante)
    p = avvia(stdin=lettura, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    os.close(lettura)
    try:
        for pezzo in pezzi:
            time.sleep(pausa)
            os.write(scrittura, pezzo)
        os.close(scrittura)
        uscita, errori = p.communicate(timeout=ATTESA)
    except BrokenPipeError:
        os.close(scrittura)
        p.kill()
        p.communicate()
        return ["the program stopped reading before the session's end"]
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
        return ["the program did not end"]
    return esito_contro_modello(b"".join(pezzi), p.returncode, uscita, errori)


def non_bloccante_in_uscita(ricerche, ritmo):
    """A large answer written to a non-blocking pipe that is read at the pace
    `ritmo(volta)` gives: the pause before each read, and how much it takes."""
    sessione = b"a b * " + b"a " * ricerche + b"*"
    with tempfile.TemporaryFile() as ingresso:
        ingresso.write(sessione)
        ingresso.seek(0)
        lettura, scrittura = os.pipe()
        os.set_blocking(scrittura, False)
        p = avvia(stdin=ingresso, stdout=scrittura, stderr=subprocess.PIPE)
        os.close(scrittura)
    uscita = bytearray()
    try:
        for volta in itertools.count():
            pausa, quanto = ritmo(volta)
            time.sleep(pausa)
            if not select.select([lettura], [], [], ATTESA)[0]:
                break
            dati = os.read(lettura, quanto)
            if not dati:
                break
            uscita += dati
    finally:
        os.close(lettura)
    try:
        errori = p.communicate(timeout=ATTESA)[1]
    except subprocess.TimeoutExpired:
        p.kill()
        errori = p.communicate()[1]
    return esito_contro_modello(sessione, p.returncode, bytes(uscita), errori)


def letta_piano():
    """Read slowly at first, so that the pipe is often full."""
    return non_bloccante_in_uscita(100_000, lambda volta: (PAUSA, 4096) if volta < 40 else (0, 65536))


ATTESA_LUNGA = 1.0  # seconds a stream stays not ready


def senza_girare(problemi, tempo):
    """A program waiting on a stream that is not ready must be asleep, not
    asking again and again: far less processor time than the wait."""
    if tempo > ATTESA_LUNGA / 2:
        problemi.append("%.2f s of processor time over a %.1f s wait: the program spins" % (tempo, ATTESA_LUNGA))
    return problemi


def ingresso_vuoto_senza_girare():
    """A non-blocking standard input stays empty for a while."""
    return senza_girare(*tempo_di_processore(
        lambda: pezzo_per_pezzo([b"casa house\n", b"*\ncasa\n*\n"], True, ATTESA_LUNGA)))


def uscita_piena_senza_girare():
    """A non-blocking standard output stays full for a while: a pipe that
    is read only after the wait."""
    return senza_girare(*tempo_di_processore(
        lambda: non_bloccante_in_uscita(5000, lambda volta: (0 if volta else ATTESA_LUNGA, 65536))))


# A second's stop at the first prompt, then a short session.
FERMO = [(CARICA + PAROLA, ATTESA_LUNGA), (b"", b"casa\nhouse\n*\n"),
         (TRADUZIONE + PAROLA + RICERCA + PRIMA, b"casa\n*\n")]


def terminale_fermo_senza_girare(libreria):
    """At a non-blocking terminal whose poll() refuses devices, as macOS's
    does (tests/pollmacos.cpp, preloaded), the program waits a second at a
    prompt asleep, then ends the session right."""
    return senza_girare(*tempo_di_processore(
        lambda: in_dialogo(Terminale(True, [libreria]), FERMO, risposta(b"house") + ALTRA)))


def esito_contro_modello(sessione, stato, uscita, errori):
    return esito(subprocess.CompletedProcess(comune.COMANDO, stato, uscita, errori), modello(sessione))


# Why a Windows program's pipes are never left non-blocking here.
SENZA_NON_BLOCCANTE = "a Unix pipe's O_NONBLOCK has no meaning for a Windows program's descriptors"


def sessioni(conteggio, titolo, senza_terminale):
    """Every session on every channel; `senza_terminale` says why no
    pseudo-terminal can be had here, or is None."""
    senza_non_bloccante = SENZA_NON_BLOCCANTE if comune.WINDOWS else None
    for Canale, non_bloccante, perche in [(Pipe, False, None), (Pipe, True, senza_non_bloccante),
                                      (Terminale, False, senza_terminale), (Terminale, True, senza_terminale)]:
        canale = nome_del_canale(Canale, non_bloccante)
        with conteggio.saltati(perche, canale + titolo):
            for nome, passi, coda in DIALOGHI + (DIALOGHI_TERMINALE if Canale is Terminale else []):
                conteggio.esito("%s%s: %s" % (canale, titolo, nome),
                                lambda: in_dialogo(Canale(non_bloccante), passi, coda))
    for nome, pezzi in A_PEZZI:
        conteggio.esito("a pezzi%s: %s" % (titolo, nome), lambda: pezzo_per_pezzo(pezzi))
    with conteggio.saltati(senza_non_bloccante, "non bloccante" + titolo):
        for nome, pezzi in A_PEZZI:
            conteggio.esito("ingresso non bloccante%s: %s" % (titolo, nome),
                            lambda: pezzo_per_pezzo(pezzi, non_bloccante=True))
        conteggio.esito("uscita non bloccante letta piano%s" % titolo, letta_piano)
        conteggio.esito("ingresso vuoto senza girare a vuoto%s" % titolo, ingresso_vuoto_senza_girare)
        conteggio.esito("uscita piena senza girare a vuoto%s" % titolo, uscita_piena_senza_girare)
        nome = "terminale fermo senza girare a vuoto, con il poll() di macOS%s" % titolo
        if not conteggio.scelto(nome):
            return
        macos = os.environ.get("DIZIONARIO_POLLMACOS")
        perche = impedimento_precarico("poll() di macOS", macos, "no library to stand in for it")
        if not perche and senza_terminale:
            perche = "it needs a pseudo-terminal"
        if perche:
            conteggio.salta(nome, perche)
        else:
            conteggio.esito(nome, lambda: terminale_fermo_senza_girare(macos))


def ctrl_c():
    """Ctrl-C typed at the program's controlling terminal while it waits at
    a prompt ends it by SIGINT, as any program; it is not the end of input,
    after which the lookup phase would write its header."""
    def svolgi(canale):
        ricevuto, atteso = bytearray(), CARICA + PAROLA + TRADUZIONE
        ricevi(canale, ricevuto, CARICA + PAROLA)
        canale.scrivi(b"casa\n")
        ricevi(canale, ricevuto, atteso)
        canale.scrivi(b"\x03")
        stato = canale.p.wait(timeout=ATTESA)
        nientaltro(canale, ricevuto, atteso)
        if stato != -signal.SIGINT:
            raise Fallito("exit status %d, not by SIGINT" % stato)

    return sul_canale(Terminale(False, di_controllo=True), svolgi)


RADICE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
ELENCO = os.path.join(RADICE, "dati", "parole-italiano-inglese.txt")


def coppie_dell_elenco():
    """The word list's pairs, and its problems: UTF-8 without a BOM, one pair
    a line, each word once, and `*` alone on its last line."""
    with open(ELENCO, "rb") as f:
        testo = f.read()
    righe = testo.split(b"\n")
    problemi = []
    if testo.startswith(b"\xef\xbb\xbf") or righe[-2:] != [b"*", b""]:
        problemi.append("the list must start without a BOM and end in a line '*'")
    coppie = [riga.split(b" ") for riga in righe[:-2]]
    problemi += ["line %d is not one pair: %r" % (i + 1, b" ".join(c)) for i, c in enumerate(coppie)
                 if len(c) != 2 or not all(c) or c[0] == b"*"]
    try:
        testo.decode("utf-8")
    except UnicodeDecodeError as e:
        problemi.append("the list is not UTF-8: %s" % e)
    parole = [c[0] for c in coppie]
    if len(set(parole)) != len(parole):
        problemi.append("a word stands twice in the list")
    return coppie, problemi


# Where the documents give the word list's size: the file, and the words
# around the number.
MISURE_DICHIARATE = [("README.md", r"holds\s+(\d+)\s+common\s+Italian\s+words"),
                     (os.path.join("man", "dizionario.1.in"), r"contiene\s+(\d+)\s+parole\s+italiane\s+comuni")]


def misure_nei_documenti():
    """Problems with the word list's size as the documents give it: each
    must say it, as the list has it."""
    coppie, problemi = coppie_dell_elenco()
    for nome, modello in MISURE_DICHIARATE:
        with open(os.path.join(RADICE, nome), encoding="utf-8") as f:
            trovate = re.findall(modello, f.read())
        if trovate != [str(len(coppie))]:
            problemi.append("%s gives the list's size as %s, where it has %d pairs"
                            % (nome, " and ".join(trovate) or "nothing (no %r)" % modello, len(coppie)))
    return problemi


def ricetta_del_leggimi():
    """The README's recipe for the word list, as it stands there: its one
    command, run from the project's folder with the program under test for
    ./build/dizionario; or None where the README has none."""
    ricetta = [t.strip() for _, _, t in blocchi(RADICE, "text") if t.startswith("cat ") and "dati/" in t]
    if len(ricetta) != 1 or "\n" in ricetta[0] or not ricetta[0].endswith("| ./build/dizionario"):
        return None
    return ["sh", "-c", 'cd "$0" && ' + ricetta[0].replace("./build/dizionario", '"$@"'), RADICE]


def elenco_poi_a_mano():
    """The README's recipe at a terminal, as the README shows it: the word
    list piped in by cat, then a word typed by hand, answered from the list;
    after the `*` typed by hand, cat still waits until one more Enter ends
    it, and the command."""
    coppie, problemi = coppie_dell_elenco()
    if problemi:
        return problemi
    davanti = ricetta_del_leggimi()
    if davanti is None:
        return ["the README shows no one-line recipe `cat dati/... - | ./build/dizionario` in a text block"]
    parola, traduzione = "città".encode(), dict(coppie)["città".encode()]

    def svolgi(canale):
        ricevuto, atteso = bytearray(), b""
        for uscita, ingresso in [(carica(len(coppie)) + RICERCA + PRIMA, parola + b"\n"),
                                 (risposta(traduzione) + ALTRA, b"*\n")]:
            atteso += uscita
            ricevi(canale, ricevuto, atteso)
            canale.scrivi(ingresso)
        time.sleep(0.5)
        if canale.p.poll() is not None:
            raise Fallito("the command ended before the Enter that ends cat")
        canale.scrivi(b"\n")
        stato = canale.p.wait(timeout=ATTESA)
        if stato != 0:
            raise Fallito("exit status %d" % stato)
        nientaltro(canale, ricevuto, atteso)

    return sul_canale(Terminale(False, davanti=davanti), svolgi)


def main():
    opzioni()
    conteggio = Conteggio()
    if comune.WINDOWS:
        terminale = "the pseudo-terminal half needs a Unix build"
    else:
        terminale = None if conteggio.elenca else senza_terminale()
    sessioni(conteggio, "", terminale)
    conteggio.esito("l'elenco di parole: la sua misura nei documenti", misure_nei_documenti)
    with conteggio.saltati(terminale):
        conteggio.esito("Ctrl-C al terminale", ctrl_c)
        conteggio.esito("l'elenco di parole, poi domande a mano: cat ELENCO - | dizionario", elenco_poi_a_mano)
    if terminale or conteggio.elenca:
        conteggio.esito("l'elenco di parole", lambda: coppie_dell_elenco()[1])
    libreria = os.environ.get("DIZIONARIO_INTERROMPI")
    perche = None if conteggio.elenca else impedimento_precarico(
        "con interruzioni", libreria, "no library to interrupt the program's calls")
    if not perche and libreria:
        PRECARICATE.append(libreria)
    with conteggio.saltati(perche, "con interruzioni"):
        sessioni(conteggio, ", con interruzioni", terminale)
    conteggio.chiudi()


if __name__ == "__main__":
    main()
