#!/usr/bin/env python3
"""Huge and hostile input: the program must answer right, without running out
of its buffers or falling back to quadratic work.  Each large shape runs at an
eighth of its size first: whole, the processor time the program takes may
grow about eight times, as linear work does (n log n a little more), and
fails well short of the sixty-four times of quadratic work.

usage: tests/ostili.py [--windows] [--emulatore=CMD]... PROGRAM
e.g., from the project's folder, after the build:
       python3 tests/ostili.py build/dizionario
       DIZIONARIO_CASI='nessun a capo' python3 tests/ostili.py build/dizionario
Cases: DIZIONARIO_CASI=REGEX runs only those whose names it finds, as in
every driver; one that finds none fails.  A measured shape and its part
run together.
"""
import math
import resource
import subprocess

import comune
from comune import Conteggio, carica, esito, opzioni, ricerca, tempo_di_processore

# How many times the processor time may grow for eight times the input:
# three times what linear work needs, so that a loaded machine does not
# matter, and still far from quadratic work.
PARTE = 8
CRESCITA = 24


def parola_enorme(scala):
    enorme = (64 << 20) // scala
    chiave = b"k" * (enorme - 1) + b"1"
    traduzione = b"t" * (enorme - 1) + b"2"
    quasi = b"k" * enorme
    ingresso = chiave + b" " + traduzione + b"\n*\n" + chiave + b"\n" + quasi + b"\n*\n"
    return ingresso, carica(1) + ricerca(traduzione, None)


def una_riga_sola(scala):
    n = 1_000_000 // scala
    coppie = b" ".join(b"p%d t%d" % (i, i) for i in range(n))
    ingresso = coppie + b" * p0 p%d p%d p%d t5 *" % (n - 1, n // 2, n)
    return ingresso, carica(n) + ricerca(b"t0", b"t%d" % (n - 1), b"t%d" % (n // 2), None, None)


def nessun_a_capo(_):
    ingresso = b"\t".join([b"uno", b"one", b"due", b"two", b"*", b"due", b"tre", b"uno", b"*"])
    return ingresso, carica(2) + ricerca(b"two", None, b"one")


def prefisso_comune(_):
    prefisso = b"x" * 1000
    n = 10_000
    coppie = b"\n".join(prefisso + b"%d %d" % (i, i) for i in range(n))
    cercate = [prefisso + b"%d" % i for i in range(0, n, 7)] + [prefisso, prefisso + b"x", prefisso[:-1] + b"y"]
    ingresso = coppie + b"\n*\n" + b"\n".join(cercate) + b"\n*\n"
    attese = [b"%d" % i for i in range(0, n, 7)] + [None, None, None]
    return ingresso, carica(n) + ricerca(*attese)


def elenco_lungo(_):
    """A list of 36 MB, one pair a line: a runtime that fails once the
    program's memory has grown this far (node 20, calling its WASI from the
    module directly) fails here."""
    n = 1_500_000
    ingresso = b"".join(b"parola%d traduzione%d\n" % (i, i) for i in range(n)) + b"*\nparola7\nparola%d\n*\n" % (n - 1)
    return ingresso, carica(n) + ricerca(b"traduzione7", b"traduzione%d" % (n - 1))


# name, input and output at 1/scale of the full size, and whether it is
# measured at a part of its size too
CASI = [
    ("una parola di 64 MiB come chiave e come traduzione", parola_enorme, True),
    ("un milione di coppie su una riga", una_riga_sola, True),
    ("nessun a capo", nessun_a_capo, False),
    ("10000 chiavi con un prefisso di 1000 byte", prefisso_comune, False),
    ("un elenco di 36 MB, una coppia per riga", elenco_lungo, False),
]


def esegui_programma(ingresso, secondi=None):
    """Runs the program on `ingresso`, with at most that much processor time;
    the run and the processor time it took."""
    def limita():
        resource.setrlimit(resource.RLIMIT_CPU, (secondi, secondi))

    return tempo_di_processore(lambda: subprocess.run(
        comune.COMANDO, input=ingresso, capture_output=True, timeout=600, preexec_fn=limita if secondi else None))


def intero(prepara):
    """The shape at its full size, run once."""
    ingresso, atteso = prepara(1)
    return esito(esegui_programma(ingresso)[0], atteso)


def crescita(nome, prepara, conteggio):
    """The shape at 1/PARTE of its size, then whole, with processor time for
    at most CRESCITA times the part's: quadratic work is stopped there,
    rather than left to run for many minutes.  The part is a case of its
    own, and runs where the whole does."""
    nome_parte = "%s, 1/%d" % (nome, PARTE)
    if not [n for n in (nome, nome_parte) if conteggio.scelto(n)]:
        return
    piccolo, atteso = prepara(PARTE)
    r, parte = esegui_programma(piccolo)
    conteggio.esito(nome_parte, esito(r, atteso))
    grande, atteso = prepara(1)
    r, intero = esegui_programma(grande, math.ceil(CRESCITA * parte) + 1)
    if intero > CRESCITA * parte:
        problemi = ["%.2f s of processor time (status %d), %.1f times the %.2f s of 1/%d of the input:"
                    " more than linear work" % (intero, r.returncode, intero / parte, parte, PARTE)]
    else:
        problemi = esito(r, atteso)
    print("%s: %.3f s for 1/%d, %.3f s whole (%.1f times)" % (nome, parte, PARTE, intero, intero / parte))
    conteggio.esito(nome, problemi)


def main():
    opzioni()
    conteggio = Conteggio()
    for nome, prepara, misurato in CASI:
        if misurato:
            crescita(nome, prepara, conteggio)
        else:
            conteggio.esito(nome, lambda: intero(prepara))
    conteggio.chiudi()


if __name__ == "__main__":
    main()
