#!/usr/bin/env python3
"""Dialogue table: each row runs the program once on its standard input and
compares standard output byte for byte; the status must be 0 and stderr empty.
The first rows are the worked example and the session that README.md shows.
Then the rest of a file: the program leaves it for whoever reads next.

usage: tests/dialoghi.py [--windows] [--emulatore=CMD]... PROGRAM
e.g., from the project's folder, after the build:
       python3 tests/dialoghi.py build/dizionario
       DIZIONARIO_CASI='^Caricamento: fine subito$' python3 tests/dialoghi.py build/dizionario
A row's name is its heading, a colon and its own name.
Cases: DIZIONARIO_CASI=REGEX runs only those whose names it finds, as in
every driver; one that finds none fails.
"""
import os
import subprocess
import tempfile

import comune
from comune import (ESEMPIO_INGRESSO, ESEMPIO_USCITA, TRADUZIONE, Conteggio, carica, confronta, esito,
                    opzioni, ricerca)
from leggimi import sessione_del_leggimi

SPAZI = [b" ", b"\t", b"\n", b"\v", b"\f", b"\r"]
NON_SPAZI = [b"\x00", b"\x1c", b"\x1d", b"\x1e", b"\x1f", b"\x7f", b"\x85", b"\xa0", b"\xff"]
BLOCCO = 1 << 16  # the program's read size; words that straddle it must survive

LUNGA = b"p" * 200000
LUNGA_TRAD = b"t" * 150000

# name, stdin, expected stdout
CASI = [
    "Esempio",
    ("parola per riga", ESEMPIO_INGRESSO, ESEMPIO_USCITA),
    ("la sessione del README", *sessione_del_leggimi()),
    ("casa dopo la sostituzione", b"casa\nhouse\ncane\ndog\ncasa\nhome\n*\ncasa\n*\n",
     carica(3) + ricerca(b"home")),

    "Caricamento",
    ("fine subito", b"*\ncasa\n*\n", carica(0) + ricerca(None)),
    ("l'ultima traduzione vince", b"a 1 a 2 b 3 a 4\n*\na b\n*\n", carica(4) + ricerca(b"4", b"3")),
    # The first translation's room takes a later one that fits there.
    ("breve, lunga, di nuovo breve", b"a uno a " + b"l" * 100 + b" a due b " + b"m" * 100 + b" b tre\n*\na b\n*\n",
     carica(5) + ricerca(b"due", b"tre")),
    ("lunga, poi breve", b"a " + b"l" * 100 + b" a x\n*\na\n*\n", carica(2) + ricerca(b"x")),
    ("* come traduzione", b"casa *\n*\ncasa\n*\n", carica(1) + ricerca(b"*")),
    ("parola e traduzione su una riga", b"casa house\n*\ncasa\n*\n", carica(1) + ricerca(b"house")),
    ("frase come traduzione", b"casa bella casa\nla\n*\ncasa bella\n*\n",
     carica(2) + ricerca(b"la", None)),
    ("tutto su una riga", b"casa house * casa gatto *", carica(1) + ricerca(b"house", None)),

    "Parole",
    ("maiuscole e minuscole", b"Casa house\n*\ncasa Casa CASA\n*\n", carica(1) + ricerca(None, b"house", None)),
    ("accento in UTF-8 e in Latin-1", b"citt\xc3\xa0 city citt\xe0 town\n*\ncitt\xe0 citt\xc3\xa0 citta\n*\n",
     carica(2) + ricerca(b"town", b"city", None)),
    # An editor's byte-order mark is three bytes of the first word.
    ("byte-order mark: resta alla prima parola", b"\xef\xbb\xbfacqua water\n*\nacqua \xef\xbb\xbfacqua\n*\n",
     carica(1) + ricerca(None, b"water")),
    ("byte da 0x80 a 0xFF", b"" + bytes(range(0x80, 0x100)) + b" alti\n*\n" + bytes(range(0x80, 0x100)) + b"\n*\n",
     carica(1) + ricerca(b"alti")),
    ("prefissi comuni e byte NUL",
     b"a uno a\x00 due a\x00\x00\x00\x00\x00\x00\x00\x00 tre abcdefgh quattro abcdefghX cinque abcdefghY sei\n*\n"
     b"a\x00\x00\x00\x00\x00\x00\x00 a\x00\x00\x00\x00\x00\x00\x00\x00 a\x00 a abcdefghY abcdefgh abcdefghX abcdefghZ\n*\n",
     carica(6) + ricerca(None, b"tre", b"due", b"uno", b"sei", b"quattro", b"cinque", None)),
    ("righe vuote e di soli spazi", b"\n\n \t \ncasa\n\n  \nhouse\n\n*\n\n\ncasa\n\n*\n",
     carica(1) + ricerca(b"house")),
    ("righe CRLF", b"casa\r\nhouse\r\n*\r\ncasa\r\n*\r\n", carica(1) + ricerca(b"house")),
    ("la parola piu' corta prima", b"ab lungo a corto abc piu\n*\na ab abc abcd\n*\n",
     carica(3) + ricerca(b"corto", b"lungo", b"piu", None)),
] + [
    ("spazio %r tra le parole" % s, b"casa" + s + b"house" + s + b"*" + s + b"casa" + s + b"*" + s,
     carica(1) + ricerca(b"house"))
    for s in SPAZI
] + [
    ("%r fa parte della parola" % b, b"a" + b + b"b uno a due\n*\na" + b + b"b a" + b + b" ab\n*\n",
     carica(2) + ricerca(b"uno", None, None))
    for b in NON_SPAZI
] + [
    "Marcatore di fine",
    ("* dopo spazi", b"casa house\n   \t*\ncasa\n  *\n", carica(1) + ricerca(b"house")),
    ("** *a a* sono parole", b"** uno *a due a* tre\n*\n** *a a* * *\n", carica(3) + ricerca(b"uno", b"due", b"tre")),
    ("parole dopo la fine del caricamento", b"casa house\n* casa gatto\n*\n",
     carica(1) + ricerca(b"house", None)),
    ("parole dopo la fine della ricerca", b"casa house\n*\ncasa * casa casa\n",
     carica(1) + ricerca(b"house")),

    "Ricerca",
    ("dizionario vuoto", b"*\ncasa cane *\n", carica(0) + ricerca(None, None)),
    ("una traduzione non si trova", b"casa house\n*\nhouse\n*\n", carica(1) + ricerca(None)),
    ("* alla prima richiesta", b"casa house\n*\n*\ncasa\n", carica(1) + ricerca()),
    ("prefisso non basta", b"casale farmhouse\n*\ncasa casale casalee\n*\n",
     carica(1) + ricerca(None, b"farmhouse", None)),

    "Fine dell'input",
    ("input vuoto", b"", carica(0) + ricerca()),
    ("solo spazi", b" \n\t\r\n", carica(0) + ricerca()),
    ("alla richiesta della parola", b"casa house\n", carica(1) + ricerca()),
    ("alla richiesta della traduzione", b"casa house cane\n", carica(1) + TRADUZIONE + ricerca()),
    ("subito dopo *", b"casa house *", carica(1) + ricerca()),
    ("nella ricerca", b"casa house\n*\ncasa", carica(1) + ricerca(b"house")),
    ("nella ricerca dopo spazi", b"casa house\n*\ncasa gatto\n\n", carica(1) + ricerca(b"house", None)),

    "Blocchi di lettura",
    ("parola e traduzione lunghe", LUNGA + b" " + LUNGA_TRAD + b"\n*\n" + LUNGA + b"\n" + LUNGA[1:] + b"\n*\n",
     carica(1) + ricerca(LUNGA_TRAD, None)),
] + [
    ("parola a cavallo del blocco (%+d)" % d, b" " * (BLOCCO + d) + b"casa house * casa *",
     carica(1) + ricerca(b"house"))
    for d in (-4, -3, -1, 0, 1)
] + [
    ("spazi a cavallo del blocco", b"casa" + b" " * (BLOCCO * 2) + b"house * casa *",
     carica(1) + ricerca(b"house")),

    "Lunghezze",
] + [
    # A stored text keeps its length in front, seven bits a byte: these sit on
    # either side of the step from one byte to two, and from two to three.
    ("chiave e traduzione di %d byte" % n,
     b"k" * n + b" " + b"t" * n + b" k" + b"k" * n + b" " + b"u" * (n - 1) + b"\n*\n"
     + b"k" * n + b" k" + b"k" * n + b" " + b"k" * (n - 1) + b"\n*\n",
     carica(2) + ricerca(b"t" * n, b"u" * (n - 1), None))
    for n in (126, 127, 128, 129, 16383, 16384)
]

# A Windows build reads standard input as a text stream: there a Ctrl-Z byte
# ends the input, as Ctrl-D does at a Unix terminal.  Elsewhere it is a byte
# like any other.
CASI_UNIX = [
    "Ctrl-Z",
    ("Ctrl-Z fa parte della parola", b"a\x1ab uno \x1a due\n*\na\x1ab \x1a a\n*\n",
     carica(2) + ricerca(b"uno", b"due", None)),
]
CASI_WINDOWS = [
    "Ctrl-Z",
    ("Ctrl-Z e Invio alla richiesta della parola", b"casa house\n\x1a\r\ncane dog\n*\ncasa\n*\n",
     carica(1) + ricerca()),
    ("Ctrl-Z nella ricerca", b"casa house\n*\ncasa\x1a casa\n*\n", carica(1) + ricerca(b"house")),
]

# Standard input a file: what follows the word that ended the run stays there
# for whoever reads the file next, as after `{ dizionario; cat; } < FILE`.
# name, bytes before where the program starts reading, its stdin from there,
# expected stdout, what the next reader must find
MOLTE = b"".join(b"p%d " % i for i in range(40_000))  # 268,890 bytes: over four blocks
CODA = b"".join(b"resto %d\n" % i for i in range(20_000))  # 228,890 bytes
RESTI = [
    ("un resto breve", b"", b"casa house\n*\ncasa\n*  RESTO\nDEL FILE\n", carica(1) + ricerca(b"house"),
     b"  RESTO\nDEL FILE\n"),
    ("* ultimo byte del file", b"", b"casa house * casa *", carica(1) + ricerca(b"house"), b""),
    ("* subito dopo il caricamento, sulla stessa riga", b"", b"a b * * c d\n", carica(1) + ricerca(),
     b" c d\n"),
    ("fine dell'input senza *", b"", b"a b * a", carica(1) + ricerca(b"b"), b""),
    ("la lettura comincia a meta' del file", b"prima riga\n", b"a b * a *\tdopo", carica(1) + ricerca(b"b"),
     b"\tdopo"),
    ("* dopo quattro blocchi, un resto di tre e mezzo", b"",
     b"a b *\n" + MOLTE + b"*\n" + CODA, carica(1) + ricerca(*[None] * 40_000), b"\n" + CODA),
]


def resto_lasciato(prima, ingresso, atteso, resto):
    """Runs the program on a file, read from just past `prima`; then reads
    the rest of that file as the next reader would, from the same offset."""
    with tempfile.TemporaryFile() as f:
        f.write(prima + ingresso)
        f.seek(len(prima))
        r = subprocess.run(comune.COMANDO, stdin=f, capture_output=True, timeout=120)
        problemi = esito(r, atteso)
        lasciato = os.read(f.fileno(), len(ingresso) + 1)
    if lasciato != resto:
        problemi.append("the next reader found %d bytes, %r..., not the %d bytes %r..."
                        % (len(lasciato), lasciato[:40], len(resto), resto[:40]))
    return problemi


def main():
    opzioni()
    conteggio = Conteggio()
    titolo = ""
    for riga in CASI + (CASI_WINDOWS if comune.WINDOWS else CASI_UNIX):
        if isinstance(riga, str):
            titolo = riga
            continue
        nome, ingresso, atteso = riga
        conteggio.esito("%s: %s" % (titolo, nome), lambda: confronta(ingresso, atteso))
    for nome, prima, ingresso, atteso, resto in RESTI:
        # Through a pipe, which cannot go back, the dialogue is the same.
        conteggio.esito("Il resto dell'input, da una pipe: " + nome, lambda: confronta(ingresso, atteso))
        if comune.WINDOWS:
            conteggio.salta("Il resto dell'input, da un file: " + nome, "a Windows program reads in text mode,"
                            " where the bytes it took cannot be told in the file's own")
        else:
            conteggio.esito("Il resto dell'input, da un file: " + nome,
                            lambda: resto_lasciato(prima, ingresso, atteso, resto))
    conteggio.chiudi()


if __name__ == "__main__":
    main()
