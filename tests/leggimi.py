#!/usr/bin/env python3
"""The README's commands, run as they stand: every block tagged `sh`, in
order, from the project's folder, with the worked example's words on
standard input.  Where a block's output holds the program's dialogue, it must
be the example's, byte for byte.  Blocks tagged otherwise (`text`) are not
run.  Run in a fresh clone: the blocks build, install and package there.

usage: tests/leggimi.py [FOLDER]    (the project's folder; this one by default)
"""
import os
import re
import subprocess
import sys

from comune import CARICA, ESEMPIO_INGRESSO, ESEMPIO_USCITA, differenza

AVVIO, PROVA = "Build and start the program", "Build and run the tests"


def blocchi(radice):
    """The README's `sh` blocks in order, each with the last line of text
    before it."""
    testo = open(os.path.join(radice, "README.md"), encoding="utf-8").read()
    return [(testo[:m.start()].rstrip("\n").rpartition("\n")[2], m.group(1))
            for m in re.finditer(r"^```sh\n(.*?)^```$", testo, re.M | re.S)]


def comandi_di_avvio(radice):
    """The Quick start's two commands: build and start, build and test."""
    trovati = {titolo.rstrip(":"): comando.strip() for titolo, comando in blocchi(radice)}
    return trovati[AVVIO], trovati[PROVA]


def esegui(comando, radice):
    """Runs one block with bash, as a reader pastes it, showing its output as
    it comes; its status and output."""
    print("$ " + comando.strip().replace("\n", "\n$ "), flush=True)
    p = subprocess.Popen(["bash", "-e", "-o", "pipefail", "-c", comando], cwd=radice,
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        p.stdin.write(ESEMPIO_INGRESSO)
        p.stdin.close()
    except BrokenPipeError:  # a block that reads nothing may be over already
        pass
    uscita = bytearray()
    for dati in iter(lambda: p.stdout.read1(65536), b""):
        uscita += dati
        sys.stdout.buffer.write(dati)
        sys.stdout.flush()
    print(flush=True)
    return p.wait(), bytes(uscita)


def main():
    radice = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    comandi_di_avvio(radice)  # the Quick start's two must be among them
    comandi = [comando for _, comando in blocchi(radice)]
    for comando in comandi:
        stato, uscita = esegui(comando, radice)
        if stato != 0:
            sys.exit("FAIL: exit status %d from the README's\n%s" % (stato, comando))
        dialogo = uscita.find(CARICA)
        if dialogo >= 0 and uscita[dialogo:] != ESEMPIO_USCITA:
            sys.exit("FAIL: the dialogue is not the worked example's:\n%s\n%s"
                     % (comando, differenza(ESEMPIO_USCITA, uscita[dialogo:])))
    print("%d passed, 0 failed" % len(comandi))


if __name__ == "__main__":
    main()
