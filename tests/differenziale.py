#!/usr/bin/env python3
"""Differential test: random sessions, each run through the program and through
a short independent model of the dialogue; stdout, exit status and an empty
stderr must agree.  Words are redefined several times within a session, and
many have lengths on the edges of the store: eight bytes a key compares at
once, the 64 bytes of a translation kept behind its word, one byte of
length or two; now and then a few KiB.  A failure prints the session's seed and the shortest
failing input found by dropping pieces of it.  A fault of the dialogue
fails hundreds of sessions here (a changed blank, over 300 of 400), where
tests/dialoghi.py names the one row it breaks: read that first.

usage: tests/differenziale.py [--windows] [--emulatore=CMD]... PROGRAM [SESSIONS] [SEED]
e.g., from the project's folder, after the build: 400 sessions from a
random seed, or again the one that a failure named, by its seed:
       python3 tests/differenziale.py build/dizionario
       python3 tests/differenziale.py build/dizionario 1 123
A session is named by its seed ("sessione 123").
Cases: DIZIONARIO_CASI=REGEX runs only those whose names it finds, as in
every driver; one that finds none fails.
"""
import random
import re
import shlex

import comune
from comune import (ALTRA, CARICA, PAROLA, PRIMA, RICERCA, TRADUZIONE,
                    Conteggio, confronta, opzioni, risposta)

SPAZI = b" \t\n\v\f\r"
# Few words, so that they repeat and collide: the marker and look-alikes, case,
# accents in UTF-8 and in a one-byte code page, and bytes that are not blanks.
VOCABOLARIO = [
    b"*", b"*", b"*", b"**", b"*a", b"a*", b"a", b"casa", b"Casa", b"CASA", b"cane",
    "città".encode(), "citt\xe0".encode("latin-1"), b"\x00", b"a\x00", b"\xff", b"\xff\xfe",
    b"\x1c", b"\x1d\x1e\x1f", b"\xa0", b"\x85", b"\x7f", b"abcdefgh", b"abcdefghi", b"abcdefgh\x00",
]
# The store's edges: 8 and 9 bytes, 64 and 65, 127 to 129.
LUNGHEZZE = [7, 8, 9, 10, 63, 64, 65, 66, 127, 128, 129]


def testo(rng):
    """A word or a translation: from the vocabulary, of a length on an edge,
    or of a few KiB.  Those of one length differ in their bytes and in their
    last one, so that they may be the same word or words alike."""
    caso = rng.random()
    if caso < 0.5:
        return rng.choice(VOCABOLARIO)
    n = rng.choice(LUNGHEZZE) if caso < 0.97 else rng.randint(1000, 5000)
    return rng.choice([b"k", b"t", "à".encode()]) * (n - 1) + rng.choice([b"1", b"2"])


def modello(dati):
    """The dialogue as the program must hold it, over a list of words."""
    parole = iter([p for p in re.split(b"[" + re.escape(SPAZI) + b"]+", dati) if p])
    dizionario = {}
    uscita = [CARICA, PAROLA]
    parola = next(parole, None)
    while parola is not None and parola != b"*":
        uscita.append(TRADUZIONE)
        traduzione = next(parole, None)
        if traduzione is None:
            break
        dizionario[parola] = traduzione
        uscita.append(PAROLA)
        parola = next(parole, None)
    uscita += [RICERCA, PRIMA]
    parola = next(parole, None)
    while parola is not None and parola != b"*":
        uscita += [risposta(dizionario.get(parola)), ALTRA]
        parola = next(parole, None)
    return b"".join(uscita)


def spazi(rng):
    return bytes(rng.choice(SPAZI) for _ in range(rng.choice([1, 1, 1, 2, 3, 6])))


def sessione(rng):
    """Pieces of input: words, each with the blanks that follow it."""
    parole = []
    if rng.random() < 0.5:  # shaped like a real session, the markers maybe missing
        chiavi = [testo(rng) for _ in range(rng.randint(1, 4))]  # each defined again and again
        for _ in range(rng.randint(0, 10)):
            parole += [rng.choice(chiavi), testo(rng)]
        if rng.random() < 0.85:
            parole.append(b"*")
        parole += [rng.choice(chiavi) if rng.random() < 0.6 else testo(rng) for _ in range(rng.randint(0, 8))]
        if rng.random() < 0.85:
            parole.append(b"*")
    else:  # any words at all
        parole = [testo(rng) for _ in range(rng.randint(0, 25))]
    pezzi = [spazi(rng)] if rng.random() < 0.3 else []
    pezzi += [p + spazi(rng) for p in parole]
    if pezzi and rng.random() < 0.3:  # no blank after the last word
        pezzi[-1] = pezzi[-1].rstrip(SPAZI) or pezzi[-1]
    return pezzi


def difetti(dati):
    return confronta(dati, modello(dati))


def riduci(pezzi):
    """Drops pieces, and plain blanks for varied ones, while the failure stays."""
    cambiato = True
    while cambiato:
        cambiato = False
        for i in range(len(pezzi)):
            for prova in (pezzi[:i] + pezzi[i + 1:], pezzi[:i] + [pezzi[i].rstrip(SPAZI) + b" "] + pezzi[i + 1:]):
                if prova != pezzi and difetti(b"".join(prova)):
                    pezzi, cambiato = prova, True
                    break
            if cambiato:
                break
    return pezzi


def di_nuovo(programma, seme):
    """The command that runs that one session again, from the project's folder."""
    return shlex.join(["tests/differenziale.py"] + ["--windows"] * comune.WINDOWS
                      + ["--emulatore=" + parte for parte in comune.EMULATORE] + [programma, "1", str(seme)])


def main():
    a = opzioni("sessioni", "seme")
    quante = int(a.sessioni) if a.sessioni else 400
    base = int(a.seme) if a.seme else random.randrange(1 << 32)
    conteggio = Conteggio()
    for seme in range(base, base + quante):
        if not conteggio.scelto("sessione %d" % seme):
            continue
        pezzi = sessione(random.Random(seme))
        problemi = difetti(b"".join(pezzi))
        if problemi and conteggio.falliti < 3:  # shrinking is slow; three are plenty
            minimo = b"".join(riduci(pezzi))
            # A failure that does not come again still shows what it was.
            problemi = ["seed %d (rerun: %s)" % (seme, di_nuovo(a.programma, seme)),
                        "shortest failing input: %r" % minimo] + (
                difetti(minimo) or ["which passed when run again; the first run:"] + problemi)
        conteggio.esito("sessione %d" % seme, problemi)
    print("seeds %d to %d" % (base, base + quante - 1))
    conteggio.chiudi()


if __name__ == "__main__":
    main()
