#!/usr/bin/env python3
"""Huge and hostile input: the program must answer right, without running out
of its buffers or falling back to quadratic work.

usage: tests/ostili.py [--windows] [--emulatore=CMD]... PROGRAM
"""
from comune import Conteggio, carica, confronta, opzioni, ricerca

ENORME = 64 << 20


def parola_enorme():
    chiave = b"k" * (ENORME - 1) + b"1"
    traduzione = b"t" * (ENORME - 1) + b"2"
    quasi = b"k" * ENORME
    ingresso = chiave + b" " + traduzione + b"\n*\n" + chiave + b"\n" + quasi + b"\n*\n"
    return ingresso, carica(1) + ricerca(traduzione, None)


def una_riga_sola():
    n = 1_000_000
    coppie = b" ".join(b"p%d t%d" % (i, i) for i in range(n))
    ingresso = coppie + b" * p0 p999999 p500000 p1000000 t5 *"
    return ingresso, carica(n) + ricerca(b"t0", b"t999999", b"t500000", None, None)


def nessun_a_capo():
    ingresso = b"\t".join([b"uno", b"one", b"due", b"two", b"*", b"due", b"tre", b"uno", b"*"])
    return ingresso, carica(2) + ricerca(b"two", None, b"one")


def prefisso_comune():
    prefisso = b"x" * 1000
    n = 10_000
    coppie = b"\n".join(prefisso + b"%d %d" % (i, i) for i in range(n))
    cercate = [prefisso + b"%d" % i for i in range(0, n, 7)] + [prefisso, prefisso + b"x", prefisso[:-1] + b"y"]
    ingresso = coppie + b"\n*\n" + b"\n".join(cercate) + b"\n*\n"
    attese = [b"%d" % i for i in range(0, n, 7)] + [None, None, None]
    return ingresso, carica(n) + ricerca(*attese)


CASI = [
    ("una parola di 64 MiB come chiave e come traduzione", parola_enorme),
    ("un milione di coppie su una riga", una_riga_sola),
    ("nessun a capo", nessun_a_capo),
    ("10000 chiavi con un prefisso di 1000 byte", prefisso_comune),
]


def main():
    opzioni()
    conteggio = Conteggio()
    for nome, prepara in CASI:
        ingresso, atteso = prepara()
        conteggio.esito(nome, confronta(ingresso, atteso, attesa=600))
    conteggio.chiudi()


if __name__ == "__main__":
    main()
